#pragma once
// The arguments whose types the command layer knows before their commands are built: the
// structured records, choice words, maps and optional values of the command table. A command's
// handler reads its argument with the same type; the fuzz target and the tests read every row
// of the table through this list.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "args/take.hpp"
#include "dispatch/command_table.hpp"

namespace ortle::desktop {

struct KnownArgument {
    std::string_view command;
    std::string_view key;
    // Takes the argument out of a call: the failure's text, or none when it reads.
    std::optional<std::string> (*take)(const args::ArgItem& item);
};

std::span<const KnownArgument> known_arguments();

// Takes every argument of a row in order, each known one with its type and every other one as
// a required JSON value; the first failure's text, or none. Runs no body.
std::optional<std::string> take_row_arguments(const CommandRow& row, const Payload& payload);

}  // namespace ortle::desktop

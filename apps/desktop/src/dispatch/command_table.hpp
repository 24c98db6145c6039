#pragma once
// The table of the front end's commands: one row per command, fixed when the program is built.
// A row gives the command's name, whether it runs on the delivering thread (sync) or on the
// task pool (async), the family (subsystem) that owns it, what its answer is, and the keys of
// its arguments in the order of the body's parameters. Handlers are registered apart
// (commands.hpp), each family when its bodies exist.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ortle::desktop {

enum class CallMode : std::uint8_t { Sync, Async };

// What a row's answer is: a plain result, the open document's view, or (async only) a result
// whose body runs on a blocking-work thread.
enum class AnswerKind : std::uint8_t { Plain, DocumentView, Blocking };

struct CommandRow {
    std::string_view name;
    CallMode mode = CallMode::Sync;
    std::uint8_t family = 0;  // the owning subsystem's number
    AnswerKind answer = AnswerKind::Plain;
    std::span<const std::string_view> keys;
};

// Names are 4 to 30 bytes long; nothing shorter or longer is looked at.
inline constexpr std::size_t min_command_name = 4;
inline constexpr std::size_t max_command_name = 30;

// Every row, family by family.
std::span<const CommandRow> command_table();

// The index of the row whose name equals `name` byte for byte, or none. Allocates nothing.
std::optional<std::size_t> find_command(std::string_view name) noexcept;

// The name of a family ("Hub connection and song packages"), or "" for a number no row has.
std::string_view family_name(std::uint8_t family);

// The fifteen commands whose failures answer the Hub error object instead of a sentence.
bool answers_hub_errors(std::string_view name);

}  // namespace ortle::desktop

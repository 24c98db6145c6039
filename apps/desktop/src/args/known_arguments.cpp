/*
 * Gathers the four table parts into one list and takes a command row's arguments through it.
 * take_row_arguments looks up each key together with the row's command name and runs that entry's
 * take function. The first failure ends the walk, so later keys go unread.
 */
#include "args/known_arguments.hpp"

#include <vector>

#include "args/known_arguments_parts.hpp"

namespace ortle::desktop {

namespace {

const std::vector<KnownArgument>& table() {
    // Built once, on first use, so the spans that known_arguments hands out stay valid until
    // static objects are destroyed at exit.
    static const std::vector<KnownArgument> all = [] {
        std::vector<KnownArgument> out;
        for (std::span<const KnownArgument> part :
             {known_args::part_1(), known_args::part_2(), known_args::part_3(), known_args::part_4()})
            out.insert(out.end(), part.begin(), part.end());
        return out;
    }();
    return all;
}

}  // namespace

std::span<const KnownArgument> known_arguments() { return table(); }

std::optional<std::string> take_row_arguments(const CommandRow& row, const Payload& payload) {
    for (std::string_view key : row.keys) {
        const args::ArgItem item{row.name, key, payload};
        std::optional<std::string> failure;
        bool known = false;
        for (const KnownArgument& k : table()) {
            if (k.command == row.name && k.key == key) {
                failure = k.take(item);
                known = true;
                break;
            }
        }
        if (!known) failure = known_args::required<json::Value>(item);
        if (failure) return failure;
    }
    return std::nullopt;
}

}  // namespace ortle::desktop

#include "commands/collab/collab_commands.hpp"

#include "ortle/collab/describe.hpp"

#include <string>
#include <vector>

namespace ortle::desktop {

namespace {

std::vector<std::string> describe_changes(const std::vector<json::Value>& changes) {
    std::vector<std::string> out;
    out.reserve(changes.size());
    for (const json::Value& change : changes) out.push_back(collab::describe_change(change));
    return out;
}

}  // namespace

void register_collab_commands(CommandSet& commands) {
    must_add(commands, "collab_describe",
             make_handler([](std::vector<json::Value> changes) { return describe_changes(changes); },
                          arg<std::vector<json::Value>>("changes")));
}

}  // namespace ortle::desktop

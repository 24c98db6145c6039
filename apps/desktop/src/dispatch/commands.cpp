#include "dispatch/commands.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ortle/base/format.hpp"

namespace ortle::desktop {

std::string missing_state_text(std::string_view param, std::string_view command) {
    return base::fill("state `{}` of command `{}` is not managed", param, command);
}

CommandSet::CommandSet(App& app) : app_(app), handlers_(command_table().size()) {}

base::Result<void> CommandSet::add(std::string_view name, Handler handler) {
    const auto index = find_command(name);
    if (!index) return base::fail(base::fill("{} is not a command of the table", name));
    if (handlers_[*index]) return base::fail(base::fill("{} has a handler already", name));
    const CommandRow& row = command_table()[*index];
    const auto& keys = handler.keys();
    if (!std::equal(keys.begin(), keys.end(), row.keys.begin(), row.keys.end())) {
        std::string listed;
        for (std::string_view k : row.keys) listed += (listed.empty() ? "" : ", ") + std::string(k);
        return base::fail(base::fill("the handler of {} takes other arguments than {}", name,
                                     listed.empty() ? std::string("none") : listed));
    }
    for (const StateNeed& need : handler.states())
        if (!app_.states().contains(need.type)) return base::fail(missing_state_text(need.param, name));
    handlers_[*index] = std::make_unique<Handler>(std::move(handler));
    return {};
}

const Handler* CommandSet::handler(std::size_t index) const {
    return index < handlers_.size() ? handlers_[index].get() : nullptr;
}

std::optional<CommandSet::Found> CommandSet::find(std::string_view name) const noexcept {
    const auto index = find_command(name);
    if (!index || !handlers_[*index]) return std::nullopt;
    return Found{&command_table()[*index], handlers_[*index].get()};
}

void must_add(CommandSet& commands, std::string_view name, Handler handler) {
    auto added = commands.add(name, std::move(handler));
    if (!added) {
        std::fprintf(stderr, "Tunvale: registering %.*s: %s\n", static_cast<int>(name.size()), name.data(),
                     added.error().c_str());
        std::abort();
    }
}

}  // namespace ortle::desktop

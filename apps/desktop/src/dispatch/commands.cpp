/*
 * Keeps the registered commands in a list sorted by name, which add and find both search by
 * halving. add makes its checks before it touches the list, so a refused command leaves the set as
 * it was; declare turns such a refusal into a message on stderr and an abort. The texts for
 * unmanaged states and repeated argument keys are built here too.
 */
#include "dispatch/commands.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ortle/base/format.hpp"
#include "ortle/json/read/messages.hpp"

namespace ortle::desktop {

std::string missing_state_text(std::string_view param, std::string_view command) {
    return base::fill("state `{}` of command `{}` is not managed", param, command);
}

// Goes through the handler's keys in their own order, so the order of repeats does not choose the
// key reported: with keys a, b and repeats b, a, it is a. Other members are reported only when
// none of the handler's keys is repeated.
std::optional<std::string> Handler::repeated_key_text(std::string_view command,
                                                      std::span<const json::RepeatedKey> repeats) const {
    if (repeats.empty()) return std::nullopt;
    for (std::string_view key : keys_)
        for (const json::RepeatedKey& r : repeats)
            if (r.member == key) return args::invalid_args_text(key, command, json::duplicate_field(r.key));
    const json::RepeatedKey& first = repeats.front();
    return args::invalid_args_text(first.member, command, json::duplicate_field(first.key));
}

CommandSet::CommandSet(App& app) : app_(app) {}

namespace {
bool name_before(const std::unique_ptr<const CommandSet::Command>& c, std::string_view name) {
    return c->declaration.name < name;
}
}  // namespace

base::Result<void> CommandSet::add(Declaration declaration, Handler handler) {
    const std::string_view name = declaration.name;
    if (!is_command_name(name))
        return base::fail(base::fill("{} is no command name: 4 to 30 lower-case letters and underscores", name));
    // The first command whose name is not below this one: either its duplicate or the place where
    // inserting keeps the order.
    const auto at = std::lower_bound(by_name_.begin(), by_name_.end(), name, name_before);
    if (at != by_name_.end() && (*at)->declaration.name == name) return base::fail(base::fill("{} is declared already", name));
    if (declaration.mode == CallMode::Sync && declaration.answer == AnswerKind::Blocking)
        return base::fail(base::fill("{} runs on a blocking-work thread, so it must be async", name));
    // Checked at registration, so the App must manage a state before a command that takes it is
    // added.
    for (const StateNeed& need : handler.states())
        if (!app_.states().contains(need.type)) return base::fail(missing_state_text(need.param, name));
    by_name_.insert(at, std::make_unique<const Command>(Command{declaration, std::move(handler)}));
    return {};
}

const CommandSet::Command* CommandSet::find(std::string_view name) const noexcept {
    if (name.size() < min_command_name || name.size() > max_command_name) return nullptr;
    const auto at = std::lower_bound(by_name_.begin(), by_name_.end(), name, name_before);
    // The search can stop at a later name: hub_son would land on hub_song.
    if (at == by_name_.end() || (*at)->declaration.name != name) return nullptr;
    return at->get();
}

void declare(CommandSet& commands, Declaration declaration, Handler handler) {
    auto added = commands.add(declaration, std::move(handler));
    if (!added) {
        std::fprintf(stderr, "Tunvale: declaring %.*s: %s\n", static_cast<int>(declaration.name.size()),
                     declaration.name.data(), added.error().c_str());
        std::abort();
    }
}

}  // namespace ortle::desktop

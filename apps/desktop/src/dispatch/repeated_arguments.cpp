#include "dispatch/repeated_arguments.hpp"

#include <utility>

#include "args/take.hpp"
#include "dispatch/command_table.hpp"
#include "ortle/json/read/messages.hpp"

namespace ortle::desktop {

std::optional<std::string> repeated_argument_text(std::string_view command, std::span<const json::RepeatedKey> repeats) {
    if (repeats.empty()) return std::nullopt;
    const auto row = find_command(command);
    if (!row) return std::nullopt;
    for (std::string_view key : command_table()[*row].keys)
        for (const json::RepeatedKey& r : repeats)
            if (r.member == key) return args::invalid_args_text(key, command, json::duplicate_field(r.key));
    return std::nullopt;
}

bool dispatch_checked(const Dispatcher& dispatcher, Invocation call, std::span<const json::RepeatedKey> repeats) {
    if (auto refused = repeated_argument_text(call.command, repeats)) {
        call.reply.fail_sentence(*refused);
        return true;
    }
    return dispatcher.dispatch(std::move(call));
}

Outcome call_checked_and_wait(const Dispatcher& dispatcher, std::string_view name, Payload payload,
                              std::span<const json::RepeatedKey> repeats, std::string_view window) {
    AwaitedAnswer answer;
    Invocation call{std::string(name), std::move(payload), std::string(window), Reply(answer.sink())};
    if (!dispatch_checked(dispatcher, std::move(call), repeats)) return {false, json_string(not_found_text(name))};
    return answer.wait();
}

}  // namespace ortle::desktop

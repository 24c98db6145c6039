/*
 * Answers a call whose arguments repeat a key with a refusal before dispatch; calls without a
 * refusal go on to the dispatcher.
 */
#include "dispatch/repeated_arguments.hpp"

#include <utility>

namespace ortle::desktop {

std::optional<std::string> repeated_argument_text(const CommandSet& commands, std::string_view command,
                                                  std::span<const json::RepeatedKey> repeats) {
    if (repeats.empty()) return std::nullopt;
    const CommandSet::Command* found = commands.find(command);
    // An unknown name yields no refusal even with repeats, so dispatch() gets the call and returns
    // false.
    if (!found) return std::nullopt;
    return found->handler.repeated_key_text(command, repeats);
}

bool dispatch_checked(const Dispatcher& dispatcher, Invocation call, std::span<const json::RepeatedKey> repeats) {
    if (auto refused = repeated_argument_text(dispatcher.commands(), call.command, repeats)) {
        // A call refused here never reaches run_settled, so it leaves an owed engine push
        // unsettled.
        call.reply.fail_sentence(*refused);
        return true;
    }
    return dispatcher.dispatch(std::move(call));
}

Outcome call_checked_and_wait(const Dispatcher& dispatcher, std::string_view name, Payload payload,
                              std::span<const json::RepeatedKey> repeats, std::string_view window) {
    AwaitedAnswer answer;
    Invocation call{std::string(name), std::move(payload), std::string(window), Reply(answer.sink())};
    // On false no handler has answered, so the failure is built here instead of waiting.
    if (!dispatch_checked(dispatcher, std::move(call), repeats)) return {false, json_string(not_found_text(name))};
    return answer.wait();
}

}  // namespace ortle::desktop

#pragma once
// Calling a command in-process and waiting for its answer, as the command driver and the tests
// do: the call goes through the same dispatcher as the shell's, and an unknown name answers
// "Command {name} not found" as the shell does.

#include <memory>
#include <string>
#include <string_view>

#include "dispatch/dispatcher.hpp"
#include "dispatch/invocation.hpp"

namespace ortle::desktop {

// The answer of one call: success with its JSON text, or failure with a JSON value's text.
struct Outcome {
    bool ok = false;
    std::string json;
    // The hints a page would get beside an answer that carries the document view (else empty),
    // and where the view lies in the answer (else null).
    std::string hints;
    HintsOf view;
    // The same answer (the hints beside it are not part of it).
    friend bool operator==(const Outcome& a, const Outcome& b) { return a.ok == b.ok && a.json == b.json; }
};

// An answer that can be waited for; its sink is handed to the call.
class AwaitedAnswer {
public:
    AwaitedAnswer();
    std::unique_ptr<AnswerSink> sink() const;
    // Blocks until the call has been answered and hands the answer over; call it once.
    Outcome wait();

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

// Dispatches `name` with `payload` from the window `window` and waits for the answer; an engine
// push the command owes once it answered (settle_owed_push) is sent before this returns.
Outcome call_and_wait(const Dispatcher& dispatcher, std::string_view name, Payload payload,
                      std::string_view window = "main");

}  // namespace ortle::desktop

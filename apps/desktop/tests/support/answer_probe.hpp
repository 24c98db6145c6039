#pragma once
// A test's answer channel: it records how a call was settled and reports a test failure when a
// call is settled a second time or let go of without any answer.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "dispatch/call.hpp"
#include "dispatch/invocation.hpp"

namespace ortle::desktop {
// Shows an answer in test failures.
void PrintTo(const Outcome& outcome, std::ostream* os);
}  // namespace ortle::desktop

namespace ortle::desktop::testing {

class AnswerProbe {
public:
    AnswerProbe();
    // The sink to put into the call's Reply (one per probe).
    std::unique_ptr<AnswerSink> sink();
    // The call is meant to be let go of unanswered (a name the dispatcher does not know):
    // any answer is then a test failure, and none is expected.
    void expect_no_answer();
    // True once the call has been answered.
    bool answered() const;
    // The answer, waiting for it when it is still to come.
    Outcome wait() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// A call of `name` with the JSON text `args` (parsed; a text that does not parse fails the test)
// answering into `probe`.
Invocation make_call(std::string name, std::string_view args_json, AnswerProbe& probe, std::string window = "main");

}  // namespace ortle::desktop::testing

/*
 * Lets a test hand a call an answer channel and watch what becomes of it. A probe and the sink it
 * gives out share one State, so the sink can settle on another thread while the test waits on the
 * probe, and can outlive the probe. The State's mutex guards its fields on both sides.
 */
#include "answer_probe.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "ortle/json/read/text_reader.hpp"

namespace ortle::desktop {
void PrintTo(const Outcome& outcome, std::ostream* os) { *os << (outcome.ok ? "ok " : "error ") << outcome.json; }
}  // namespace ortle::desktop

namespace ortle::desktop::testing {

struct AnswerProbe::State {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Outcome> outcome;
    int settlements = 0;
    bool unanswered_expected = false;

    // The first answer stays: a second one brings the counter to 2, records a failure and leaves
    // outcome as it was. An answer to a call meant to stay unanswered is a failure too, but it is
    // still stored, so wait() returns.
    void settle(Outcome o) {
        std::lock_guard lock(mutex);
        if (unanswered_expected) ADD_FAILURE() << "a call meant to stay unanswered was answered with " << o.json;
        if (++settlements > 1) {
            ADD_FAILURE() << "a call was answered a second time, with " << o.json;
            return;
        }
        outcome = std::move(o);
        done.notify_all();
    }
};

namespace {

class ProbeSink final : public AnswerSink {
public:
    explicit ProbeSink(std::shared_ptr<AnswerProbe::State> state) : state_(std::move(state)) {}
    // The sink's end is the moment a lost answer shows, so expect_no_answer() has to be called
    // before the call is let go of.
    ~ProbeSink() override {
        std::lock_guard lock(state_->mutex);
        if (state_->settlements == 0 && !state_->unanswered_expected) ADD_FAILURE() << "a call was let go of without an answer";
    }
    void succeed(std::string json_text) override { state_->settle({true, std::move(json_text)}); }
    void fail(std::string json_text) override { state_->settle({false, std::move(json_text)}); }

private:
    std::shared_ptr<AnswerProbe::State> state_;
};

}  // namespace

AnswerProbe::AnswerProbe() : state_(std::make_shared<State>()) {}

std::unique_ptr<AnswerSink> AnswerProbe::sink() { return std::make_unique<ProbeSink>(state_); }

void AnswerProbe::expect_no_answer() {
    std::lock_guard lock(state_->mutex);
    state_->unanswered_expected = true;
}

bool AnswerProbe::answered() const {
    std::lock_guard lock(state_->mutex);
    return state_->outcome.has_value();
}

Outcome AnswerProbe::wait() const {
    std::unique_lock lock(state_->mutex);
    // The predicate is checked before sleeping, so an answer that came earlier returns at once.
    state_->done.wait(lock, [&] { return state_->outcome.has_value(); });
    return *state_->outcome;
}

Invocation make_call(std::string name, std::string_view args_json, AnswerProbe& probe, std::string window) {
    auto args = json::parse_text(args_json);
    // The failure is recorded but the call is still built, with a default JSON value as its
    // arguments.
    if (!args) ADD_FAILURE() << "arguments that do not parse: " << args.error();
    return Invocation{std::move(name), args ? std::move(*args) : json::Value(), std::move(window),
                      Reply(probe.sink())};
}

}  // namespace ortle::desktop::testing

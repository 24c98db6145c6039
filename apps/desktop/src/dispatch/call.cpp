#include "dispatch/call.hpp"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

#include "app/document_names.hpp"
#include "ortle/document/apply_edit_json.hpp"
#include "ortle/document/status.hpp"

namespace ortle::desktop {

struct AwaitedAnswer::Shared {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Outcome> outcome;

    void settle(Outcome o) {
        std::lock_guard lock(mutex);
        if (!outcome) outcome = std::move(o);
        done.notify_all();
    }
};

namespace {

class WaitingSink final : public AnswerSink {
public:
    explicit WaitingSink(std::shared_ptr<AwaitedAnswer::Shared> shared) : shared_(std::move(shared)) {}
    // A call let go of without an answer would leave its waiter waiting for ever.
    ~WaitingSink() override { shared_->settle({false, json_string("The command ended without an answer.")}); }
    void succeed(std::string json_text) override { shared_->settle({true, std::move(json_text)}); }
    void succeed_hinted(json::PiecedText json_text, HintsOf hints) override {
        std::string text = hints->text();
        shared_->settle({true, json_text.join(), std::move(text), std::move(hints)});
    }
    void fail(std::string json_text) override { shared_->settle({false, std::move(json_text)}); }

private:
    std::shared_ptr<AwaitedAnswer::Shared> shared_;
};

}  // namespace

AwaitedAnswer::AwaitedAnswer() : shared_(std::make_shared<Shared>()) {}

std::unique_ptr<AnswerSink> AwaitedAnswer::sink() const { return std::make_unique<WaitingSink>(shared_); }

Outcome AwaitedAnswer::wait() {
    std::unique_lock lock(shared_->mutex);
    shared_->done.wait(lock, [&] { return shared_->outcome.has_value(); });
    // Handed over rather than copied: a document view's answer is megabytes long.
    return std::move(*shared_->outcome);
}

Outcome call_and_wait(const Dispatcher& dispatcher, std::string_view name, Payload payload, std::string_view window) {
    AwaitedAnswer answer;
    Invocation call{std::string(name), std::move(payload), std::string(window), Reply(answer.sink())};
    if (!dispatcher.dispatch(std::move(call))) return {false, json_string(not_found_text(name))};
    Outcome outcome = answer.wait();
    // A command that answered before its push (`edit`) is settled here too, as the next call
    // would settle it, so that the caller finds the engine holding what the answer tells of.
    if (Docs* docs = dispatcher.commands().app().states().find<Docs>()) settle_owed_push(*docs);
    return outcome;
}

}  // namespace ortle::desktop

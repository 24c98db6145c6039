#pragma once
// A piece of work that can be moved but not copied (it may own the call it answers).

#include <memory>
#include <type_traits>
#include <utility>

namespace ortle::desktop {

class Task {
public:
    Task() = default;
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, Task> && std::is_invocable_v<F&>)
    Task(F&& f) : impl_(std::make_unique<Impl<std::decay_t<F>>>(std::forward<F>(f))) {}

    explicit operator bool() const { return impl_ != nullptr; }
    void operator()() { impl_->run(); }

private:
    struct Base {
        virtual ~Base() = default;
        virtual void run() = 0;
    };
    template <class F>
    struct Impl final : Base {
        explicit Impl(F f) : f(std::move(f)) {}
        void run() override { f(); }
        F f;
    };
    std::unique_ptr<Base> impl_;
};

// Where async commands run: detached tasks on a pool of workers, and work that blocks for long
// (exports, bounces, latency tests, downloads, chats) on threads of its own, so that it holds
// no worker. Nothing waits for a task, cancels it or looks at its outcome; every task that was
// handed over runs, also when the runtime shuts down.
class TaskRuntime {
public:
    virtual ~TaskRuntime() = default;
    virtual void spawn(Task task) = 0;
    virtual void spawn_blocking(Task task) = 0;
};

}  // namespace ortle::desktop

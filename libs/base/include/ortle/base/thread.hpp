#pragma once
// Threads that carry a name the system tools show (top -H, gdb, /proc/<pid>/task/*/comm) and
// whose start-up failure and ending by an exception are reported as values, never thrown.

#include <pthread.h>

#include <cerrno>
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "ortle/base/result.hpp"
#include "ortle/base/safe_file.hpp"

namespace ortle::base {

namespace detail {

struct ThreadBody {
    virtual ~ThreadBody() = default;
    virtual void run() = 0;
};

template <class F>
struct ThreadBodyOf final : ThreadBody {
    explicit ThreadBodyOf(F&& f) : function(std::move(f)) {}
    void run() override { function(); }
    F function;
};

struct ThreadState;

}  // namespace detail

// A started thread. Destroying or assigning over one that still runs waits for it to end.
class Thread {
public:
    Thread() = default;
    Thread(Thread&& other) noexcept;
    Thread& operator=(Thread&& other) noexcept;
    ~Thread();

    // Whether there is a thread that was neither joined nor detached.
    bool joinable() const { return state_ != nullptr; }

    // Waits for the thread to end; the exception's text when its body ended by an exception.
    Result<void> join();

    // Lets the thread run on by itself; its end is no longer waited for.
    void detach();

private:
    friend Result<Thread> start_thread_body(std::string_view, std::unique_ptr<detail::ThreadBody>, std::size_t);
    Thread(pthread_t handle, std::shared_ptr<detail::ThreadState> state) : handle_(handle), state_(std::move(state)) {}

    pthread_t handle_{};
    std::shared_ptr<detail::ThreadState> state_;
};

// The name as the system keeps it: at most 15 bytes, cut before a partial UTF-8 character.
std::string thread_name_for_system(std::string_view name);

// start_thread with the body already wrapped.
Result<Thread> start_thread_body(std::string_view name, std::unique_ptr<detail::ThreadBody> body,
                                 std::size_t stack_bytes);

// Runs `body` (moved in) on a new thread named `name`, with a stack of `stack_bytes` (0: the
// system's default); the system's error text when no thread can be started. The body's captures
// are destroyed on the new thread as soon as the body ends.
template <class F>
Result<Thread> start_thread(std::string_view name, F&& body, std::size_t stack_bytes = 0) {
    using Body = detail::ThreadBodyOf<std::decay_t<F>>;
    std::unique_ptr<detail::ThreadBody> wrapped;
    try {
        wrapped = std::make_unique<Body>(std::decay_t<F>(std::forward<F>(body)));
    } catch (const std::bad_alloc&) {
        return fail(os_error_text(ENOMEM));
    }
    return start_thread_body(name, std::move(wrapped), stack_bytes);
}

}  // namespace ortle::base

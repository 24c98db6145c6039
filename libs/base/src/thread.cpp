#include "ortle/base/thread.hpp"

#include <cxxabi.h>

#include <cerrno>
#include <exception>
#include <new>
#include <string>

#include "ortle/base/fatal.hpp"
#include "ortle/base/safe_file.hpp"

namespace ortle::base {

namespace detail {

struct ThreadState {
    std::string name;
    std::unique_ptr<ThreadBody> body;
    std::exception_ptr failure;  // set by the thread, read after it was joined
};

}  // namespace detail

namespace {

std::string failure_text(const std::exception_ptr& failure);

extern "C" void* run_thread(void* argument) {
    // The thread owns one reference to its state; the joiner (if any) holds the other.
    std::unique_ptr<std::shared_ptr<detail::ThreadState>> handed(static_cast<std::shared_ptr<detail::ThreadState>*>(argument));
    detail::ThreadState& state = **handed;
    ::pthread_setname_np(::pthread_self(), state.name.c_str());
    name_this_thread(state.name);
    try {
        state.body->run();
    } catch (abi::__forced_unwind&) {
        state.body.reset();
        throw;
    } catch (...) {
        state.failure = std::current_exception();
        // An exception escaping the body is a failure of this thread: it is reported here, where
        // the thread's name is still known, and handed to the joiner as before.
        const std::string text = failure_text(state.failure);
        report_failure(FatalFailure{text, __FILE__, static_cast<std::uint32_t>(__LINE__)});
    }
    state.body.reset();
    return nullptr;
}

std::string failure_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "the thread ended by an exception";
    }
}

}  // namespace

std::string thread_name_for_system(std::string_view name) {
    constexpr std::size_t most = 15;
    if (name.size() <= most) return std::string(name);
    std::size_t end = most;
    // Back off over continuation bytes so that no character is cut in two.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return std::string(name.substr(0, end));
}

Result<Thread> start_thread_body(std::string_view name, std::unique_ptr<detail::ThreadBody> body,
                                 std::size_t stack_bytes) {
    std::shared_ptr<detail::ThreadState> state;
    std::unique_ptr<std::shared_ptr<detail::ThreadState>> handed;
    try {
        state = std::make_shared<detail::ThreadState>();
        state->name = thread_name_for_system(name);
        state->body = std::move(body);
        handed = std::make_unique<std::shared_ptr<detail::ThreadState>>(state);
    } catch (const std::bad_alloc&) {
        return fail(os_error_text(ENOMEM));
    }

    pthread_attr_t attributes;
    if (int error = ::pthread_attr_init(&attributes); error != 0) return fail(os_error_text(error));
    int error = stack_bytes != 0 ? ::pthread_attr_setstacksize(&attributes, stack_bytes) : 0;
    pthread_t handle{};
    if (error == 0) error = ::pthread_create(&handle, &attributes, run_thread, handed.get());
    ::pthread_attr_destroy(&attributes);
    if (error != 0) return fail(os_error_text(error));
    handed.release();  // now the thread's
    return Thread(handle, std::move(state));
}

Thread::Thread(Thread&& other) noexcept : handle_(other.handle_), state_(std::move(other.state_)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        if (joinable()) (void)join();
        handle_ = other.handle_;
        state_ = std::move(other.state_);
    }
    return *this;
}

Thread::~Thread() {
    if (joinable()) (void)join();
}

Result<void> Thread::join() {
    if (!state_) return fail("no thread to wait for");
    ::pthread_join(handle_, nullptr);
    const std::exception_ptr failure = std::move(state_->failure);
    state_.reset();
    if (failure) return fail(failure_text(failure));
    return {};
}

void Thread::detach() {
    if (!state_) return;
    ::pthread_detach(handle_);
    state_.reset();
}

}  // namespace ortle::base

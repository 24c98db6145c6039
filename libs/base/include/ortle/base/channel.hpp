#pragma once
// A queue between threads that knows when the other side is gone. Senders and receivers may be
// copied (each copy is one more sender or receiver); a receiver learns "disconnected" once every
// sender is gone and the queue is empty, and a sender gets its value back once every receiver is
// gone. Values left in the queue when the last receiver goes are dropped. Not for the audio
// threads: every call takes a lock.
//
//   auto [tx, rx] = channel<Message>();
//   tx.send(message);                     // on any thread
//   while (auto m = rx.receive()) use(*m);  // ends when every sender is gone

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

#include "ortle/base/clock.hpp"
#include "ortle/base/result.hpp"

namespace ortle::base {

// Why a send or receive did not happen.
enum class ChannelError {
    empty,         // nothing queued (try_receive)
    full,          // a bounded channel has no room (try_send)
    timed_out,     // the deadline passed with nothing queued (receive_until, receive_for)
    disconnected,  // the other side is gone
};

// A value that was not sent, given back with the reason (full or disconnected).
template <class T>
struct SendError {
    ChannelError reason;
    T value;
};

template <class T>
class Sender;
template <class T>
class Receiver;

// The two ends of a new channel.
template <class T>
struct Channel {
    Sender<T> sender;
    Receiver<T> receiver;
};

namespace detail {

template <class T>
struct ChannelState {
    explicit ChannelState(std::size_t capacity) : capacity(capacity) {}

    std::mutex mutex;
    std::condition_variable readable;  // a value arrived or the last sender left
    std::condition_variable writable;  // room appeared or the last receiver left
    std::deque<T> queue;
    const std::size_t capacity;  // 0: unbounded
    std::size_t senders = 1;
    std::size_t receivers = 1;

    bool full() const { return capacity != 0 && queue.size() >= capacity; }
};

template <class T>
Channel<T> open_channel(std::size_t capacity);

}  // namespace detail

// A channel whose queue grows as needed: send never waits.
template <class T>
Channel<T> channel() {
    return detail::open_channel<T>(0);
}

// A channel that holds at most `capacity` values (at least 1): send waits for room.
template <class T>
Channel<T> bounded_channel(std::size_t capacity) {
    return detail::open_channel<T>(capacity == 0 ? 1 : capacity);
}

template <class T>
class Sender {
public:
    Sender(const Sender& other) : state_(other.state_) { join(); }
    Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
    Sender& operator=(const Sender& other) {
        if (this != &other) {
            leave();
            state_ = other.state_;
            join();
        }
        return *this;
    }
    Sender& operator=(Sender&& other) noexcept {
        if (this != &other) {
            leave();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~Sender() { leave(); }

    // Queues the value, waiting for room in a full bounded channel; gives it back as disconnected
    // when every receiver is gone (also for a moved-from sender).
    Expected<void, SendError<T>> send(T value) const {
        if (!state_) return unexpected(SendError<T>{ChannelError::disconnected, std::move(value)});
        std::unique_lock lock(state_->mutex);
        state_->writable.wait(lock, [&] { return state_->receivers == 0 || !state_->full(); });
        return push(lock, std::move(value));
    }

    // Queues the value without waiting; gives it back as full or disconnected.
    Expected<void, SendError<T>> try_send(T value) const {
        if (!state_) return unexpected(SendError<T>{ChannelError::disconnected, std::move(value)});
        std::unique_lock lock(state_->mutex);
        if (state_->receivers != 0 && state_->full()) {
            return unexpected(SendError<T>{ChannelError::full, std::move(value)});
        }
        return push(lock, std::move(value));
    }

private:
    friend Channel<T> detail::open_channel<T>(std::size_t);
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

    Expected<void, SendError<T>> push(std::unique_lock<std::mutex>& lock, T&& value) const {
        if (state_->receivers == 0) return unexpected(SendError<T>{ChannelError::disconnected, std::move(value)});
        state_->queue.push_back(std::move(value));
        lock.unlock();
        state_->readable.notify_one();
        return {};
    }

    void join() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }

    void leave() {
        if (!state_) return;
        bool last = false;
        {
            std::lock_guard lock(state_->mutex);
            last = --state_->senders == 0;
        }
        if (last) state_->readable.notify_all();
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
public:
    Receiver(const Receiver& other) : state_(other.state_) { join(); }
    Receiver(Receiver&& other) noexcept : state_(std::move(other.state_)) {}
    Receiver& operator=(const Receiver& other) {
        if (this != &other) {
            leave();
            state_ = other.state_;
            join();
        }
        return *this;
    }
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            leave();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~Receiver() { leave(); }

    // The next value, waiting for one; disconnected once every sender is gone and nothing is queued.
    Expected<T, ChannelError> receive() const {
        if (!state_) return unexpected(ChannelError::disconnected);
        std::unique_lock lock(state_->mutex);
        state_->readable.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
        return pop(lock);
    }

    // The next value without waiting; empty or disconnected when there is none.
    Expected<T, ChannelError> try_receive() const {
        if (!state_) return unexpected(ChannelError::disconnected);
        std::unique_lock lock(state_->mutex);
        if (state_->queue.empty() && state_->senders != 0) return unexpected(ChannelError::empty);
        return pop(lock);
    }

    // The next value, waiting until `clock` reads `deadline_ns`; timed_out or disconnected when none came.
    Expected<T, ChannelError> receive_until(std::int64_t deadline_ns, Clock& clock = real_clock()) const {
        if (!state_) return unexpected(ChannelError::disconnected);
        std::unique_lock lock(state_->mutex);
        while (state_->queue.empty() && state_->senders != 0) {
            if (clock.now_ns() >= deadline_ns) return unexpected(ChannelError::timed_out);
            clock.wait_until(state_->readable, lock, deadline_ns);
        }
        return pop(lock);
    }

    // The same as receive_until with the deadline `timeout` from now.
    Expected<T, ChannelError> receive_for(std::chrono::nanoseconds timeout, Clock& clock = real_clock()) const {
        const std::int64_t now = clock.now_ns();
        const std::int64_t wait = std::max<std::int64_t>(timeout.count(), 0);
        const std::int64_t most = std::numeric_limits<std::int64_t>::max();
        return receive_until(wait >= most - now ? most : now + wait, clock);
    }

private:
    friend Channel<T> detail::open_channel<T>(std::size_t);
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

    // Takes the front value; called with the lock held and the queue non-empty or the senders gone.
    Expected<T, ChannelError> pop(std::unique_lock<std::mutex>& lock) const {
        if (state_->queue.empty()) return unexpected(ChannelError::disconnected);
        T value = std::move(state_->queue.front());
        state_->queue.pop_front();
        const bool bounded = state_->capacity != 0;
        lock.unlock();
        if (bounded) state_->writable.notify_one();
        return Expected<T, ChannelError>(std::move(value));
    }

    void join() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        ++state_->receivers;
    }

    void leave() {
        if (!state_) return;
        std::deque<T> dropped;
        {
            std::lock_guard lock(state_->mutex);
            if (--state_->receivers == 0) dropped.swap(state_->queue);
        }
        // Blocked senders wake to find no receiver; the dropped values are destroyed outside the
        // lock, since one may hold a sender of this very channel.
        state_->writable.notify_all();
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

namespace detail {

template <class T>
Channel<T> open_channel(std::size_t capacity) {
    auto state = std::make_shared<ChannelState<T>>(capacity);
    return Channel<T>{Sender<T>(state), Receiver<T>(std::move(state))};
}

}  // namespace detail

}  // namespace ortle::base

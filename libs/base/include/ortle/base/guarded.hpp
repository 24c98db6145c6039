#pragma once
// A value behind its own lock that remembers a failed holder: when an exception leaves the scope
// of a guard, the lock counts as poisoned from then on, and each later guard says so. The owner
// decides what that means (refuse with a text such as "recorder poisoned", skip, or carry on).
//
//   auto recorder = state.lock();
//   if (recorder.poisoned()) return fail("recorder poisoned");
//   recorder->slot = ...;

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace ortle::base {

template <class T>
class Guarded {
public:
    // Holds the lock while it lives; the value is reached with * and ->.
    class [[nodiscard]] Guard {
    public:
        Guard(Guard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)),
              exceptions_(other.exceptions_), poisoned_(other.poisoned_) {}
        Guard& operator=(Guard&&) = delete;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() {
            if (owner_ != nullptr && std::uncaught_exceptions() > exceptions_) {
                owner_->poisoned_.store(true, std::memory_order_relaxed);
            }
        }

        // Whether a holder before this one left by an exception (the value may be half-changed).
        bool poisoned() const { return poisoned_; }

        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

    private:
        friend class Guarded;
        explicit Guard(Guarded& owner) : Guard(owner, std::unique_lock<std::mutex>(owner.mutex_)) {}
        Guard(Guarded& owner, std::unique_lock<std::mutex> held)
            : owner_(&owner), lock_(std::move(held)), exceptions_(std::uncaught_exceptions()),
              poisoned_(owner.poisoned_.load(std::memory_order_relaxed)) {}

        Guarded* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
        bool poisoned_;
    };

    template <class... Args>
    explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Waits for the lock; the guard gives the value even when poisoned() is true.
    [[nodiscard]] Guard lock() { return Guard(*this); }

    // Takes the lock only when it is free at once; nothing when another holder has it.
    [[nodiscard]] std::optional<Guard> try_lock() {
        std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) return std::nullopt;
        return Guard(*this, std::move(lock));
    }

    // Whether a holder has left by an exception since the lock was made or last cleared.
    bool is_poisoned() const { return poisoned_.load(std::memory_order_relaxed); }

    // Forgets the failure, for an owner that has put the value right again.
    void clear_poison() { poisoned_.store(false, std::memory_order_relaxed); }

private:
    mutable std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
    T value_;
};

}  // namespace ortle::base

// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// An exclusively owned object whose type may still be incomplete where it is held: the
// deleter is chosen where the object is made (where its type is complete) and travels with
// the pointer. Engine commands carry instruments, effect chains, players and ring ends this
// way, so the command record can be declared before those types exist.

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace ortle::audio {

template <class T>
class Owned {
public:
    Owned() noexcept = default;
    Owned(std::nullptr_t) noexcept {}

    // Takes the object of a unique pointer to T or to a type derived from T.
    template <class U>
        requires std::is_convertible_v<U*, T*>
    explicit Owned(std::unique_ptr<U> object) noexcept
        : object_(object.release()), drop_(object_ != nullptr ? &drop_as<U> : nullptr) {}

    Owned(Owned&& other) noexcept
        : object_(std::exchange(other.object_, nullptr)), drop_(std::exchange(other.drop_, nullptr)) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
            drop_ = std::exchange(other.drop_, nullptr);
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }

    // Destroys the object (if any); the holder is empty afterwards.
    void reset() noexcept {
        if (object_ != nullptr) {
            T* object = std::exchange(object_, nullptr);
            std::exchange(drop_, nullptr)(object);
        }
    }

    // Gives the object up without destroying it; for an object made as a T itself, which the
    // taker then deletes as one.
    T* release() noexcept {
        drop_ = nullptr;
        return std::exchange(object_, nullptr);
    }

    T* get() const noexcept { return object_; }
    T& operator*() const noexcept { return *object_; }
    T* operator->() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

    friend void swap(Owned& a, Owned& b) noexcept {
        std::swap(a.object_, b.object_);
        std::swap(a.drop_, b.drop_);
    }

private:
    template <class U>
    static void drop_as(T* object) noexcept {
        delete static_cast<U*>(object);
    }

    T* object_ = nullptr;
    void (*drop_)(T*) = nullptr;
};

// Makes a U and holds it as an Owned<T> (T = U unless given).
template <class T, class U = T, class... Args>
Owned<T> make_owned(Args&&... args) {
    return Owned<T>(std::make_unique<U>(std::forward<Args>(args)...));
}

}  // namespace ortle::audio

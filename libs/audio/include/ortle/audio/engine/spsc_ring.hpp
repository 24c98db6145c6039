// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The lock-free bounded queue between the audio callbacks and every other thread: one
// producer end and one consumer end, each used by one thread at a time (an end may move to
// another thread). Neither end blocks, allocates or takes a lock after the ring is made.
//
// Positions count modulo twice the capacity, so all `capacity` slots are usable and full and
// empty are told apart without a spare slot. Each end caches the other end's position and
// reloads it only when the ring looks full (producer) or empty (consumer). Dropping an end
// marks the ring closed; the end dropped last destroys the items still queued (they may own
// resources) and frees the storage.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "ortle/base/result.hpp"

namespace ortle::audio {

namespace ring_detail {

inline constexpr std::size_t kLine = 128;
inline constexpr std::uint8_t kClosedBit = 0x80;

template <class T>
struct alignas(kLine) Block {
    alignas(kLine) std::atomic<std::uint64_t> head{0};  // read position, written by the consumer
    alignas(kLine) std::atomic<std::uint64_t> tail{0};  // write position, written by the producer
    alignas(kLine) T* buffer = nullptr;
    std::uint64_t capacity = 0;
    std::atomic<std::uint8_t> closed{0};
};

inline std::uint64_t next(std::uint64_t position, std::uint64_t capacity) noexcept {
    return position + 1 == 2 * capacity ? 0 : position + 1;
}

inline std::uint64_t count(std::uint64_t tail, std::uint64_t head, std::uint64_t capacity) noexcept {
    return tail >= head ? tail - head : tail + 2 * capacity - head;
}

inline std::uint64_t slot(std::uint64_t position, std::uint64_t capacity) noexcept {
    return position < capacity ? position : position - capacity;
}

// Marks the ring closed; the end that finds it closed already destroys what is queued and
// frees the block.
template <class T>
void release(Block<T>* block) noexcept {
    if (block == nullptr) return;
    if ((block->closed.fetch_or(kClosedBit, std::memory_order_acq_rel) & kClosedBit) == 0) return;
    const std::uint64_t capacity = block->capacity;
    if constexpr (!std::is_trivially_destructible_v<T>) {
        std::uint64_t head = block->head.load(std::memory_order_acquire);
        const std::uint64_t tail = block->tail.load(std::memory_order_acquire);
        while (head != tail) {
            block->buffer[slot(head, capacity)].~T();
            head = next(head, capacity);
        }
    }
    ::operator delete(static_cast<void*>(block->buffer), std::align_val_t{alignof(T)});
    delete block;
}

}  // namespace ring_detail

template <class T>
class RingProducer {
public:
    RingProducer() noexcept = default;
    RingProducer(RingProducer&& other) noexcept
        : block_(std::exchange(other.block_, nullptr)),
          buffer_(other.buffer_),
          capacity_(other.capacity_),
          wrap_(other.wrap_),
          tail_(other.tail_),
          cached_head_(other.cached_head_) {}
    RingProducer& operator=(RingProducer&& other) noexcept {
        if (this != &other) {
            ring_detail::release(block_);
            block_ = std::exchange(other.block_, nullptr);
            buffer_ = other.buffer_;
            capacity_ = other.capacity_;
            wrap_ = other.wrap_;
            tail_ = other.tail_;
            cached_head_ = other.cached_head_;
        }
        return *this;
    }
    RingProducer(const RingProducer&) = delete;
    RingProducer& operator=(const RingProducer&) = delete;
    ~RingProducer() { ring_detail::release(block_); }

    // Queues the item. On a full ring the item is handed back: false, and `item` is untouched.
    bool push(T&& item) noexcept(std::is_nothrow_move_constructible_v<T>) {
        if (!make_room()) return false;
        ::new (static_cast<void*>(buffer_ + ring_detail::slot(tail_, capacity_))) T(std::move(item));
        publish();
        return true;
    }
    bool push(const T& item) noexcept(std::is_nothrow_copy_constructible_v<T>)
        requires std::is_copy_constructible_v<T>
    {
        if (!make_room()) return false;
        ::new (static_cast<void*>(buffer_ + ring_detail::slot(tail_, capacity_))) T(item);
        publish();
        return true;
    }

    // Free slots, with the consumer's position reloaded.
    std::uint64_t free_space() noexcept {
        cached_head_ = block_->head.load(std::memory_order_acquire);
        return capacity_ - ring_detail::count(tail_, cached_head_, capacity_);
    }

    std::uint64_t capacity() const noexcept { return capacity_; }
    explicit operator bool() const noexcept { return block_ != nullptr; }

private:
    template <class U>
    friend struct SpscRing;

    explicit RingProducer(ring_detail::Block<T>* block) noexcept
        : block_(block), buffer_(block->buffer), capacity_(block->capacity), wrap_(2 * block->capacity) {}

    // Full when the positions are `capacity` apart (in either order, as they wrap at 2 × capacity).
    bool full(std::uint64_t head) const noexcept {
        const std::uint64_t apart = tail_ - head;
        return apart == capacity_ || apart == 0 - capacity_;
    }
    bool make_room() noexcept {
        if (full(cached_head_)) {
            cached_head_ = block_->head.load(std::memory_order_acquire);
            if (full(cached_head_)) return false;
        }
        return true;
    }
    void publish() noexcept {
        const std::uint64_t next = tail_ + 1 == wrap_ ? 0 : tail_ + 1;
        tail_ = next;
        block_->tail.store(next, std::memory_order_release);
    }

    ring_detail::Block<T>* block_ = nullptr;
    T* buffer_ = nullptr;
    std::uint64_t capacity_ = 0;
    std::uint64_t wrap_ = 0;  // 2 × capacity
    std::uint64_t tail_ = 0;
    std::uint64_t cached_head_ = 0;
};

template <class T>
class RingConsumer {
public:
    RingConsumer() noexcept = default;
    RingConsumer(RingConsumer&& other) noexcept
        : block_(std::exchange(other.block_, nullptr)),
          buffer_(other.buffer_),
          capacity_(other.capacity_),
          wrap_(other.wrap_),
          head_(other.head_),
          cached_tail_(other.cached_tail_) {}
    RingConsumer& operator=(RingConsumer&& other) noexcept {
        if (this != &other) {
            ring_detail::release(block_);
            block_ = std::exchange(other.block_, nullptr);
            buffer_ = other.buffer_;
            capacity_ = other.capacity_;
            wrap_ = other.wrap_;
            head_ = other.head_;
            cached_tail_ = other.cached_tail_;
        }
        return *this;
    }
    RingConsumer(const RingConsumer&) = delete;
    RingConsumer& operator=(const RingConsumer&) = delete;
    ~RingConsumer() { ring_detail::release(block_); }

    // The oldest item, or none when the ring is empty.
    std::optional<T> pop() noexcept(std::is_nothrow_move_constructible_v<T>) {
        if (head_ == cached_tail_) {
            cached_tail_ = block_->tail.load(std::memory_order_acquire);
            if (head_ == cached_tail_) return std::nullopt;
        }
        T* item = buffer_ + ring_detail::slot(head_, capacity_);
        std::optional<T> out(std::move(*item));
        item->~T();
        const std::uint64_t next = head_ + 1 == wrap_ ? 0 : head_ + 1;
        head_ = next;
        block_->head.store(next, std::memory_order_release);
        return out;
    }

    // Items ready, with the producer's position reloaded.
    std::uint64_t item_count() noexcept {
        cached_tail_ = block_->tail.load(std::memory_order_acquire);
        return ring_detail::count(cached_tail_, head_, capacity_);
    }

    // Discards up to n of the oldest items without reading them; returns how many went.
    std::uint64_t advance(std::uint64_t n) noexcept {
        const std::uint64_t dropped = std::min(n, item_count());
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (std::uint64_t i = 0; i < dropped; ++i) {
                buffer_[ring_detail::slot(head_, capacity_)].~T();
                head_ = ring_detail::next(head_, capacity_);
            }
        } else {
            head_ = (head_ + dropped) % wrap_;
        }
        block_->head.store(head_, std::memory_order_release);
        return dropped;
    }

    std::uint64_t capacity() const noexcept { return capacity_; }
    explicit operator bool() const noexcept { return block_ != nullptr; }

private:
    template <class U>
    friend struct SpscRing;

    explicit RingConsumer(ring_detail::Block<T>* block) noexcept
        : block_(block), buffer_(block->buffer), capacity_(block->capacity), wrap_(2 * block->capacity) {}

    ring_detail::Block<T>* block_ = nullptr;
    T* buffer_ = nullptr;
    std::uint64_t capacity_ = 0;
    std::uint64_t wrap_ = 0;  // 2 × capacity
    std::uint64_t head_ = 0;
    std::uint64_t cached_tail_ = 0;
};

// A new ring: both ends of one shared block.
template <class T>
struct SpscRing {
    RingProducer<T> producer;
    RingConsumer<T> consumer;

    // Allocates storage for `capacity` items (aligned for T, its pages touched now so the audio
    // thread does not fault them in later). A capacity of 0, or one whose storage or positions
    // do not fit the address space, is refused; running out of memory is fatal.
    static base::Result<SpscRing> make(std::uint64_t capacity) {
        constexpr std::uint64_t largest = std::numeric_limits<std::size_t>::max() / sizeof(T);
        if (capacity == 0 || capacity > largest || capacity > std::numeric_limits<std::uint64_t>::max() / 2) {
            return base::fail("A ring of " + std::to_string(capacity) + " items does not fit in memory.");
        }
        const std::size_t bytes = static_cast<std::size_t>(capacity) * sizeof(T);
        auto block = std::make_unique<ring_detail::Block<T>>();
        void* storage = ::operator new(bytes, std::align_val_t{alignof(T)});
        std::memset(storage, 0, bytes);
        block->buffer = static_cast<T*>(storage);
        block->capacity = capacity;
        ring_detail::Block<T>* shared = block.release();
        return SpscRing{RingProducer<T>(shared), RingConsumer<T>(shared)};
    }
};

}  // namespace ortle::audio

// The wake event, on both sides' audio threads: no allocation, no lock (between blocks the host's
// audio thread sleeps on it).
// The wake event as a futex word in the mapping. The word is 0 (clear), 1 (set) or 2 (clear, and
// the host's audio thread sleeps on it). signal() sets it and makes the wake-up call only when it
// found a sleeper; the waiter marks itself before it sleeps and clears its mark when it wakes by
// time. Futex operations without FUTEX_PRIVATE_FLAG, since the two processes share the word
// through the file. Runs on both sides' audio threads: no allocation, no lock.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "ortle/plughost/shm/exchange.hpp"

namespace ortle::plughost {

namespace {

constexpr std::size_t wake_word_offset = 48;
constexpr std::uint32_t clear = 0;
constexpr std::uint32_t set = 1;
constexpr std::uint32_t sleeping = 2;

long futex(std::uint32_t* word, int op, std::uint32_t value, const timespec* timeout) noexcept {
    return ::syscall(SYS_futex, word, op, value, timeout, nullptr, 0);
}

}  // namespace

void WakeEvent::signal() const noexcept {
    std::atomic_ref<std::uint32_t> word(*word_);
    if (word.exchange(set, std::memory_order_release) == sleeping) futex(word_, FUTEX_WAKE, 1, nullptr);
}

bool WakeEvent::wait_for(std::chrono::nanoseconds limit) const noexcept {
    std::atomic_ref<std::uint32_t> word(*word_);
    std::uint32_t expected = set;
    if (word.compare_exchange_strong(expected, clear, std::memory_order_acquire)) return true;
    // Mark the sleep; a signal between the two steps turns the word to set and the sleep ends at once.
    expected = clear;
    if (!word.compare_exchange_strong(expected, sleeping, std::memory_order_relaxed)) {
        if (expected == set) {
            expected = set;
            return word.compare_exchange_strong(expected, clear, std::memory_order_acquire);
        }
        if (expected != sleeping) {
            // A value neither side writes: start over from clear rather than spin on it.
            word.store(clear, std::memory_order_relaxed);
            return false;
        }
    }
    const auto ns = limit.count() < 0 ? 0 : limit.count();
    const timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    futex(word_, FUTEX_WAIT, sleeping, &timeout);
    expected = set;
    if (word.compare_exchange_strong(expected, clear, std::memory_order_acquire)) return true;
    // Woken by time (or spuriously): take the mark away again unless a signal came meanwhile.
    expected = sleeping;
    if (word.compare_exchange_strong(expected, clear, std::memory_order_relaxed)) return false;
    expected = set;
    return word.compare_exchange_strong(expected, clear, std::memory_order_acquire);
}

std::optional<WakeEvent> create_wake_event(std::span<std::uint8_t> header) {
    if (header.size() < wake_word_offset + sizeof(std::uint32_t)) return std::nullopt;
    auto* word = reinterpret_cast<std::uint32_t*>(header.data() + wake_word_offset);
    // A wake call that finds nobody tells whether this system has futexes at all.
    if (futex(word, FUTEX_WAKE, 0, nullptr) < 0) return std::nullopt;
    return WakeEvent(word);
}

}  // namespace ortle::plughost

// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The one peak cell every meter of the engine is made of: a 32-bit float held as its bit
// pattern in an atomic word. The audio thread raises it to a larger peak with a
// compare-and-swap loop; a reader takes it by exchanging it with 0, so every reading is the
// peak since the previous reading by anyone. Runs on the audio thread: no lock, no allocation.

#include <atomic>
#include <bit>
#include <cstdint>

namespace ortle::audio {

class PeakCell {
public:
    // Raises the cell to `peak` when it is larger. Peaks are magnitudes: NaN, zero and negative
    // values leave the cell alone. For non-negative floats the bit patterns order like the values.
    void raise(float peak) noexcept {
        if (!(peak > 0.0f)) return;
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(peak);
        std::uint32_t seen = bits_.load(std::memory_order_relaxed);
        while (seen < bits && !bits_.compare_exchange_weak(seen, bits, std::memory_order_relaxed)) {
        }
    }

    // The peak since the last take; the cell is 0 afterwards.
    float take() noexcept { return std::bit_cast<float>(take_bits()); }
    std::uint32_t take_bits() noexcept { return bits_.exchange(0, std::memory_order_relaxed); }

    // The current peak, the cell unchanged.
    float peek() const noexcept { return std::bit_cast<float>(bits_.load(std::memory_order_relaxed)); }

private:
    std::atomic<std::uint32_t> bits_{0};
};

static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

}  // namespace ortle::audio

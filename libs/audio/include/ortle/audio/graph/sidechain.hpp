#pragma once
// Sidechain key taps: per bus the sound entering the bus in the latest chunk (before its chain
// and fader), written by the bus mixing and read by effects keyed from that bus. A bus chain
// keyed from a bus earlier in the order hears the current chunk; a track effect (processed
// before the buses) hears the previous one.
//
// The taps belong to the rendering thread (render_thread.hpp); every call works on the taps
// bound to the calling thread (reads give silence when none are bound). Audio thread: no
// allocation, no lock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ortle::audio {

struct SidechainTaps {
    struct Tap {
        std::array<float, 64> left{};
        std::array<float, 64> right{};
        std::size_t length = 0;  // 0..64; 0 = never written
    };
    std::array<Tap, 64> taps;  // one per bus
};

// Makes bus n's tap `frames` (at most 64) samples of silence.
void sidechain_tap_clear(std::size_t bus, std::size_t frames);
// Keeps `frames` (at most 64) samples of the bus's input.
void sidechain_tap_write(std::size_t bus, std::span<const float> left, std::span<const float> right,
                         std::size_t frames);
// Fills `frames` samples of both keys from the bus's tap, holding its last sample past its
// length; silence for a tap never written.
void sidechain_tap_read(std::size_t bus, std::span<float> key_left, std::span<float> key_right, std::size_t frames);

}  // namespace ortle::audio

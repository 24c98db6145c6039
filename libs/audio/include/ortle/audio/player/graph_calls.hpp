#pragma once
// The calls the source rack and the sidechain tap make into the rendering thread's own state
// (instrument inputs and sidechain key taps, which the mixing code keeps per rendering thread).
// All of them run on the audio thread, allocate nothing and find nothing when the calling thread
// renders without such a state.
//
// The calls are weak until the per-thread state is part of the library (tests link fakes).

#include <cstddef>
#include <span>

namespace ortle::audio {

// Whether the thread's render has any instrument input this chunk.
[[gnu::weak]] bool inst_input_active();
// Copies the slot's instrument input into the buffers (zeros past it); false when the slot takes none.
[[gnu::weak]] bool inst_input_read(std::size_t slot, std::span<float> left, std::span<float> right);
// Keeps a rack slot's rendered sound for the instruments that take it as their input.
[[gnu::weak]] void inst_input_capture_slot(std::size_t slot, std::span<const float> left, std::span<const float> right);
// Fills `frames` key samples from the bus's tap, holding its last sample past its length; silence
// for a bus without a tap.
[[gnu::weak]] void sidechain_tap_read(std::size_t bus, std::span<float> key_left, std::span<float> key_right, std::size_t frames);

}  // namespace ortle::audio

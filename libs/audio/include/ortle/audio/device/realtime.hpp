#pragma once
// What every audio callback thread needs of the system: the stream clock and a real-time
// scheduling class.

#include <cstdint>

namespace ortle::audio {

// Nanoseconds on CLOCK_MONOTONIC, the clock of every stream instant.
std::uint64_t monotonic_ns() noexcept;

// Moves the calling thread to SCHED_FIFO (pthread_setschedparam); true when it is now there
// (already being there counts). Failure (no permission) is harmless: the thread keeps its class.
bool set_pro_audio_priority() noexcept;

// Calls set_pro_audio_priority the first time a thread asks and remembers the answer for that
// thread; later calls on the same thread only return it. No allocation.
bool set_pro_audio_priority_once() noexcept;

}  // namespace ortle::audio

// The clock read on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/device/realtime.hpp"

#include <time.h>

namespace ortle::audio {

std::uint64_t monotonic_ns() noexcept {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
}

}  // namespace ortle::audio

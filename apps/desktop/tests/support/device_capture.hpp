#pragma once
// Reading what the simulated device played, for tests that run the engine on it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ortle/audio/engine/device_thread.hpp"

namespace ortle::desktop::testing {

// The count of samples the device has played so far.
std::uint64_t played_samples(audio::OutputCapture& capture);

// Waits (at most a minute) until `count` samples were played and gives the last `window` of
// them; a test failure and nothing when the device did not play them.
std::vector<float> wait_for_samples(audio::OutputCapture& capture, std::uint64_t count, std::size_t window);

}  // namespace ortle::desktop::testing

/*
 * Both functions read the capture under its lock and count what it dropped plus what it still
 * holds, so the total does not shrink when old samples are discarded.
 */
#include "device_capture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace ortle::desktop::testing {

std::uint64_t played_samples(audio::OutputCapture& capture) {
    auto c = capture.lock();
    return c->dropped + c->samples.size();
}

std::vector<float> wait_for_samples(audio::OutputCapture& capture, std::uint64_t count, std::size_t window) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            auto c = capture.lock();
            // Dropped samples cannot be given back, so the capture must also hold a whole window:
            // with 900 dropped, 100 held, a count of 1000 and a window of 50, the last 50 held are
            // copied.
            if (c->dropped + c->samples.size() >= count && c->samples.size() >= window)
                return std::vector<float>(c->samples.end() - static_cast<std::ptrdiff_t>(window), c->samples.end());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the device did not play " << count << " samples";
    return {};
}

}  // namespace ortle::desktop::testing

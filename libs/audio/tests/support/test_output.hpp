#pragma once
// An output callback for tests of the streams and the devices, standing in for the render side:
// per block it drops queued commands, stamps DeviceStatus, keeps at most two blocks of input in
// the input ring, writes a sine tone (continuous across blocks, every channel alike) plus the
// current preview in the stream's format, pushes a ClockMark per clock point while a take captures,
// and starts the next preview (storing its first frame in PreviewStart) when none plays.
// Allocation-free once built.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ortle/audio/engine/streams.hpp"

namespace ortle::audio::testing {

struct TestOutputOptions {
    double tone_hz = 0.0;      // 0: silence
    double amplitude = 0.5;
    std::optional<std::string> refuse;  // the renderer's sentence: the factory fails with it
    bool preview_left_only = false;  // the preview on the first channel alone
    // From this output frame on, the clock points give song time (frame − start) / rate; NaN before.
    std::optional<std::uint64_t> song_start_frame;
    // With a song start: the song loops back to time 0 every this many frames, and the block
    // in which it does gets a second clock point (and mark) at the loop's frame.
    std::optional<std::uint64_t> loop_frames;
};

// What the factory was asked for, readable after the engine starts.
struct TestOutputLog {
    std::optional<OutputFormat> format;
    std::atomic<std::uint64_t> frames_rendered{0};
};

// The sample the tone has at output frame n.
float test_tone(const TestOutputOptions& options, std::uint32_t rate, std::uint64_t n);

OutputCallbackFactory test_output_factory(TestOutputOptions options = {},
                                          std::shared_ptr<TestOutputLog> log = nullptr);

}  // namespace ortle::audio::testing

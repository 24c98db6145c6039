#pragma once
// The round-trip latency test: the engine plays the test sweep as a preview while it captures
// one input, finds the sweep in the capture, and turns the lag into seconds with the timing
// marks the capture and output callbacks leave. Blocks its thread for about 1.6 s.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ortle/audio/engine/engine.hpp"
#include "ortle/base/result.hpp"

namespace ortle::audio {

struct LatencyResult {
    double seconds = 0.0;
    double frames = 0.0;       // seconds × the engine's rate
    float correlation = 0.0f;  // of the sweep with the capture at the found lag
    float peak_ratio = 0.0f;
};

// What a capture of the engine's input gives back.
struct CapturedMaterial {
    std::vector<float> samples;  // the armed channels, interleaved
    std::vector<BlockMark> block_marks;
    std::vector<ClockMark> clock_marks;
};

// A capture of armed input channels without a spool file (the take spool serves it).
class EngineCapture {
public:
    virtual ~EngineCapture() = default;
    virtual base::Result<void> start(Engine& engine, std::span<const std::uint16_t> channels) = 0;
    virtual base::Result<CapturedMaterial> stop(Engine& engine) = 0;
};

// The test's waits: before the sweep is queued, and while it plays and comes back.
struct LatencyTimings {
    std::chrono::milliseconds before_sweep{60};
    std::chrono::milliseconds listening{1500};
};

// Measures the round trip from the outputs to the 0-based `input`. Texts: "{device} has no
// inputs Tunvale can open.", "{device} has inputs 1–{n}.", the capture's, "ping poisoned",
// "ping queue full", "The test signal was not played (is audio running?).", the sweep-not-heard
// text, "No input arrived.", "Input timing lost.", "Output timing lost.".
base::Result<LatencyResult> measure_round_trip_latency(Engine& engine, std::uint16_t input, EngineCapture& capture,
                                                       const LatencyTimings& timings = {});

// The least-squares line y = intercept + slope · x through (x, y) pairs; none for fewer than
// two marks or marks that share one x.
struct Line {
    double intercept = 0.0;
    double slope = 0.0;
};
std::optional<Line> fit_line(std::span<const BlockMark> marks);
std::optional<Line> fit_line(std::span<const ClockMark> marks);
std::optional<Line> fit_line(std::span<const std::pair<std::uint64_t, std::uint64_t>> points);

// "The test sweep didn't come back on that input (heard {s} s, peak {dB} dBFS). Route …".
std::string sweep_not_heard_text(std::span<const float> captured, std::uint32_t sample_rate);

}  // namespace ortle::audio

/*
 * Measures the delay from an output back to an input by playing a test sweep while that input is
 * captured. Capture starts first, the sweep goes through the preview queue, and the audio side
 * reports the output frame at which it began. Straight lines fitted to the input's block marks and
 * the output's clock marks turn both frame positions into nanoseconds, whose difference is the
 * latency. The calling thread sleeps through both waits.
 */
#include "ortle/audio/engine/latency.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "ortle/audio/engine/test_sweep.hpp"
#include "ortle/base/format.hpp"

namespace ortle::audio {

namespace {

// Marks "no preview has started yet" in the shared frame slot, since frame 0 is a valid start.
constexpr std::uint64_t kNoPreview = std::numeric_limits<std::uint64_t>::max();

// Least-squares line through the marks. For (100, 1000) and (200, 3000), den is 2 * 10000 - 100 *
// 100 = 10000, the slope is 200000 / 10000 = 20 and the intercept is 1000 + 0 - 2000 = -1000.
template <class Mark, class X, class Y>
std::optional<Line> fit(std::span<const Mark> marks, X x_of, Y y_of) {
    if (marks.empty()) return std::nullopt;
    // Sums run over offsets from the first mark, because squares of large frame counts and
    // nanosecond times would lose precision in a double.
    const double x0 = static_cast<double>(x_of(marks.front()));
    const double y0 = static_cast<double>(y_of(marks.front()));
    double n = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (const Mark& mark : marks) {
        const double dx = static_cast<double>(x_of(mark)) - x0;
        const double dy = static_cast<double>(y_of(mark)) - y0;
        n += 1.0;
        sx += dx;
        sy += dy;
        sxx += dx * dx;
        sxy += dx * dy;
    }
    if (n < 2.0) return std::nullopt;
    const double den = n * sxx - sx * sx;
    // Marks that all share one x leave no slope to find, and dividing would give infinity or NaN.
    if (std::fabs(den) < 1e-9) return std::nullopt;
    const double slope = (n * sxy - sy * sx) / den;
    return Line{y0 + (sy - sx * slope) / n - slope * x0, slope};
}

}  // namespace

std::optional<Line> fit_line(std::span<const BlockMark> marks) {
    return fit(marks, [](const BlockMark& m) { return m.first_frame; }, [](const BlockMark& m) { return m.time_ns; });
}

std::optional<Line> fit_line(std::span<const ClockMark> marks) {
    return fit(marks, [](const ClockMark& m) { return m.output_frame; }, [](const ClockMark& m) { return m.time_ns; });
}

std::optional<Line> fit_line(std::span<const std::pair<std::uint64_t, std::uint64_t>> points) {
    using Point = std::pair<std::uint64_t, std::uint64_t>;
    return fit(points, [](const Point& p) { return p.first; }, [](const Point& p) { return p.second; });
}

std::string sweep_not_heard_text(std::span<const float> captured, std::uint32_t sample_rate) {
    const double heard = sample_rate == 0 ? 0.0 : static_cast<double>(captured.size()) / sample_rate;
    float peak = -180.0f;
    if (!captured.empty()) {
        float largest = 0.0f;
        for (float x : captured) {
            if (std::fabs(x) > largest) largest = std::fabs(x);  // NaN never wins
        }
        // The floor of 1e-9 is -180 dB, so silence reports the same peak as an empty capture and
        // log10 never gets zero.
        peak = 20.0f * std::log10(std::max(largest, 1e-9f));
    }
    return base::fill(
        "The test sweep didn't come back on that input (heard {:.2f} s, peak {:.0f} dBFS). Route the interface's "
        "main mix (or a cable from an output) to it and try again.",
        heard, peak);
}

base::Result<LatencyResult> measure_round_trip_latency(Engine& engine, std::uint16_t input, EngineCapture& capture,
                                                       const LatencyTimings& timings) {
    const std::uint16_t channels = engine.input_channel_count;
    if (channels == 0) return base::fail(engine.output_device_name + " has no inputs Tunvale can open.");
    if (input >= channels) return base::fail(base::fill("{} has inputs 1–{}.", engine.output_device_name, channels));

    // Cleared before the sweep is queued, so a start frame left by an earlier preview can't be
    // taken for this one.
    engine.preview_start->frame.store(kNoPreview, std::memory_order_release);
    const std::uint16_t armed[] = {input};
    if (auto started = capture.start(engine, armed); !started) return base::fail(std::move(started).error());
    std::this_thread::sleep_for(timings.before_sweep);

    auto sweep = std::make_shared<PreviewBuffer>();
    sweep->samples = test_sweep_samples(engine.sample_rate);
    // A queue failure is kept until capture.stop has run; returning at once would leave the
    // capture going.
    std::optional<std::string> queue_error;
    {
        auto previews = engine.preview_producer.lock();
        if (previews.poisoned()) {
            queue_error = "ping poisoned";
        } else if (!previews->push(PreviewRef(sweep))) {
            queue_error = "ping queue full";
        }
    }
    std::this_thread::sleep_for(timings.listening);

    auto material = capture.stop(engine);
    if (!material) return base::fail(std::move(material).error());
    if (queue_error) return base::fail(std::move(*queue_error));
    const std::uint64_t preview_frame = engine.preview_start->frame.load(std::memory_order_acquire);
    if (preview_frame == kNoPreview) return base::fail("The test signal was not played (is audio running?).");

    auto found = analyse_test_sweep(sweep->samples, material->samples);
    if (!found) return base::fail(sweep_not_heard_text(material->samples, engine.sample_rate));
    if (material->block_marks.empty()) return base::fail("No input arrived.");
    auto input_line = fit_line(std::span<const BlockMark>(material->block_marks));
    if (!input_line) return base::fail("Input timing lost.");
    auto output_line = fit_line(std::span<const ClockMark>(material->clock_marks));
    if (!output_line) return base::fail("Output timing lost.");

    const double first_frame = static_cast<double>(material->block_marks.front().first_frame);
    // The sweep's offset counts from the first captured frame, so that frame is added before the
    // input line is applied.
    const double heard_ns = input_line->intercept + input_line->slope * (first_frame + static_cast<double>(found->offset));
    const double played_ns = output_line->intercept + output_line->slope * static_cast<double>(preview_frame);
    LatencyResult result;
    result.seconds = (heard_ns - played_ns) / 1e9;
    // Two fitted clock lines give a signal carried within one cycle (an output joined straight
    // to an input) a delay a hair either side of zero: less than a frame below it reads as none.
    if (result.seconds < 0.0 && result.seconds * engine.sample_rate > -1.0) result.seconds = 0.0;
    result.frames = result.seconds * engine.sample_rate;
    result.correlation = found->correlation;
    result.peak_ratio = found->ratio;
    return result;
}

}  // namespace ortle::audio

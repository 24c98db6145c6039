/*
 * Covers the round-trip latency measurement from its arithmetic up to whole runs. The line fit
 * between frames and clock times is checked on small hand-worked points and then against numpy,
 * and the text for an unheard sweep is checked on made-up samples. Whole runs start an engine on a
 * simulated device that feeds its output back after a known number of frames, then hand that
 * engine and a SpoolCapture to measure_round_trip_latency. The remaining cases are refusals: a bad
 * input, silence, a capture already running, no inputs and an output that never plays.
 */
#include "ortle/audio/engine/latency.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>

#include "dsp_oracles.hpp"
#include "fake_host.hpp"
#include "ortle/audio/engine/device_thread.hpp"
#include "ortle/audio/engine/test_sweep.hpp"
#include "ortle/audio/record/take_recording.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"
#include "test_output.hpp"

namespace ortle::audio {
namespace {

TEST(Latency, FitLineGivesTheLeastSquaresLineOrNone) {
    using Points = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    // A slope needs two different x values, so no points, a single point, and three points that
    // share x = 5 all give no line.
    EXPECT_EQ(fit_line(std::span<const std::pair<std::uint64_t, std::uint64_t>>(Points{})), std::nullopt);
    EXPECT_FALSE(fit_line(std::span<const std::pair<std::uint64_t, std::uint64_t>>(Points{{5, 7}})));
    EXPECT_FALSE(fit_line(std::span<const std::pair<std::uint64_t, std::uint64_t>>(Points{{5, 7}, {5, 9}, {5, 1}})));
    // The time grows by 1,000,000,000 ns over 48000 frames, about 20833.33 ns a frame, and the
    // line meets frame 0 at 1000 ns.
    const std::vector<BlockMark> marks = {{0, 1000}, {48000, 1'000'001'000}};
    auto line = fit_line(std::span<const BlockMark>(marks));
    ASSERT_TRUE(line);
    EXPECT_DOUBLE_EQ(line->slope, 1e9 / 48000);
    EXPECT_DOUBLE_EQ(line->intercept, 1000.0);
    // The first field is x and the second is y: 20 up over 100 across is a slope of 0.2, and 10 -
    // 0.2 * 100 gives the intercept -10.
    const std::vector<ClockMark> clocks = {{100, 10, 0.0}, {200, 30, 0.0}, {300, 50, 0.0}};
    auto clock_line = fit_line(std::span<const ClockMark>(clocks));
    ASSERT_TRUE(clock_line);
    EXPECT_DOUBLE_EQ(clock_line->slope, 0.2);
    EXPECT_DOUBLE_EQ(clock_line->intercept, -10.0);
}

TEST(Latency, FitLineAgreesWithNumpyPolyfitOnJitteredMarks) {
    const auto& python = testing::python_with_scipy();
    if (!python) GTEST_SKIP() << "no python3 with numpy";
    base::testing::TempFolder folder("fit_line");
    std::mt19937_64 random(7);
    // Up to 40 µs of delay on a mark, almost two frames at 48 kHz. The generator's fixed seed
    // keeps the marks repeatable.
    std::uniform_int_distribution<std::uint64_t> jitter(0, 40'000);
    std::vector<BlockMark> marks;
    // The marks start far from zero on purpose of precision: frame times nanoseconds is about
    // 1.2e23 here, well past the 53 bits a double holds exactly, so a fit that summed raw products
    // would lose accuracy.
    const std::uint64_t start_frame = 123'456'789;
    const std::uint64_t start_ns = 987'654'321'000'000;
    for (std::uint64_t i = 0; i < 500; ++i) {
        const std::uint64_t frame = start_frame + 256 * i;
        // Multiplying before dividing keeps the rounding below one nanosecond for each mark
        // instead of letting it add up over the blocks.
        marks.push_back({frame, start_ns + (256 * i * 1'000'000'000) / 48000 + jitter(random)});
    }
    auto line = fit_line(std::span<const BlockMark>(marks));
    ASSERT_TRUE(line);
    // numpy fits the offsets from the first mark, as exactly as doubles allow.
    std::ofstream points(folder.path / "points.txt");
    for (const BlockMark& m : marks) points << m.first_frame - start_frame << ' ' << m.time_ns - start_ns << '\n';
    // Closing flushes the points to disk before Python opens the file; the script below needs the
    // same.
    points.close();
    std::ofstream script(folder.path / "fit.py");
    script << "import numpy, sys\n"
              "d = numpy.loadtxt(sys.argv[1])\n"
              "slope, icpt = numpy.polyfit(d[:, 0], d[:, 1], 1)\n"
              "print(repr(float(slope)), repr(float(icpt)))\n";
    script.close();
    auto out = base::testing::program_output(*python, {folder.path / "fit.py", folder.path / "points.txt"});
    ASSERT_TRUE(out);
    double slope = 0.0, intercept = 0.0;
    std::sscanf(out->c_str(), "%lf %lf", &slope, &intercept);
    // The slope is compared relative to its size. The offset at the first mark is compared in
    // nanoseconds, with 2 ns of room because doubles near 1e15 are themselves about 0.125 apart.
    EXPECT_NEAR(line->slope, slope, 1e-9 * std::fabs(slope));
    // Our intercept is at frame 0; numpy's at the first mark.
    const double ours_at_start = line->intercept + line->slope * static_cast<double>(start_frame) - static_cast<double>(start_ns);
    EXPECT_NEAR(ours_at_start, intercept, 2.0);
}

TEST(Latency, TheSweepNotHeardTextGivesDurationAndPeak) {
    const std::vector<float> none;
    EXPECT_EQ(sweep_not_heard_text(none, 48000),
              "The test sweep didn't come back on that input (heard 0.00 s, peak -180 dBFS). Route the interface's "
              "main mix (or a cable from an output) to it and try again.");
    // 72000 samples at 48000 a second are 1.50 s. Pure silence reads as -180 dBFS, the same floor
    // as no samples at all.
    const std::vector<float> silence(72000, 0.0f);
    EXPECT_NE(sweep_not_heard_text(silence, 48000).find("(heard 1.50 s, peak -180 dBFS)"), std::string::npos);
    // The peak is taken by magnitude and passes over the NaN: -0.1 gives 20 * log10(0.1) = -20
    // dBFS, where the 0.001 around it would give -60.
    std::vector<float> quiet(24000, 0.001f);
    quiet[5] = std::numeric_limits<float>::quiet_NaN();
    quiet[9] = -0.1f;
    EXPECT_NE(sweep_not_heard_text(quiet, 48000).find("(heard 0.50 s, peak -20 dBFS)"), std::string::npos);
}

// An engine on the simulated device with a loopback, for the whole measurement.
struct Loopback {
    // The delay is in frames. With fewer looped channels than inputs, the last inputs stay silent,
    // which the unheard case below relies on.
    explicit Loopback(std::uint64_t delay, std::uint16_t inputs = 2, std::uint16_t looped = 2) {
        SimulatedDevice setting;
        setting.block_frames = 256;
        setting.loopback_delay = delay;
        setting.input_channels = inputs;
        setting.loopback_channels = looped;
        DeviceEnvironment environment;
        environment.simulated = std::move(setting);
        environment.output = testing::test_output_factory();
        auto started = engine_start(nullptr, {}, device_thread_body(std::move(environment)));
        // A constructor can't return an error or use a fatal gtest assertion, so a failed start is
        // thrown and fails the test that made the object.
        if (!started) throw std::runtime_error(started.error());
        engine = std::move(*started);
    }
    // Declared before the capture, so it is destroyed after it.
    std::unique_ptr<Engine> engine;
    SpoolCapture capture;
};

TEST(Latency, MeasuresTheSimulatedLoopbackPlusItsInputLag) {
    Loopback loop(480);
    auto result = measure_round_trip_latency(*loop.engine, 1, loop.capture);
    ASSERT_TRUE(result) << result.error();
    // 480 frames, and the simulated input's callback runs 1 µs after its output's.
    EXPECT_NEAR(result->seconds, 0.010001, 1e-9);
    // 0.010001 s * 48000 = 480.048, so the frames keep their fraction and are not rounded.
    EXPECT_NEAR(result->frames, 480.048, 1e-6);
    EXPECT_GT(result->correlation, 0.99f);
    EXPECT_GT(result->peak_ratio, 1.5f);
    // The capture is back in the engine for the next take.
    EXPECT_TRUE(loop.engine->capture_consumers.lock()->has_value());
    EXPECT_EQ(loop.engine->input_shared->capturing.load(), 0);
}

TEST(Latency, RefusesBeforeCapturingAndReportsWhatWentWrong) {
    {
        Loopback loop(480, 2, 2);
        // The input index counts from zero, so 2 is a third input on a device that has two. The
        // message counts from one.
        auto out_of_range = measure_round_trip_latency(*loop.engine, 2, loop.capture);
        ASSERT_FALSE(out_of_range);
        EXPECT_EQ(out_of_range.error(), "Simulated device has inputs 1–2.");
        EXPECT_EQ(loop.engine->input_shared->capturing.load(), 0);
    }
    {
        // Input 2 of 3 has no loopback: nothing comes back.
        Loopback loop(480, 3, 2);
        auto unheard = measure_round_trip_latency(*loop.engine, 2, loop.capture, {std::chrono::milliseconds(20),
                                                                                  std::chrono::milliseconds(600)});
        ASSERT_FALSE(unheard);
        // The capture lasts the listening time and more when a loaded machine oversleeps.
        const std::string prefix = "The test sweep didn't come back on that input (heard ";
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix.
        ASSERT_EQ(unheard.error().rfind(prefix, 0), 0u) << unheard.error();
        // The number follows the prefix directly, and stod stops at the " s" after it.
        const double heard = std::stod(unheard.error().substr(prefix.size()));
        EXPECT_GE(heard, 0.6) << unheard.error();
        EXPECT_LT(heard, 3.0) << unheard.error();
        EXPECT_NE(unheard.error().find(" s, peak -180 dBFS)."), std::string::npos) << unheard.error();
    }
    {
        Loopback loop(480);
        SpoolCapture other;
        // The other capture is already running on this engine, so the measurement must be refused.
        // Stopping it afterwards has to succeed, which shows the refused attempt did not take it
        // over.
        ASSERT_TRUE(other.start(*loop.engine, std::vector<std::uint16_t>{0}));
        auto busy = measure_round_trip_latency(*loop.engine, 0, loop.capture);
        ASSERT_FALSE(busy);
        EXPECT_EQ(busy.error(), "Already recording.");
        ASSERT_TRUE(other.stop(*loop.engine));
    }
}

TEST(Latency, AnEngineWithoutInputsOrWithoutPlayingRefuses) {
    // A fake card whose output never runs and which has no input.
    auto log = std::make_shared<testing::StreamLog>();
    auto card = std::make_shared<testing::FakeAudioDevice>(testing::FakeDeviceSpec{.name = std::string("Card")}, log);
    auto mic = std::make_shared<testing::FakeAudioDevice>(
        testing::FakeDeviceSpec{.name = std::string("Mic"),
                                .input_ranges = std::vector{ConfigRange{2, 8000, 96000, SampleFormat::f32}}},
        log);
    // Without the microphone the refusal names the card's missing inputs. With it the measurement
    // gets past that check and fails later, because the output never asks for the sweep.
    for (bool with_input : {false, true}) {
        auto host = std::make_shared<testing::FakeHost>(
            testing::FakeHostSpec{std::vector<DevicePtr>{card}, {}, card, with_input ? DevicePtr(mic) : nullptr});
        DeviceEnvironment environment;
        environment.hosts = testing::fake_hosts({{kDriverDefault, HostPtr(host)}});
        environment.output = testing::test_output_factory();
        auto engine = engine_start(nullptr, {}, device_thread_body(std::move(environment)));
        ASSERT_TRUE(engine) << engine.error();
        SpoolCapture capture;
        // Short times are enough here, since nothing will be played however long the test waits.
        auto result = measure_round_trip_latency(**engine, 0, capture, {std::chrono::milliseconds(1),
                                                                        std::chrono::milliseconds(20)});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), with_input ? "The test signal was not played (is audio running?)."
                                             : "Card has no inputs Tunvale can open.");
    }
}

}  // namespace
}  // namespace ortle::audio

/*
 * Takes recordings from start to finished file, first on a fake engine and on rings filled by
 * hand, then on a running simulated device. The early tests check that refusals, cancels and stops
 * hand the capture rings back and leave the expected files. The later ones play clicks at known
 * frames into the inputs and look for them in the finished takes, with soxi and python as
 * independent readers. Two of them record in a forked child, which can be killed or limited
 * without touching the test process.
 */
#include "dsp_oracles.hpp"
#include "fake_engine.hpp"
#include "ortle/audio/engine/device_thread.hpp"
#include "ortle/audio/record/take_recording.hpp"
#include "programs.hpp"
#include "spool_fixture.hpp"
#include "temp_folder.hpp"
#include "test_output.hpp"
#include "test_values.hpp"

#include <chrono>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ortle::audio {
namespace {

namespace fs = std::filesystem;
using base::testing::TempFolder;
using testing::read_text;
using namespace std::chrono_literals;

// Lists a folder's entries in sorted order, since directory iteration has no fixed one. The
// error_code overload turns a folder that does not exist into an empty list instead of an
// exception, so an empty result covers both cases.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& e : fs::directory_iterator(folder, error)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

testing::FakeEngine fake_with_inputs(std::uint16_t inputs, std::string name = "Desk") {
    testing::FakeDevice device;
    device.output_device_name = std::move(name);
    device.input_channels = inputs;
    return testing::FakeEngine(device);
}

TEST(TakeRecording, StartRefusalsLeaveTheEngineIdleAndMakeNoFiles) {
    struct Case {
        std::uint16_t inputs;
        std::vector<std::uint16_t> channels;
        std::string error;
    };
    // Channels count from 0 and the messages from 1, so channel 8 on a device of 8 inputs is
    // called input 9. Channel 64 is refused even though the device has 80 inputs. In {1, 8} the
    // good channel 1 does not help: one bad channel refuses the whole start.
    const Case cases[] = {
        {0, {0}, "Desk has no inputs to record from."},
        {8, {1, 8}, "Desk has no input 9."},
        {80, {64}, "Desk has no input 65."},
        {8, {9, 70}, "Desk has no input 10."},  // the first bad channel in the given order
        {8, {}, "Choose an input to record."},
    };
    for (const Case& c : cases) {
        TempFolder dir("take_recording");
        auto fake = fake_with_inputs(c.inputs);
        Engine& engine = *fake.engine;
        auto started = start_take_spool(engine, c.channels, dir.path / "rec");
        ASSERT_FALSE(started) << c.error;
        EXPECT_EQ(started.error(), c.error);
        EXPECT_FALSE(fs::exists(dir.path / "rec")) << c.error;
        EXPECT_EQ(engine.input_shared->capturing.load(), 0);
        EXPECT_TRUE(engine.capture_consumers.lock()->has_value());
        EXPECT_FALSE(engine_recording_active(engine));
    }
}

TEST(TakeRecording, ChannelsAreSortedWithoutRepeatsAndCancelRemovesTheSpool) {
    TempFolder dir("take_recording");
    auto fake = fake_with_inputs(8);
    Engine& engine = *fake.engine;
    ASSERT_TRUE(start_take_spool(engine, std::vector<std::uint16_t>{3, 1, 3}, dir.path));
    EXPECT_TRUE(engine_recording_active(engine));
    // Bit n stands for channel n: the request {3, 1, 3} sets bits 1 and 3, and the repeat adds
    // nothing. The json file lists the same two in rising order.
    EXPECT_EQ(engine.input_shared->armed_channels.load(), 0b1010u);
    EXPECT_EQ(engine.input_shared->capturing.load(), 1);
    // The consumers are taken out of the engine while a take runs, so an empty value here goes
    // with a running take; the cancel below has to put them back.
    EXPECT_FALSE(engine.capture_consumers.lock()->has_value());
    const auto spools = list_spools(dir.path);
    ASSERT_EQ(spools.size(), 1u);
    EXPECT_NE(read_text(spool_file(spools[0], "json")).find("\"channels\":[1,3]"), std::string::npos);

    // A second start refuses before it makes anything; the running take goes on.
    ASSERT_EQ(names_in(dir.path).size(), 4u);
    auto again = start_take_spool(engine, std::vector<std::uint16_t>{0}, dir.path);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "Already recording.");
    EXPECT_EQ(names_in(dir.path).size(), 4u);
    EXPECT_TRUE(engine_recording_active(engine));

    cancel_take_recording(engine);
    EXPECT_TRUE(names_in(dir.path).empty());
    EXPECT_EQ(engine.input_shared->capturing.load(), 0);
    EXPECT_TRUE(engine.capture_consumers.lock()->has_value());
    EXPECT_FALSE(engine_recording_active(engine));
    cancel_take_recording(engine);  // nothing records: nothing happens
}

// An engine dropped while a take records ends the spool thread with it; the spool stays behind
// for recovery, as after a crash.
TEST(TakeRecording, DroppingTheEngineWhileRecordingLeavesTheSpool) {
    TempFolder dir("take_recording");
    {
        auto fake = fake_with_inputs(2);
        ASSERT_TRUE(start_take_spool(*fake.engine, std::vector<std::uint16_t>{0}, dir.path));
    }
    const auto spools = list_spools(dir.path);
    ASSERT_EQ(spools.size(), 1u);
    EXPECT_EQ(names_in(dir.path).size(), 4u);
}

TEST(TakeRecording, StoppingWithoutATakeAndFinishingWithoutASpool) {
    TempFolder dir("take_recording");
    auto fake = fake_with_inputs(2);
    Engine& engine = *fake.engine;
    auto stopped = stop_capture(engine);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), "Not recording.");
    auto finished = finish_take_recording(engine, 0.0, dir.path);
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error(), "Not recording.");

    // With no folder the samples stay in memory, and there is no spool to build files from. The
    // finish is refused, yet it still ends the take: the rings are back afterwards.
    ASSERT_TRUE(start_take_spool(engine, std::vector<std::uint16_t>{0}, std::nullopt));
    finished = finish_take_recording(engine, 0.0, dir.path);
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error(), "That recording wasn't going to disk.");
    EXPECT_TRUE(engine.capture_consumers.lock()->has_value());
}

TEST(TakeRecording, AThreadThatCannotStartLeavesTheEngineAbleToRecord) {
    TempFolder dir("take_recording");
    auto fake = fake_with_inputs(2);
    Engine& engine = *fake.engine;
    // A stack of one byte is below the least size the thread library accepts, so creating the
    // thread fails with EINVAL (22). The checks after it ask that nothing of the start remains: no
    // armed channel, no capture, no file. The second start shows that the engine is still usable.
    auto refused = start_take_spool(engine, std::vector<std::uint16_t>{1}, dir.path, {.stack_bytes = 1});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Invalid argument (os error 22)");
    EXPECT_EQ(engine.input_shared->capturing.load(), 0);
    EXPECT_EQ(engine.input_shared->armed_channels.load(), 0u);
    EXPECT_TRUE(engine.capture_consumers.lock()->has_value());
    EXPECT_FALSE(engine_recording_active(engine));
    EXPECT_TRUE(names_in(dir.path).empty());

    ASSERT_TRUE(start_take_spool(engine, std::vector<std::uint16_t>{1}, dir.path));
    EXPECT_EQ(names_in(dir.path).size(), 4u);
    cancel_take_recording(engine);
}

TEST(TakeRecording, ASpoolThatCannotBeMadeGivesTheRingsBack) {
    TempFolder dir("take_recording");
    // A plain file where a parent folder is needed makes creating the spool folder fail with
    // ENOTDIR (20), whichever user runs the test; a missing permission would not stop root.
    std::ofstream(dir.path / "file") << "x";
    auto fake = fake_with_inputs(2);
    Engine& engine = *fake.engine;
    auto refused = start_take_spool(engine, std::vector<std::uint16_t>{0}, dir.path / "file" / "rec");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Could not create " + (dir.path / "file" / "rec").string() + ": Not a directory (os error 20)");
    EXPECT_TRUE(engine.capture_consumers.lock()->has_value());
    EXPECT_EQ(engine.input_shared->capturing.load(), 0);
    ASSERT_TRUE(start_take_spool(engine, std::vector<std::uint16_t>{0}, dir.path / "rec"));
    cancel_take_recording(engine);
}

TEST(TakeRecording, InputLevelsAreThePeaksSinceTheLastReading) {
    // No inputs, a few, and more than the 32 levels reported. Peaks are raised on all
    // kInputPeakChannels whatever the device has, so the count must come from the device. The
    // second reading is 0 because the first one took the peaks and reset them.
    for (std::uint16_t inputs : {0, 3, 40}) {
        auto fake = fake_with_inputs(inputs);
        Engine& engine = *fake.engine;
        for (std::size_t c = 0; c < kInputPeakChannels; ++c) engine.input_shared->input_peaks[c].raise(0.01f * (c + 1));
        const auto first = engine_input_levels(engine);
        ASSERT_EQ(first.size(), std::min<std::size_t>(inputs, 32)) << inputs;
        for (std::size_t c = 0; c < first.size(); ++c) EXPECT_FLOAT_EQ(first[c], 0.01f * (c + 1));
        const auto second = engine_input_levels(engine);
        for (float level : second) EXPECT_EQ(level, 0.0f);
    }
}

TEST(TakeRecording, CallbackHealth) {
    struct Case {
        std::uint8_t lost;
        std::uint64_t last;
        std::uint64_t now;
        CallbackHealth expected;
    };
    // The expected pair is a state and a number. The number is normally the age of the last
    // callback in ms, and the state turns to 2 above 1500: 10000 - 8499 = 1501 does, 1500 does
    // not. A last time of 0 stays at state 0 whatever the age. A lost device gives state 1 and its
    // code, here 3, ahead of the age of 1501.
    const Case cases[] = {
        {0, 0, 10000, {0, 10000}},  // no callback yet
        {0, 8499, 10000, {2, 1501}},
        {0, 8500, 10000, {0, 1500}},
        {0, 12000, 10000, {0, 0}},  // a clock that went back
        {3, 8499, 10000, {1, 3}},
    };
    for (const Case& c : cases) {
        DeviceStatus status;
        status.device_lost.store(c.lost);
        status.last_callback_ms.store(c.last);
        EXPECT_EQ(callback_health(status, c.now), c.expected) << c.last << " " << c.now;
    }
}

// Rings a test fills by hand, drained as the spool thread drains them.
struct HandRings {
    HandRings() {
        auto s = *SpscRing<float>::make(kCaptureRingCapacity);
        auto b = *SpscRing<BlockMark>::make(kMarkRingCapacity);
        auto c = *SpscRing<ClockMark>::make(kMarkRingCapacity);
        samples = std::move(s.producer);
        blocks = std::move(b.producer);
        clocks = std::move(c.producer);
        rings = CaptureConsumers{std::move(s.consumer), std::move(b.consumer), std::move(c.consumer)};
    }
    // One captured block of `frames` frames of one channel, values from `first`.
    void block(std::uint64_t first, std::uint64_t frames) {
        ASSERT_TRUE(blocks.push(BlockMark{first, 1000 * first}));
        // Values start at 1, so no captured sample is 0 and a zero in the file must be one the
        // drain put there. Frame i holds i + 1, which also gives away a sample in the wrong place.
        for (std::uint64_t i = 0; i < frames; ++i) ASSERT_TRUE(samples.push(static_cast<float>(first + i + 1)));
        ASSERT_TRUE(clocks.push(ClockMark{first, 1000 * first, 0.0}));
    }
    RingProducer<float> samples;
    RingProducer<BlockMark> blocks;
    RingProducer<ClockMark> clocks;
    CaptureConsumers rings;
};

// A failed write loses that drain's samples; the next drain that can write puts zeros in their
// place, so the file stays in step with its block marks.
TEST(TakeRecording, SamplesLostToTheDiskBecomeSilenceOfTheirLength) {
    TempFolder dir("take_recording");
    auto writer = create_spool_files(dir.path, std::vector<std::uint16_t>{0}, 48000);
    ASSERT_TRUE(writer);
    HandRings hand;
    SpoolDrain drain;
    int writes_before_failure = -1;  // -1: the disk never fails
    // Returns 0 to let a write through or an errno to fail it. Set to 1, the counter lets the
    // first call pass and drops to 0; the second call fails and leaves -1, and calls after that
    // pass again. Each setting of 0 or more thus gives one failure, and the capture by reference
    // lets the test set it between drains.
    drain.sample_write_fault = [&writes_before_failure] {
        if (writes_before_failure < 0) return 0;
        if (writes_before_failure-- > 0) return 0;
        return ENOSPC;
    };

    hand.block(0, 3000);  // 3000 samples: three pieces of at most 1024
    drain_spool(drain, hand.rings, &*writer);
    writes_before_failure = 1;  // the second piece of the next drain fails: 1024 written, 1976 lost
    hand.block(3000, 3000);
    drain_spool(drain, hand.rings, &*writer);
    writes_before_failure = 0;  // the zeros cannot be written either: this drain's samples are lost too
    hand.block(6000, 500);
    drain_spool(drain, hand.rings, &*writer);
    // Now the zeros go first: 1976 + 500 = 2476 of them, then the 100 samples. Without them these
    // samples would land 2476 frames early.
    hand.block(6500, 100);
    drain_spool(drain, hand.rings, &*writer);

    ASSERT_TRUE(drain.take.error);
    EXPECT_EQ(*drain.take.error, "Recording to disk failed (disk full?): No space left on device (os error 28)");
    EXPECT_EQ(drain.lost_samples, 0u);
    EXPECT_EQ(drain.take.block_marks.size(), 4u);
    EXPECT_EQ(drain.take.clock_marks.size(), 4u);
    EXPECT_TRUE(drain.take.samples.empty());  // kept in memory only without a spool
    // Copied out because the writer is moved from and destroyed in the next line, which closes the
    // files before they are read back.
    const SpoolEntry entry = writer->entry;
    { const SpoolWriter closed = std::move(*writer); }
    // Marks were written for all four blocks, including those whose samples were lost. The sample
    // count has to match them, zeros included: 3000 + 1024 + 1976 + 500 + 100 = 6600.
    EXPECT_EQ(read_blocks_sidecar(entry).size(), 4u);
    EXPECT_EQ(read_clock_sidecar(entry).size(), 4u);
    ASSERT_EQ(spool_frame_count(entry), 6600u);
    const std::vector<fs::path> files = {dir.path / "all.wav"};
    ASSERT_TRUE(write_take_from_spool(entry, 0, 6600, files));
    const auto samples = testing::take_samples(files[0], 48000);
    ASSERT_TRUE(samples);
    for (std::size_t i = 0; i < samples->size(); ++i) {
        const bool lost = (i >= 4024 && i < 6000) || (i >= 6000 && i < 6500);
        ASSERT_EQ((*samples)[i], lost ? 0.0f : static_cast<float>(i + 1)) << i;
    }
}

// Without a spool the drain keeps the samples in memory: the latency test records this way.
TEST(TakeRecording, ACaptureWithoutASpoolKeepsItsSamples) {
    HandRings hand;
    SpoolDrain drain;
    hand.block(0, 10);
    hand.block(10, 5);
    drain_spool(drain, hand.rings, nullptr);
    EXPECT_EQ(drain.take.samples.size(), 15u);
    EXPECT_EQ(drain.take.samples.back(), 15.0f);
    EXPECT_EQ(drain.take.block_marks, (std::vector<BlockMark>{{0, 0}, {10, 10000}}));
    EXPECT_FALSE(drain.take.error);
}

// ---------------------------------------------------------------------------------------------
// Recording on the simulated device. The test input holds clicks at known times from the song's
// start; the device plays it into every input, delayed by its loopback, while the test output
// plays a looping song.

using testing::kRate;
constexpr std::uint64_t kRecordBlock = 256;
constexpr std::uint64_t kDelay = 480;             // the device's round trip, in frames
constexpr std::uint64_t kSongStart = 256 * 80;    // output frame where the song begins
constexpr std::uint64_t kLoop = 24000;            // the loop: 0.5 s
constexpr double kLoopbackLatency = static_cast<double>(kDelay) / kRate + 1e-6;  // plus the input's 1 µs

// Clicks at 1000, 3900, 6800 and so on. The step of 2900 does not divide the loop of 24000, so the
// second pass holds a different pattern: its first click is 24200, or 200 frames into the pass. A
// take cut from the wrong pass would therefore not match.
std::vector<std::uint64_t> click_offsets(std::uint64_t length) {
    std::vector<std::uint64_t> clicks;
    for (std::uint64_t c = 1000; c < length; c += 2900) clicks.push_back(c);
    return clicks;
}

// Builds a running engine whose input is a row of clicks at 1.0 over a constant level. The
// constructor throws when the engine does not start. The log is shared with the test output, which
// counts there the rendered frames that wait_for_output watches.
struct TakeRig {
    explicit TakeRig(std::uint16_t inputs = 2, std::uint32_t rate = kRate, float level = 0.0f,
                     std::optional<std::uint64_t> loop = kLoop, std::uint64_t input_length = 4 * kLoop) {
        auto input = std::make_shared<std::vector<float>>(input_length, level);
        for (std::uint64_t c : click_offsets(input_length)) (*input)[c] = 1.0f;
        SimulatedDevice device;
        device.block_frames = kRecordBlock;
        device.loopback_delay = kDelay;
        device.sample_rate = rate;
        device.input_channels = inputs;
        device.loopback_channels = 0;
        device.test_input = std::move(input);
        device.aligned = true;
        DeviceEnvironment environment;
        environment.simulated = std::move(device);
        testing::TestOutputOptions options;
        options.song_start_frame = kSongStart;
        options.loop_frames = loop;
        environment.output = testing::test_output_factory(options, log);
        auto started = engine_start(nullptr, {}, device_thread_body(std::move(environment)));
        if (!started) throw std::runtime_error(started.error());
        engine = std::move(*started);
    }
    // Waits until the output has rendered `frames` frames (at most 20 s).
    void wait_for_output(std::uint64_t frames) const {
        // The count includes the frames before the song, which is why callers add kSongStart. On
        // reaching the deadline the method simply returns, and the checks that follow show what is
        // missing.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (log->frames_rendered.load() < frames && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(2ms);
        }
    }
    std::shared_ptr<testing::TestOutputLog> log = std::make_shared<testing::TestOutputLog>();
    std::unique_ptr<Engine> engine;
};

// What soxi says of a take file, and where python finds its clicks and its runs of exact zeros.
struct WavReport {
    std::string channels, rate, bits, encoding, samples;
    std::vector<std::int64_t> clicks;
    std::vector<std::pair<std::int64_t, std::int64_t>> zero_runs;  // (start, length)
};

// Gives nothing when a tool is missing or the python script fails; a failing soxi call leaves a
// question mark in its field instead, which then fails the comparison. The script is written to
// scratch anew on each call.
std::optional<WavReport> inspect(const fs::path& wav, const fs::path& scratch) {
    const auto soxi = base::testing::find_program("soxi");
    const auto& python = testing::python_with_scipy();
    if (!soxi || !python) return std::nullopt;
    WavReport r;
    auto ask = [&](const char* flag) {
        auto out = base::testing::program_output(*soxi, {flag, wav});
        std::string text = out ? *out : "?";
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    };
    r.channels = ask("-c");
    r.rate = ask("-r");
    r.bits = ask("-b");
    r.encoding = ask("-e");
    r.samples = ask("-s");
    const fs::path script = scratch / "take_report.py";
    // Prints two lines. Clicks are the samples more than 0.5 above the median, so a constant level
    // of 0.25 under them does not matter. For the zeros, a 0/1 mask is padded with 0 and
    // differenced, so a run that touches an end of the take still has both its bounds: 5 0 0 7
    // changes at 1 and 3, printed as 1:2.
    std::ofstream(script) << R"(import sys
import numpy as np
from scipy.io import wavfile
rate, x = wavfile.read(sys.argv[1])
clicks = np.flatnonzero(x > np.median(x) + 0.5)
print(' '.join(str(int(c)) for c in clicks))
z = np.concatenate(([0], (x == 0).astype(np.int8), [0]))
d = np.flatnonzero(np.diff(z))
print(' '.join('%d:%d' % (a, b - a) for a, b in zip(d[::2], d[1::2])))
)";
    auto out = base::testing::program_output(*python, {script, wav});
    if (!out) return std::nullopt;
    std::istringstream lines(*out);
    std::string line;
    std::getline(lines, line);
    std::istringstream clicks(line);
    for (std::int64_t c; clicks >> c;) r.clicks.push_back(c);
    std::getline(lines, line);
    std::istringstream runs(line);
    for (std::string run; runs >> run;) {
        const auto colon = run.find(':');
        r.zero_runs.emplace_back(std::stoll(run.substr(0, colon)), std::stoll(run.substr(colon + 1)));
    }
    return r;
}

// Every click of the test input that falls in the take, at (song time − position) × rate, and
// nothing else; `shift` is how many frames late the input reached the song (the loopback delay
// when it was not compensated).
void expect_clicks(const RecordedTake& take, std::size_t pass, const WavReport& report, std::uint64_t input_length,
                   std::int64_t shift, std::uint64_t loop, const std::vector<std::pair<std::int64_t, std::int64_t>>&
                                                                          silent = {}) {
    std::vector<std::int64_t> expected;
    for (std::uint64_t c : click_offsets(input_length)) {
        // Brings a click's song time into the take's own frames. In the second pass at position 0,
        // click 24200 is expected at 24200 - 24000 = 200; with a shift of 480, click 1000 of the
        // first pass is expected at 1480. The arithmetic is signed because clicks of earlier
        // passes come out negative.
        const std::int64_t at = static_cast<std::int64_t>(c) + shift - static_cast<std::int64_t>(pass * loop) -
                                std::llround(take.position * take.sample_rate);
        bool hidden = false;
        // One frame of margin on each side, because the match below allows a click to be off by
        // one and it might lie just inside the silence.
        for (const auto& [start, length] : silent) hidden = hidden || (at >= start - 1 && at <= start + length);
        if (at >= 1 && at + 1 < static_cast<std::int64_t>(take.frames) && !hidden) expected.push_back(at);
    }
    ASSERT_EQ(report.clicks.size(), expected.size()) << "pass " << pass + 1;
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(report.clicks[i], expected[i], 1) << "pass " << pass + 1;
}

void expect_mono_float(const RecordedTake& take, const WavReport& report) {
    EXPECT_EQ(report.channels, "1");
    EXPECT_EQ(report.rate, std::to_string(take.sample_rate));
    EXPECT_EQ(report.bits, "32");
    EXPECT_EQ(report.encoding, "Floating Point PCM");
    EXPECT_EQ(report.samples, std::to_string(take.frames));
}

TEST(TakeRecording, ALoopPlayedTwiceOnTheSimulatedDeviceGivesAlignedTakes) {
    if (!base::testing::find_program("soxi") || !testing::python_with_scipy()) {
        GTEST_SKIP() << "soxi or python3 with scipy is not installed";
    }
    TempFolder dir("take_recording");
    TakeRig rig;
    // The dropout counter wraps during the take: 0xFFFFFFFE → 3 is five dropouts.
    rig.engine->device_status->input_dropouts.store(0xFFFFFFFEu);
    ASSERT_TRUE(start_take_spool(*rig.engine, std::vector<std::uint16_t>{1, 0}, dir.path / "rec"));
    rig.engine->device_status->input_dropouts.store(3);
    // One whole pass and three quarters of the next, counted from the song's start with the
    // loopback delay added, since the input hears the song that much later. Stopping here leaves a
    // full take and a partial one, whose length depends on when the stop fell.
    rig.wait_for_output(kSongStart + kDelay + kLoop + kLoop * 3 / 4);
    auto finished = finish_take_recording(*rig.engine, kLoopbackLatency, dir.path / "rec" / "incoming");
    ASSERT_TRUE(finished) << finished.error();
    EXPECT_FALSE(finished->warning);
    EXPECT_TRUE(list_spools(dir.path / "rec").empty());  // the spool is gone once its takes exist
    ASSERT_EQ(finished->takes.size(), 2u);
    for (std::size_t pass = 0; pass < 2; ++pass) {
        const RecordedTake& take = finished->takes[pass];
        EXPECT_EQ(take.channels, (std::vector<std::uint16_t>{0, 1}));
        EXPECT_EQ(take.latency, kLoopbackLatency);
        EXPECT_EQ(take.dropouts, 5u);
        EXPECT_NEAR(take.position, 0.0, 1.5 / kRate);
        if (pass == 0) {
            EXPECT_NEAR(static_cast<double>(take.frames), kLoop, 1.0);
        }
        for (const fs::path& file : take.files) {
            const auto report = inspect(file, dir.path);
            ASSERT_TRUE(report) << file;
            expect_mono_float(take, *report);
            expect_clicks(take, pass, *report, 4 * kLoop, 0, kLoop);
        }
    }
    // File names count passes and inputs from 1: index 1 of each is pass 2, input 2.
    EXPECT_NE(finished->takes[1].files[1].filename().string().find(" pass 2 input 2.wav"), std::string::npos);
}

// A recording process killed in the middle leaves its spool; recovery builds its takes with
// latency 0, so the clicks arrive the loopback's delay into the song.
TEST(TakeRecording, ASpoolLeftByAKilledRecordingIsRecovered) {
    if (!base::testing::find_program("soxi") || !testing::python_with_scipy()) {
        GTEST_SKIP() << "soxi or python3 with scipy is not installed";
    }
    TempFolder dir("take_recording");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // Forks before any engine exists, because fork copies just the calling thread; the child makes
    // its own engine with its own threads.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        TakeRig rig;
        if (!start_take_spool(*rig.engine, std::vector<std::uint16_t>{0}, dir.path / "rec")) ::_exit(2);
        rig.wait_for_output(kSongStart + kDelay + kLoop + kLoop * 3 / 4);
        std::this_thread::sleep_for(50ms);  // at least two drains since
        const char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        // The child waits here to be killed, still recording. It must not return, or it would run
        // the rest of the test and delete the folder the parent reads.
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    // With the parent's copy of the write end closed, this read returns 0 if the child exits
    // early, instead of blocking for good. The result is checked after the kill and the wait, so
    // the child is gone whatever the outcome.
    const ssize_t got = ::read(ready[0], &byte, 1);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ASSERT_EQ(got, 1) << "the recording child did not get going";

    const auto spools = list_spools(dir.path / "rec");
    ASSERT_EQ(spools.size(), 1u);
    const SpoolEntry& entry = spools[0];
    EXPECT_EQ(entry.channels, std::vector<std::uint16_t>{0});
    auto takes = finish_take(entry, read_blocks_sidecar(entry), read_clock_sidecar(entry), 0.0,
                             dir.path / "Recovered takes");
    ASSERT_TRUE(takes) << takes.error();
    ASSERT_EQ(takes->size(), 2u);
    for (std::size_t pass = 0; pass < 2; ++pass) {
        const RecordedTake& take = (*takes)[pass];
        EXPECT_EQ(take.latency, 0.0);
        const auto report = inspect(take.files[0], dir.path);
        ASSERT_TRUE(report);
        expect_mono_float(take, *report);
        expect_clicks(take, pass, *report, 4 * kLoop, static_cast<std::int64_t>(kDelay), kLoop);
    }
}

// The file-size limit stands in for a full disk: writes fail for a while, then the limit goes
// and the disk takes writes again. The takes come back with the sentence of the failure and
// silence exactly where samples were lost; the clicks after the silence keep their places.
TEST(TakeRecording, ADiskThatFillsForAWhileLeavesSilenceAndAWarning) {
    if (!base::testing::find_program("soxi") || !testing::python_with_scipy()) {
        GTEST_SKIP() << "soxi or python3 with scipy is not installed";
    }
    TempFolder dir("take_recording");
    constexpr std::uint32_t kFastRate = 96000;
    constexpr std::uint16_t kInputs = 4;
    // Longer than the take can last even on a slow machine, so the input never runs out in it.
    constexpr std::uint64_t kInputLength = 30 * kFastRate;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // SIGXFSZ is ignored above because its default action would end the child at the limit;
        // ignored, a write past it fails with EFBIG (27), the error named in the warning.
        struct rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t unlimited = limit.rlim_cur;
        TakeRig rig(kInputs, kFastRate, 0.25f, std::nullopt, kInputLength);
        std::ofstream report(dir.path / "child.txt");
        // 256 KiB is 65536 floats, or 16384 frames of four channels: about 0.17 s at 96 kHz. Just
        // the soft limit is changed, which a process may raise again up to the hard one, so the
        // old value can be put back later.
        limit.rlim_cur = 256 * 1024;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        if (!start_take_spool(*rig.engine, std::vector<std::uint16_t>{0, 1, 2, 3}, dir.path / "rec")) ::_exit(2);
        // The 1 MiB buffer takes about 0.7 s of these samples once the file stops growing.
        std::this_thread::sleep_for(2000ms);
        limit.rlim_cur = unlimited;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::this_thread::sleep_for(1000ms);
        auto finished = finish_take_recording(*rig.engine, static_cast<double>(kDelay) / kFastRate + 1e-6,
                                              dir.path / "rec" / "incoming");
        if (!finished) {
            report << "error\n" << finished.error() << "\n";
        } else {
            report << (finished->warning ? *finished->warning : "none") << "\n";
            for (const RecordedTake& t : finished->takes) {
                report << t.files[2].string() << "\n" << t.frames << "\n" << t.position << "\n";
            }
        }
        // _exit runs no destructors and flushes no streams, so the report has to be closed by hand
        // for the parent to see it.
        report.close();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::vector<std::string> lines;
    std::istringstream text(read_text(dir.path / "child.txt"));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    // Warning, file, frames and position make four lines. With no loop there is a single pass and
    // so one take; a failed finish would give two lines.
    ASSERT_EQ(lines.size(), 4u) << "a warning and one take";
    EXPECT_EQ(lines[0], "Recording to disk failed (disk full?): File too large (os error 27)");
    const fs::path file = lines[1];
    RecordedTake take;
    take.frames = std::stoull(lines[2]);
    take.position = std::stod(lines[3]);
    take.sample_rate = kFastRate;
    const auto report = inspect(file, dir.path);
    ASSERT_TRUE(report);
    expect_mono_float(take, *report);
    // One run of silence inside the take (the test input never rests at 0 while the song plays).
    ASSERT_EQ(report->zero_runs.size(), 1u);
    const auto [start, length] = report->zero_runs[0];
    EXPECT_GT(start, 0);
    EXPECT_GT(length, 0);
    EXPECT_LT(start + length, static_cast<std::int64_t>(take.frames));
    // Pass 0 multiplies the loop by 0, so its huge value plays no part. Clicks inside the silent
    // run are not expected; those after it must sit at their own frames, which fails if the
    // silence is more than a frame too short or too long.
    expect_clicks(take, 0, *report, kInputLength, 0, std::uint64_t{1} << 40, report->zero_runs);
}

}  // namespace
}  // namespace ortle::audio

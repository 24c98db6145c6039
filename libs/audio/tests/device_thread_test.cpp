/*
 * Starts engines on fake devices and checks what reaches the caller: error texts, the order in
 * which streams open and close, status counters, latencies and captured samples. DeviceRig puts a
 * fake card and microphone behind a fake host, and its tests push blocks and errors straight into
 * the streams those devices hold. Simulated runs the same device thread body with a simulated
 * device, whose blocks fall due only as the test moves a fake clock. There the order matters: arm
 * the take, run to a frame, then drain the capture queues. Samples are matched to output frames
 * through the first block mark, because the device may run block 0 before the take is armed.
 */
#include "ortle/audio/engine/device_thread.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "alloc_counter.hpp"
#include "fake_clock.hpp"
#include "fake_host.hpp"
#include "test_output.hpp"

namespace ortle::audio {
namespace {

using testing::FakeAudioDevice;
using testing::FakeDeviceSpec;
using testing::FakeHost;
using testing::FakeHostSpec;
using testing::FakeStream;

// The range includes both 44100 and 48000 Hz, so a set-up asking for either can open the card,
// while 22050 Hz falls below it and gives the "can't run at" error.
const ConfigRange kStereoF32{2, 44100, 48000, SampleFormat::f32, std::nullopt};

// A card for output, a microphone as the default input, and a log of their streams.
struct DeviceRig {
    // The default microphone is mono i16 from 8000 to 96000 Hz, a range that contains the card's
    // whole range, so the input can follow whichever rate the output takes there. Tests replace
    // one spec to make one thing fail.
    explicit DeviceRig(FakeDeviceSpec card_spec = {.name = std::string("Card"),
                                                   .output_ranges = std::vector{kStereoF32}},
                       FakeDeviceSpec mic_spec = {.name = std::string("Mic"),
                                                  .input_ranges = std::vector{ConfigRange{
                                                      1, 8000, 96000, SampleFormat::i16}}},
                       bool with_mic = true) {
        card = std::make_shared<FakeAudioDevice>(std::move(card_spec), log);
        mic = std::make_shared<FakeAudioDevice>(std::move(mic_spec), log);
        // Without with_mic the microphone stays in the host's input list and only the default
        // input is null, so that case is about a missing default and not about an empty list.
        host = std::make_shared<FakeHost>(FakeHostSpec{std::vector<DevicePtr>{card}, std::vector<DevicePtr>{mic},
                                                       card, with_mic ? DevicePtr(mic) : nullptr});
    }

    // The default driver and JACK share one host, so a difference between them comes from the
    // driver number alone. ASIO's entry is an error instead of a host. The host is read here, so a
    // test may replace it up to this call.
    base::Result<std::unique_ptr<Engine>> start(DeviceSetup setup = {}, testing::TestOutputOptions options = {}) {
        DeviceEnvironment environment;
        environment.hosts = testing::fake_hosts({{kDriverDefault, HostPtr(host)},
                                                 {kDriverAsio, base::fail(kAsioRefused)},
                                                 {kDriverJack, HostPtr(host)}});
        environment.output = testing::test_output_factory(std::move(options), output_log);
        return engine_start(nullptr, std::move(setup), device_thread_body(std::move(environment)));
    }

    // Both devices write to this one log, which is what lets a test compare the order of output
    // and input calls.
    std::shared_ptr<testing::StreamLog> log = std::make_shared<testing::StreamLog>();
    std::shared_ptr<testing::TestOutputLog> output_log = std::make_shared<testing::TestOutputLog>();
    std::shared_ptr<FakeAudioDevice> card;
    std::shared_ptr<FakeAudioDevice> mic;
    std::shared_ptr<FakeHost> host;
};

// A failure on the output side fails the whole start: the caller gets a message and no engine.
TEST(DeviceThread, OutputFailuresAreTheEnginesError) {
    struct Case {
        const char* what;
        DeviceSetup setup;
        FakeDeviceSpec card;
        testing::TestOutputOptions options;
        std::string expected;
    };
    // With a sample rate in the set-up the device's ranges are read, and without one its default
    // configuration, so the two unreadable cases fail in different places. Errors from the device
    // gain a prefix ("busy" becomes "Audio output: busy"), while the renderer's own text passes
    // through unchanged.
    const std::vector<Case> cases = {
        {"ASIO", {.driver = kDriverAsio}, {.name = std::string("Card")}, {}, "ASIO: This system has no ASIO drivers."},
        {"named device absent", {.device_name = std::string("Other")}, {.name = std::string("Card")}, {},
         "Audio device \"Other\" was not found."},
        {"configurations unreadable at a rate", {.sample_rate = 48000},
         {.name = std::string("Card"), .output_ranges = base::fail("busy")}, {}, "Audio output: busy"},
        {"no configuration at the rate", {.sample_rate = 22050},
         {.name = std::string("Card"), .output_ranges = std::vector{kStereoF32}}, {}, "Card can't run at 22050 Hz."},
        {"default configuration unreadable", {}, {.name = std::string("Card"), .default_output = base::fail("asleep")},
         {}, "Audio output: asleep"},
        {"renderer refused", {}, {.name = std::string("Card")}, {.refuse = std::string("No SoundFont renderer.")},
         "No SoundFont renderer."},
        {"8-bit default", {}, {.name = std::string("Card"), .default_output = StreamConfig{2, 48000, SampleFormat::u8}},
         {}, "Unsupported output sample format u8"},
        {"stream refused", {}, {.name = std::string("Card"), .refuse_build = std::string("device busy")}, {},
         "Could not open audio output: device busy"},
        {"stream would not start", {}, {.name = std::string("Card"), .refuse_start = std::string("no clock")}, {},
         "Could not start audio: no clock"},
    };
    for (const Case& c : cases) {
        DeviceRig rig(c.card);
        auto engine = rig.start(c.setup, c.options);
        ASSERT_FALSE(engine) << c.what;
        EXPECT_EQ(engine.error(), c.expected) << c.what;
        // In the last case the stream had already been built when its start was refused, so a null
        // stream here also shows that a half-opened output is closed again.
        EXPECT_EQ(rig.card->output_stream(), nullptr) << c.what;  // nothing left open
    }

    DeviceRig no_default;
    // Nothing is asked for by name here, and the host has neither devices nor a default output.
    no_default.host = std::make_shared<FakeHost>(FakeHostSpec{std::vector<DevicePtr>{}, {}, nullptr, nullptr});
    auto none = no_default.start();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "No audio output device found.");

    DeviceRig unlisted;
    // The default output is present, but asking for a device by name needs the list, so the list's
    // error comes back as it is even though "Card" is the default.
    unlisted.host = std::make_shared<FakeHost>(FakeHostSpec{base::fail("cards unreadable"), {}, unlisted.card, nullptr});
    auto failed = unlisted.start({.device_name = std::string("Card")});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "cards unreadable");
}

// A failure on the input side does not stop the start: the output keeps running, the reason goes
// to input_note, and the other input fields must read as if there were no input.
TEST(DeviceThread, InputFailuresLeaveAnOutputOnlyEngineWithANote) {
    struct Case {
        const char* what;
        FakeDeviceSpec mic;
        bool with_mic;
        std::string note;
    };
    // The rate case uses a microphone that stops at 16000 Hz, below the 44100 Hz where the card's
    // range begins. The last two use the card's own range, so rate and format fit and the failure
    // can come only from building or starting the stream.
    const std::vector<Case> cases = {
        {"no input device", {.name = std::string("Mic")}, false, "no input device"},
        {"configurations unreadable", {.name = std::string("Mic"), .input_ranges = base::fail("mic busy")}, true,
         "mic busy"},
        {"nothing at the output rate",
         {.name = std::string("Mic"), .input_ranges = std::vector{ConfigRange{1, 8000, 16000, SampleFormat::f32}}}, true,
         "no input at this sample rate"},
        {"three-byte samples",
         {.name = std::string("Mic"), .input_ranges = std::vector{ConfigRange{1, 8000, 96000, SampleFormat::i24_packed}}},
         true, "Unsupported input sample format i24 in 3 bytes"},
        {"stream refused",
         {.name = std::string("Mic"), .input_ranges = std::vector{kStereoF32}, .refuse_build = std::string("taken")},
         true, "Could not open audio input: taken"},
        {"stream would not start",
         {.name = std::string("Mic"), .input_ranges = std::vector{kStereoF32}, .refuse_start = std::string("muted")},
         true, "Could not start audio input: muted"},
    };
    for (const Case& c : cases) {
        DeviceRig rig({.name = std::string("Card"), .output_ranges = std::vector{kStereoF32}}, c.mic,
                      c.with_mic);
        auto engine = rig.start();
        ASSERT_TRUE(engine) << c.what << ": " << engine.error();
        const Engine& e = **engine;
        EXPECT_EQ(e.output_device_name, "Card");
        EXPECT_EQ(e.input_channel_count, 0) << c.what;
        EXPECT_EQ(e.input_note, c.note) << c.what;
        EXPECT_TRUE(e.input_channel_names.empty()) << c.what;
        EXPECT_EQ(e.input_device_name, std::nullopt) << c.what;
        // The count in the shared atomic has to agree with the engine's own field, or code reading
        // the shared state would expect channels that have no stream behind them.
        EXPECT_EQ(e.input_shared->input_channels.load(), 0) << c.what;
    }
}

TEST(DeviceThread, OpensOutputThenInputAndClosesInputFirst) {
    DeviceRig rig;
    {
        // The engine is destroyed at the end of this inner block while the rig lives on, so the
        // log holds the two close lines by the time it is read.
        auto engine = rig.start({.sample_rate = 44100});
        ASSERT_TRUE(engine) << engine.error();
        const Engine& e = **engine;
        EXPECT_EQ(e.sample_rate, 44100u);
        EXPECT_EQ(e.input_channel_count, 1);
        EXPECT_EQ(e.input_note, std::nullopt);
        EXPECT_EQ(e.input_device_name, std::optional<std::string>("Mic"));
        EXPECT_TRUE(e.input_channel_names.empty());
        EXPECT_EQ(e.input_shared->input_channels.load(), 1);
        ASSERT_TRUE(rig.output_log->format);
        EXPECT_EQ(rig.output_log->format->channels, 2);
        EXPECT_EQ(rig.output_log->format->sample_rate, 44100u);
        // The microphone opens at the output's 44100 Hz with its own single i16 channel. The two
        // streams share a rate but not a channel count or sample format.
        EXPECT_EQ(rig.mic->input_stream()->config(), (StreamConfig{1, 44100, SampleFormat::i16, std::nullopt}));
    }
    // The input depends on the output's rate, so it opens second. It also closes first, so at no
    // time is an input open without its output.
    const std::vector<std::string> expected = {"build output Card", "start output Card", "build input Mic",
                                               "start input Mic",   "close input Mic",   "close output Card"};
    EXPECT_EQ(rig.log->lines(), expected);
}

// The rig's microphone is still the host's default input here, but a card that has inputs of its
// own is preferred to it.
TEST(DeviceThread, ADeviceWithInputsServesItsOwnInputAndNamesItsChannelsOnJack) {
    for (std::uint8_t driver : {kDriverDefault, kDriverJack}) {
        DeviceRig rig({.name = std::string("JACK (test)"),
                       .output_ranges = std::vector{kStereoF32},
                       .input_ranges = std::vector{ConfigRange{4, 48000, 48000, SampleFormat::f32}},
                       .input_channel_names = {"", " Bass DI ", "", ""}});
        auto engine = rig.start({.buffer_frames = 128, .driver = driver});
        ASSERT_TRUE(engine) << engine.error();
        EXPECT_EQ((*engine)->input_channel_count, 4);
        EXPECT_EQ((*engine)->input_device_name, std::optional<std::string>("JACK (test)"));
        // Names are trimmed, and empty ones keep their place, so an index in the list stays the
        // channel number: " Bass DI " is channel 1 and comes out as "Bass DI" at index 1. With the
        // default driver the list is empty although the device supplies names.
        const std::vector<std::string> names =
            driver == kDriverJack ? std::vector<std::string>{"", "Bass DI", "", ""} : std::vector<std::string>{};
        EXPECT_EQ((*engine)->input_channel_names, names);
        // Only JACK takes the set-up's block size, and only for the output.
        EXPECT_EQ(rig.card->output_stream()->config().buffer_frames,
                  driver == kDriverJack ? std::optional<std::uint32_t>(128) : std::nullopt);
        EXPECT_EQ(rig.card->input_stream()->config().buffer_frames, std::nullopt);
        // The output's build and start are the first two log lines, so the third shows which
        // device was opened for input.
        EXPECT_EQ(rig.log->lines()[2], "build input JACK (test)");
    }
}

TEST(DeviceThread, StreamErrorsCountDropoutsAndMarkTheDeviceLost) {
    DeviceRig rig;
    auto engine = rig.start();
    ASSERT_TRUE(engine) << engine.error();
    // The status belongs to the engine and the streams to the devices, so these references hold
    // only while the engine is alive and its streams are open.
    DeviceStatus& status = *(*engine)->device_status;
    FakeStream& output = *rig.card->output_stream();
    FakeStream& input = *rig.mic->input_stream();

    ::testing::internal::CaptureStderr();
    // The count goes up on each dropout, but a line is printed only for the first and for
    // multiples of 100. These 200 reports therefore print three lines, at 1, 100 and 200, and a
    // bad run does not flood stderr.
    for (int i = 0; i < 200; ++i) output.report({StreamErrorKind::xrun, "underrun"});
    input.report({StreamErrorKind::xrun, "overrun"});
    input.report({StreamErrorKind::other, "odd"});
    // Neither dropouts nor an error of kind "other" mark the device as lost. Only the device_lost
    // report below does.
    EXPECT_EQ(status.device_lost.load(), 0);
    output.report({StreamErrorKind::device_lost, "unplugged"});
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed,
              "audio output dropout (1 so far): underrun\n"
              "audio output dropout (100 so far): underrun\n"
              "audio output dropout (200 so far): underrun\n"
              "audio input dropout (1 so far): overrun\n"
              "audio input error: odd\n"
              "audio output lost: unplugged\n");
    EXPECT_EQ(status.output_dropouts.load(), 200u);
    EXPECT_EQ(status.input_dropouts.load(), 1u);
    EXPECT_EQ(status.device_lost.load(), 1);
}

// The latency is the latest playback instant seen so far less the current callback's instant, cut
// to whole microseconds and held between 0 and the largest 32-bit value.
TEST(DeviceThread, TheOutputLatencyFollowsAMonotonicPlaybackInstant) {
    DeviceRig rig;
    auto engine = rig.start();
    ASSERT_TRUE(engine) << engine.error();
    DeviceStatus& status = *(*engine)->device_status;
    FakeStream& output = *rig.card->output_stream();
    struct Step {
        std::uint64_t callback_ns;
        std::uint64_t playback_ns;
        std::uint32_t latency_us;
    };
    // The steps must run in this order because each one starts from the playback instant kept
    // before it. In the second, 3 ms is earlier than the kept 6 ms, so the result is 6 - 2 = 4 ms.
    // In the last, the difference is 19,999,980,000 microseconds, which does not fit in 32 bits
    // and is capped.
    const Step steps[] = {
        {1'000'000, 6'000'000, 5000},
        {2'000'000, 3'000'000, 4000},  // an earlier playback instant is not used: 6 ms stays
        {9'000'000, 8'000'000, 0},     // the playback instant before the callback: 0
        {10'000'000, 10'000'999, 0},   // whole microseconds
        {20'000'000, 20'000'000'000'000, 4294967295u},
    };
    for (const Step& step : steps) {
        output.run_block({step.callback_ns, step.playback_ns});
        EXPECT_EQ(status.output_latency_us.load(), step.latency_us) << step.callback_ns;
    }
    EXPECT_EQ(status.block_frames.load(), 64u);
    EXPECT_EQ(status.output_channels.load(), 2u);
}

// Unlike the output's figure, this one keeps nothing between blocks: a capture instant earlier
// than the previous one is used as it stands.
TEST(DeviceThread, TheCaptureLatencyIsEachInputBlocksCallbackLessItsCaptureInstant) {
    DeviceRig rig;
    auto engine = rig.start();
    ASSERT_TRUE(engine) << engine.error();
    DeviceStatus& status = *(*engine)->device_status;
    EXPECT_EQ(status.input_latency_us.load(), 0u);  // no input block yet
    FakeStream& input = *rig.mic->input_stream();
    struct Step {
        std::uint64_t callback_ns;
        std::uint64_t capture_ns;
        std::uint32_t latency_us;
    };
    // In the first step 10,000,000 - 4,666,667 = 5,333,333 ns, which is cut to 5333 microseconds.
    // In the last the result would be 4,999,999,999 microseconds, above the 32-bit limit, so it is
    // capped.
    const Step steps[] = {
        {10'000'000, 4'666'667, 5333},  // 256 frames at 48 kHz, in whole microseconds
        {20'000'000, 17'000'000, 3000},  // each block's own figure: a smaller one replaces it
        {30'000'000, 30'000'000, 0},
        {40'000'000, 40'000'500, 0},     // a capture instant after the callback: 0
        {5'000'000'000'000, 1, 4294967295u},
    };
    for (const Step& step : steps) {
        input.run_block({step.callback_ns, step.capture_ns});
        EXPECT_EQ(status.input_latency_us.load(), step.latency_us) << step.callback_ns;
    }
    EXPECT_EQ(status.output_latency_us.load(), 0u);  // the output's own figure is left alone
}

// An allocation can block for an unbounded time, which a real-time audio callback can't afford.
// The tone and the armed take make both callbacks do real work while the heap is watched.
TEST(DeviceThread, StreamCallbacksAllocateNothingPerBlock) {
    DeviceRig rig;
    auto engine = rig.start({}, {.tone_hz = 440.0});
    ASSERT_TRUE(engine) << engine.error();
    (*engine)->input_shared->armed_channels.store(1);
    (*engine)->input_shared->capturing.store(1);
    FakeStream& output = *rig.card->output_stream();
    FakeStream& input = *rig.mic->input_stream();
    // The buffers belong to the test and are made before counting starts: 64 stereo frames of
    // float for the card and 64 mono i16 samples for the microphone.
    std::vector<float> out(64 * 2);
    std::vector<std::int16_t> in(64, 1000);
    output.run_raw(out.data(), out.size(), {1, 2});  // the first block raises the thread's priority
    input.run_raw(in.data(), in.size(), {1, 1});
    // Counting starts after one block on each stream, so work done once on a first block is left
    // out and the 98 rounds below must allocate nothing.
    base::testing::AllocationCounter counter;
    for (std::uint64_t i = 2; i < 100; ++i) {
        output.run_raw(out.data(), out.size(), {i * 1000, i * 1000 + 10});
        input.run_raw(in.data(), in.size(), {i * 1000, i * 1000});
    }
    EXPECT_EQ(counter.allocations(), 0u);
}

// ----- the simulated device -----

struct Simulated {
    // Start-up problems are thrown because gtest's ASSERT macros return from the function and
    // can't be used in a constructor.
    explicit Simulated(SimulatedDevice setting, testing::TestOutputOptions options = {}) {
        DeviceEnvironment environment;
        environment.simulated = setting;
        // This repeats the device's own lower limit of 16 frames. run_until() counts blocks with
        // it, so the two must agree or it would wait for a wrong total.
        block = std::max<std::uint64_t>(setting.block_frames, 16);
        environment.output = testing::test_output_factory(std::move(options), output_log);
        environment.output_capture = capture;
        environment.clock = &clock;
        auto started = engine_start(nullptr, {}, device_thread_body(std::move(environment)));
        if (!started) throw std::runtime_error(started.error());
        engine = std::move(*started);
        // The device reads its start instant after replying: let it get to its first wait.
        if (!clock.wait_for_waiting(1)) throw std::runtime_error("the simulated device did not wait for its clock");
    }
    // Moves the clock to output frame `frames` and waits until the device has run every block
    // due by then (those starting at or before that frame).
    void run_until(std::uint64_t frames, std::uint32_t rate) {
        // The division rounds down: frame 64 at 48000 Hz is 1,333,333 ns. Multiplying first keeps
        // the precision, and the longest run here, 576000 frames, gives 5.76e14, far inside 64
        // bits.
        clock.advance_to(static_cast<std::int64_t>(frames * 1'000'000'000 / rate));
        // A block that starts exactly at `frames` is due as well, hence the + 1. For frame 128
        // with blocks of 64 this gives (2 + 1) * 64 = 192 frames: the blocks at 0, 64 and 128.
        const std::uint64_t due = (frames / block + 1) * block;
        // The limit runs on real time, not on the fake clock, so a device that gets stuck fails
        // the test instead of hanging it.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (output_log->frames_rendered.load() < due && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Equality also catches a device that ran too far. A failed ASSERT here leaves only
        // run_until(), and the calling test goes on.
        ASSERT_EQ(output_log->frames_rendered.load(), due);
        // The frame count can reach its target while the device is still finishing that block.
        // Once it waits on the clock again, the block is complete and its captured data can be
        // read.
        ASSERT_TRUE(clock.wait_for_waiting(1));
    }
    // Reading empties the queue, so a second call returns only marks made since the first.
    std::vector<BlockMark> block_marks() {
        std::vector<BlockMark> out;
        auto consumers = engine->capture_consumers.lock();
        while (auto mark = (*consumers)->block_marks.pop()) out.push_back(*mark);
        return out;
    }
    // Samples are interleaved over the armed channels only: mask 0b111 gives three values per
    // frame, and 0b10 gives one, from channel 1. Like block_marks(), this empties its queue.
    std::vector<float> captured() {
        std::vector<float> out;
        auto consumers = engine->capture_consumers.lock();
        while (auto sample = (*consumers)->samples.pop()) out.push_back(*sample);
        return out;
    }
    // Bit n of the mask arms channel n. The mask is stored before the capturing flag, so a device
    // that sees the flag set also sees the right channels.
    void arm(std::uint64_t mask) {
        engine->input_shared->armed_channels.store(mask);
        engine->input_shared->capturing.store(1);
    }

    // The device thread holds a pointer to this clock. Members are destroyed in reverse order, so
    // `engine`, declared last, stops that thread before the clock goes away.
    base::testing::FakeClock clock;
    std::uint64_t block = 16;
    std::shared_ptr<testing::TestOutputLog> output_log = std::make_shared<testing::TestOutputLog>();
    // Shared with the device, so the kept output can still be read after the engine has been
    // destroyed.
    std::shared_ptr<OutputCapture> capture = std::make_shared<OutputCapture>();
    std::unique_ptr<Engine> engine;
};

TEST(SimulatedDevice, RepliesAsASimulatedDeviceWithAtLeastOneInputAndSixteenFrameBlocks) {
    for (std::uint64_t block : {0u, 8u, 16u}) {
        Simulated sim({.block_frames = block, .sample_rate = 48000, .input_channels = 0});
        EXPECT_EQ(sim.engine->output_device_name, "Simulated device");
        EXPECT_EQ(sim.engine->sample_rate, 48000u);
        EXPECT_EQ(sim.engine->input_channel_count, 1);
        EXPECT_EQ(sim.engine->input_note, std::nullopt);
        sim.arm(1);
        sim.run_until(48, 48000);
        const std::vector<BlockMark> marks = sim.block_marks();
        // Blocks start every 16 frames up to frame 48 (the first may have run before the take was
        // armed); a block's input time is its first frame's time plus 1000 ns.
        ASSERT_GE(marks.size(), 3u) << block;
        EXPECT_EQ(marks.back().first_frame, 48u);
        for (std::size_t i = 0; i < marks.size(); ++i) {
            // Counted back from the last mark, so it holds with or without block 0: three marks
            // give 16, 32 and 48, four start at 0. Frame 16 has the time 333,333 + 1000 = 334,333
            // ns.
            EXPECT_EQ(marks[i].first_frame, 48 - 16 * (marks.size() - 1 - i));
            EXPECT_EQ(marks[i].time_ns, marks[i].first_frame * 1'000'000'000 / 48000 + 1000);
        }
    }
}

// The setting is in frames and the status in microseconds: 256 frames at 48000 Hz are 5333.3, cut
// to 5333, and 96 frames are exactly 2000.
TEST(SimulatedDevice, PublishesTheLatenciesItIsToReport) {
    Simulated sim({.block_frames = 64, .sample_rate = 48000, .reported_output_latency = 256,
                   .reported_input_latency = 96});
    sim.run_until(128, 48000);
    EXPECT_EQ(sim.engine->device_status->output_latency_us.load(), 5333u);  // whole microseconds
    EXPECT_EQ(sim.engine->device_status->input_latency_us.load(), 2000u);
}

TEST(SimulatedDevice, TheOutputComesBackAfterTheLoopbackDelayAtHalfItsLevel) {
    // A single sample of 0.8 makes both the delay and the level readable from one captured value:
    // it should come back 480 frames after it was played, at (0.8 + 0) / 2 = 0.4.
    Simulated sim({.block_frames = 64, .loopback_delay = 480, .sample_rate = 48000, .input_channels = 3,
                   .loopback_channels = 2},
                  {.preview_left_only = true});
    (void)sim.engine->preview_producer.lock()->push(
        PreviewRef(std::make_shared<PreviewBuffer>(PreviewBuffer{{0.8f}})));
    sim.arm(0b111);
    sim.run_until(2048, 48000);
    const std::vector<float> captured = sim.captured();
    // The first mark tells which output frame the first captured sample belongs to, so index i
    // stands for frame first + i whenever the take began.
    const std::uint64_t first = sim.block_marks().front().first_frame;
    const std::uint64_t played = sim.engine->preview_start->frame.load();  // the output frame of the impulse
    // These two checks make sure that the returning impulse lies inside the take. Without them the
    // loop could pass on silence alone.
    ASSERT_GE(played + 480, first);
    ASSERT_LT(3 * (played + 480 - first), captured.size());
    for (std::size_t i = 0; i < captured.size() / 3; ++i) {
        // The impulse is on the left output alone: the mono mix halves it.
        const float expected = first + i == played + 480 ? 0.4f : 0.0f;
        EXPECT_EQ(captured[3 * i], expected) << first + i;
        EXPECT_EQ(captured[3 * i + 1], expected) << first + i;
        EXPECT_EQ(captured[3 * i + 2], 0.0f) << first + i;  // no test input
    }
}

TEST(SimulatedDevice, ATestInputLoopsFromTheStartOnTheChannelsWithoutLoopback) {
    auto ramp = std::make_shared<std::vector<float>>();
    // The values are all different and none is zero, so a shifted loop or a silent channel can't
    // match by chance.
    for (int i = 0; i < 100; ++i) ramp->push_back(0.001f * static_cast<float>(i + 1));
    Simulated sim({.block_frames = 32, .loopback_delay = 0, .test_input = ramp, .sample_rate = 48000,
                   .input_channels = 2, .loopback_channels = 1},
                  {.tone_hz = 1000.0});
    // Only channel 1 is armed, the one without loopback. The tone returns on channel 0 and would
    // spoil the ramp if the two were mixed.
    sim.arm(0b10);
    sim.run_until(320, 48000);
    const std::vector<float> captured = sim.captured();
    const std::uint64_t first = sim.block_marks().front().first_frame;  // the take may miss block 0
    ASSERT_GE(captured.size(), 320u - first);
    // The loop position follows the output frame and not the start of the take: frame 250 reads
    // ramp[50], whichever block the take began with.
    for (std::size_t i = 0; i < captured.size(); ++i) EXPECT_EQ(captured[i], (*ramp)[(first + i) % 100]) << i;
}

TEST(SimulatedDevice, AnAlignedTestInputPlaysOnceFromWhereSongTimeZeroComesBack) {
    auto ramp = std::make_shared<std::vector<float>>();
    for (int i = 0; i < 50; ++i) ramp->push_back(0.01f * static_cast<float>(i + 1));
    // The song starts at output frame 96; song time 0 returns through a 10-frame loopback at 106.
    Simulated sim({.block_frames = 32, .loopback_delay = 10, .test_input = ramp, .sample_rate = 48000,
                   .input_channels = 2, .loopback_channels = 1, .aligned = true},
                  {.song_start_frame = 96});
    sim.arm(0b10);
    // The run goes on well past frame 156, where the 50 samples end, so a test input that started
    // again would show up as sound where silence is expected.
    sim.run_until(640, 48000);
    const std::vector<float> captured = sim.captured();
    const std::uint64_t first = sim.block_marks().front().first_frame;
    // The take has to begin before the song, or the silence ahead of frame 106 would go unchecked.
    ASSERT_LT(first, 96u);
    ASSERT_GE(captured.size(), 640u - first);
    for (std::size_t i = 0; i < captured.size(); ++i) {
        const std::uint64_t frame = first + i;
        // Frame 106 reads ramp[0], frame 155 reads ramp[49], and frame 156 is silent again.
        const float expected = frame >= 106 && frame < 156 ? (*ramp)[frame - 106] : 0.0f;
        EXPECT_EQ(captured[i], expected) << frame;
    }
}

TEST(SimulatedDevice, KeepsTheLastTenSecondsOfOutput) {
    Simulated sim({.block_frames = 480, .sample_rate = 48000, .input_channels = 1}, {.tone_hz = 100.0});
    // Twelve seconds are 576000 frames, and the block starting there makes 576480. Keeping ten
    // seconds, 480000 frames with one value for each, leaves 96480 dropped.
    sim.run_until(48000 * 12, 48000);
    sim.engine.reset();  // stopped: nothing moves any more
    auto kept = sim.capture->lock();
    EXPECT_EQ(kept->samples.size(), 480000u);
    EXPECT_EQ(kept->dropped, 96000u + 480u);  // the block due at the 12th second has run too
    // The first kept sample is output frame `dropped` of the tone.
    const testing::TestOutputOptions tone{.tone_hz = 100.0};
    EXPECT_EQ(kept->samples.front(), testing::test_tone(tone, 48000, kept->dropped));
}

// The device is waiting for a time that doesn't come, so the stop itself has to wake it. There is
// no value to compare: a device that missed the stop would leave reset() hanging.
TEST(SimulatedDevice, DroppingTheEngineStopsTheDeviceBetweenBlocks) {
    Simulated sim({.block_frames = 64, .sample_rate = 48000, .input_channels = 1});
    ASSERT_TRUE(sim.clock.wait_for_waiting(1));
    sim.engine.reset();  // returns although the clock never moves again
    SUCCEED();
}

}  // namespace
}  // namespace ortle::audio

/*
 * Runs start_training_capture and stop_training_capture against scripted sound cards and, in the
 * last test, a JACK dummy server. A rig supplies a host factory that answers driver 0 with one
 * fake card, and the tests compare exact error texts or the recorded samples. The card writes
 * build, start and close lines to a log shared with the rig, which is how a test sees that the
 * device was let go. A started capture carries a stop channel, a result channel and a peak cell;
 * stopping takes it by move and returns the samples.
 */
#include "ortle/audio/record/training_recorder.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "fake_host.hpp"
#include "jack_server.hpp"
#include "ortle/audio/device/jack_host.hpp"

namespace ortle::audio {
namespace {

using testing::FakeAudioDevice;
using testing::FakeDeviceSpec;
using testing::FakeHost;
using testing::FakeHostSpec;

struct TrainingRig {
    explicit TrainingRig(FakeDeviceSpec spec) {
        // The log exists by now because default member initializers run before the constructor
        // body, so card and rig hold the same one.
        card = std::make_shared<FakeAudioDevice>(std::move(spec), log);
        // The one card fills both lists and both single-card slots of the host spec, so asking for
        // "Mic" and asking for no name reach the same device.
        const std::vector<DevicePtr> cards = {card};
        options.hosts = testing::fake_hosts({{0, std::make_shared<FakeHost>(FakeHostSpec{cards, cards, card, card})}});
    }
    std::shared_ptr<testing::StreamLog> log = std::make_shared<testing::StreamLog>();
    std::shared_ptr<FakeAudioDevice> card;
    TrainingCaptureOptions options;
};

// The rate is fixed at 44100, which the recording test expects back as the capture's sample_rate.
StreamConfig input(std::uint16_t channels, SampleFormat format) { return {channels, 44100, format, std::nullopt}; }

TEST(TrainingRecorder, EveryStartUpRefusalInTheCaptureThreadsWords) {
    struct Case {
        FakeDeviceSpec spec;
        std::optional<std::string> device;
        std::uint16_t channel;
        std::string expected;
    };
    std::vector<Case> cases;
    cases.push_back({{.name = std::string("Mic")}, std::string("Guitar"), 0, "Input \"Guitar\" isn't connected."});
    // Channels are numbered from 0 in the call but from 1 in the message: asking for index 2 of a
    // two-channel card is reported as channel 3.
    cases.push_back({{.name = std::string("Mic"), .default_input = input(2, SampleFormat::f32)}, std::nullopt, 2,
                     "Mic has 2 input channels; channel 3 doesn't exist."});
    cases.push_back({{.name = std::string("Mic"), .default_input = input(2, SampleFormat::i24)}, std::string("Mic"), 0,
                     "Unsupported input format i24"});
    cases.push_back({{.name = std::string("Mic"), .default_input = input(1, SampleFormat::f64)}, std::nullopt, 0,
                     "Unsupported input format f64"});
    cases.push_back({{.name = std::string("Mic"), .default_input = base::fail("no configuration")}, std::nullopt, 0,
                     "Mic: no configuration"});
    // With no readable name the text falls back to "Unknown input", and the reason shown is the
    // configuration's "busy", not the name's own error.
    cases.push_back({{.name = base::fail("no name"), .default_input = base::fail("busy")}, std::nullopt, 0,
                     "Unknown input: busy"});
    // Building and starting fail with different words. Both cases must first get past the format
    // check, so they also show that i16 and u16 are accepted where i24 and f64 are not.
    cases.push_back({{.name = std::string("Mic"), .default_input = input(1, SampleFormat::i16), .refuse_build = "EBUSY"},
                     std::nullopt, 0, "Could not open Mic: EBUSY"});
    cases.push_back({{.name = std::string("Mic"), .default_input = input(1, SampleFormat::u16), .refuse_start = "xrun"},
                     std::nullopt, 0, "Could not start Mic: xrun"});
    // The loop variable is a non-const reference because each spec is moved into its rig; a case
    // can be run only once.
    for (Case& c : cases) {
        TrainingRig rig(std::move(c.spec));
        auto capture = start_training_capture(c.device, c.channel, rig.options);
        ASSERT_FALSE(capture) << c.expected;
        EXPECT_EQ(capture.error(), c.expected);
    }
}

TEST(TrainingRecorder, MissingDevicesListsAndHosts) {
    // A default FakeHostSpec has no card to offer, so asking for the default input finds nothing.
    TrainingCaptureOptions no_default;
    no_default.hosts = testing::fake_hosts({{0, std::make_shared<FakeHost>(FakeHostSpec{})}});
    auto none = start_training_capture(std::nullopt, 0, no_default);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "No audio input found.");

    TrainingCaptureOptions no_list;
    no_list.hosts = testing::fake_hosts(
        {{0, std::make_shared<FakeHost>(FakeHostSpec{.inputs = base::fail("cannot list the cards")})}});
    // A device is named here, so the card list has to be consulted, and its error reaches the
    // caller unchanged.
    auto unlisted = start_training_capture(std::string("Mic"), 0, no_list);
    ASSERT_FALSE(unlisted);
    EXPECT_EQ(unlisted.error(), "cannot list the cards");

    TrainingCaptureOptions no_host;
    no_host.hosts = testing::fake_hosts({});
    auto hostless = start_training_capture(std::nullopt, 0, no_host);
    ASSERT_FALSE(hostless);
    EXPECT_EQ(hostless.error(), "No such driver 0.");

    // An exception in the host factory must not reach the caller. The caller only notices that the
    // reply channel closed without an answer, hence the channel's own error text.
    TrainingCaptureOptions throwing;
    throwing.hosts = [](std::uint8_t) -> base::Result<HostPtr> { throw std::runtime_error("broken"); };
    auto vanished = start_training_capture(std::nullopt, 0, throwing);
    ASSERT_FALSE(vanished);
    EXPECT_EQ(vanished.error(), "receiving on a closed channel");
}

TEST(TrainingRecorder, ASlowDeviceIsGivenUpOnAndClosedWhenItAnswers) {
    TrainingRig rig({.name = std::string("Mic"), .default_input = input(1, SampleFormat::f32)});
    std::promise<void> go;
    // A shared_future can be copied, so the lambda that captures it stays copyable; a plain
    // std::future would make it move-only.
    std::shared_future<void> released = go.get_future().share();
    // The factory is copied out first. A lambda that looked up rig.options.hosts when called would
    // find itself there and recurse.
    auto inner = rig.options.hosts;
    rig.options.hosts = [inner, released](std::uint8_t driver) {
        released.wait();
        return inner(driver);
    };
    // The factory blocks until go is set, which happens only after the result is checked, so the
    // 50 ms always run out.
    rig.options.reply_timeout = std::chrono::milliseconds(50);
    auto capture = start_training_capture(std::nullopt, 0, rig.options);
    ASSERT_FALSE(capture);
    EXPECT_EQ(capture.error(), "The audio device didn't answer in time.");
    go.set_value();
    // The opening goes on after the caller has given up, so the log is polled for up to 500 × 10
    // ms, about five seconds, instead of being read at once.
    for (int i = 0; i < 500 && rig.log->lines().size() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(rig.log->lines(), (std::vector<std::string>{"build input Mic", "start input Mic", "close input Mic"}));
}

TEST(TrainingRecorder, RecordsTheChannelUntilStoppedKeepingTheLastBlocks) {
    // Blocks of 4 frames are fed by hand, so 200 of them make exactly 800 samples for the chosen
    // channel.
    TrainingRig rig(
        {.name = std::string("Mic"), .default_input = input(2, SampleFormat::i16), .block_frames = 4});
    auto capture = start_training_capture(std::string("Mic"), 1, rig.options);
    ASSERT_TRUE(capture) << capture.error();
    EXPECT_EQ(capture->device_name, "Mic");
    EXPECT_EQ(capture->sample_rate, 44100u);
    EXPECT_EQ(capture->channel, 1);
    testing::FakeStream* stream = rig.card->input_stream();
    ASSERT_NE(stream, nullptr);
    // The stream is opened with both of the card's channels, although only one of them is
    // recorded.
    EXPECT_EQ(stream->config(), input(2, SampleFormat::i16));
    std::vector<float> expected;
    for (int block = 0; block < 200; ++block) {
        std::vector<float> frames;
        for (int f = 0; f < 4; ++f) {
            // The right channel climbs in steps of 1/128 and starts over every 64 frames: block 5,
            // frame 2 gives 22/128. Such values are exact in 16 bits. The left stays at −0.75, so
            // a mixed-up channel shows at once.
            const float right = static_cast<float>((block * 4 + f) % 64) / 128.0f;
            frames.push_back(-0.75f);
            frames.push_back(right);
            expected.push_back(right);
        }
        stream->run_block({}, frames);
        if (block == 100) std::this_thread::sleep_for(std::chrono::milliseconds(30));  // one drain in between
    }
    // The highest ramp value is 63/128. If the left channel counted, the peak would be 0.75.
    EXPECT_NEAR(capture->peak->take(), 63.0f / 128.0f, 1e-4f);
    // The blocks right before the stop have not been drained yet: they are still in the recording.
    const std::vector<float> recording = stop_training_capture(std::move(*capture));
    ASSERT_EQ(recording.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(recording[i], expected[i], 1.0 / 32768) << i;
    // The log is read straight after the stop returns, so the device has to be closed before the
    // samples are handed over.
    EXPECT_EQ(rig.log->lines().back(), "close input Mic");
}

TEST(TrainingRecorder, AGoneCallerEndsTheCaptureAndAGoneThreadGivesNothing) {
    TrainingRig rig({.name = std::string("Mic"), .default_input = input(1, SampleFormat::f32)});
    auto capture = start_training_capture(std::nullopt, 0, rig.options);
    ASSERT_TRUE(capture) << capture.error();
    { auto gone = std::move(capture->stop); }  // the stop channel closes without a stop message
    // The limit makes a capture that never ends fail the test instead of hanging it.
    auto recording = capture->result.receive_for(std::chrono::seconds(10));
    ASSERT_TRUE(recording);  // the device is closed and the samples are handed over
    // No block was run through the fake stream, so an empty recording is the right result here,
    // not an error.
    EXPECT_TRUE(recording->empty());
    EXPECT_EQ(rig.log->lines().back(), "close input Mic");

    auto [stop_tx, stop_rx] = base::channel<TrainingStop>();
    auto [result_tx, result_rx] = base::channel<std::vector<float>>();
    { auto ended = std::move(result_tx); }
    // This capture is put together by hand with its result sender already destroyed, while stop_rx
    // stays alive to the end of the test. Only the missing result can therefore make the stop come
    // back empty.
    TrainingCapture orphan{stop_tx, result_rx, "Mic", std::make_shared<PeakCell>(), 48000, 0};
    EXPECT_TRUE(stop_training_capture(std::move(orphan)).empty());
}

TEST(TrainingRecorder, RecordsFromTheJackDummyServer) {
    const auto server = testing::jack_server_for_test({.sample_rate = 48000, .period = 256, .capture_ports = 2, .playback_ports = 2});
    if (!server) return;
    TrainingCaptureOptions options;
    options.hosts = [](std::uint8_t) { return jack_host(); };
    auto missing = start_training_capture(std::string("JACK (elsewhere)"), 0, options);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Input \"JACK (elsewhere)\" isn't connected.");
    auto capture = start_training_capture(std::nullopt, 1, options);
    ASSERT_TRUE(capture) << capture.error();
    EXPECT_EQ(capture->device_name, "JACK (" + server->name() + ")");
    EXPECT_EQ(capture->sample_rate, 48000u);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const std::vector<float> recording = stop_training_capture(std::move(*capture));
    // At 48000 Hz, 400 ms hold 19200 frames, or 75 periods of 256; the test asks only for more
    // than 2560.
    EXPECT_GT(recording.size(), 256u * 10);  // well over ten periods (the dummy clock runs slow when busy)
    // Audio arrives in whole periods, so a remainder would mean that part of one was lost.
    EXPECT_EQ(recording.size() % 256, 0u);
    for (float s : recording) ASSERT_EQ(s, 0.0f);  // the dummy backend's capture ports are silent
    auto too_high = start_training_capture(std::nullopt, 2, options);
    ASSERT_FALSE(too_high);
    EXPECT_EQ(too_high.error(), "JACK (" + server->name() + ") has 2 input channels; channel 3 doesn't exist.");
}

}  // namespace
}  // namespace ortle::audio

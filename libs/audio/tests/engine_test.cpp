/*
 * Checks an engine's life from the start-up handshake to the drop, with scripted device bodies in
 * place of hardware. A body runs on the device thread, fills in the device info, sends one reply
 * and then waits on its control channel; engine_start turns that reply, its absence or its
 * lateness into an engine or an error. Bodies report their steps over channels, so the tests can
 * follow the other thread without sharing plain variables. The time limit tests move a fake clock
 * by hand, and must first see the start waiting on it.
 */
#include "ortle/audio/engine/engine.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "fake_clock.hpp"
#include "fake_engine.hpp"

namespace ortle::audio {
namespace {

using namespace std::chrono_literals;

// What a scripted body tells the test: each step of its life, over a channel the test reads.
enum class Step { Started, ReplyRefused, StopReceived, ControlClosed, Ended };

// The script keeps a sender of its own beside the copy given to the body, so a body that has ended
// does not close the channel: a missing step shows as a timeout.
struct EngineScript {
    base::Channel<Step> steps = base::channel<Step>();

    // The next step the body reported, waiting at most a few seconds for it.
    std::optional<Step> next() {
        // The limit turns a stuck body into a failed check instead of a hung test, because nullopt
        // equals no Step.
        auto step = steps.receiver.receive_for(5s);
        if (!step) return std::nullopt;
        return *step;
    }
};

DeviceStarted stereo_device() { return {"Studio Out", 44100, 2, std::nullopt}; }

// A body that replies with `reply` and then holds its "streams" until told to stop.
DeviceBody replying_body(StartupReply reply, base::Sender<Step> steps, DeviceInfo info = {}) {
    // The steps tell the outcomes apart: a refused reply gives Started, ReplyRefused, Ended; an
    // accepted failure gives Started, Ended; an accepted success adds StopReceived or
    // ControlClosed before Ended.
    return [reply = std::move(reply), steps = std::move(steps), info = std::move(info)](DeviceThreadStart start) {
        (void)steps.send(Step::Started);
        {
            // Written before the reply, because engine_start can return as soon as the reply
            // arrives and would miss names stored later. The inner scope releases the lock before
            // the send.
            auto slot = start.device_info->lock();
            *slot = info;
        }
        if (!start.reply.send(reply)) {
            (void)steps.send(Step::ReplyRefused);
        } else if (reply) {
            // A value means that the engine sent a stop; an error means that its end of the
            // channel is gone.
            const auto stop = start.control.receive();
            (void)steps.send(stop ? Step::StopReceived : Step::ControlClosed);
            // Closing the streams takes a moment; the engine's drop waits for it.
            std::this_thread::sleep_for(20ms);
        }
        (void)steps.send(Step::Ended);
    };
}

TEST(Engine, StartsWithWhatTheDeviceReported) {
    EngineScript script;
    DeviceSetup setup;
    setup.device_name = "Studio";
    setup.sample_rate = 44100;
    // Asks for three channels while the device reports two, so the checks below can tell the
    // request, kept in `setup`, from the count really opened.
    setup.input_channels = 3;
    DeviceInfo info{{"In 1", "In 2"}, "Studio In"};
    auto engine = engine_start(nullptr, setup, replying_body(stereo_device(), script.steps.sender, info));
    ASSERT_TRUE(engine) << engine.error();
    EXPECT_EQ(script.next(), Step::Started);
    Engine& e = **engine;
    EXPECT_EQ(e.output_device_name, "Studio Out");
    EXPECT_EQ(e.sample_rate, 44100u);
    EXPECT_EQ(e.input_channel_count, 2);
    EXPECT_EQ(e.input_note, std::nullopt);
    EXPECT_EQ(e.input_channel_names, (std::vector<std::string>{"In 1", "In 2"}));
    EXPECT_EQ(e.input_device_name, "Studio In");
    EXPECT_EQ(e.setup, setup);
    EXPECT_FALSE(e.has_soundfont());
    EXPECT_FALSE(engine_recording_active(e));
    EXPECT_TRUE(e.capture_consumers.lock()->has_value());
    EXPECT_EQ(e.command_producer.lock()->capacity(), kCommandRingCapacity);
    EXPECT_EQ(e.preview_producer.lock()->capacity(), kPreviewRingCapacity);
    EXPECT_EQ(e.player_status->holds.use_count(), 1) << "one hold table, held by the player status";
}

TEST(Engine, WithoutAnInputDevice) {
    testing::FakeEngine fake;
    const Engine& e = *fake.engine;
    EXPECT_EQ(e.input_channel_count, 0);
    EXPECT_EQ(e.input_note, "no input device");
    EXPECT_TRUE(e.input_channel_names.empty());
    EXPECT_EQ(e.input_device_name, std::nullopt);
    for (PeakCell& peak : e.input_shared->input_peaks) EXPECT_EQ(peak.take(), 0.0f);
}

// The body runs on "ortle-audio" and finds every record and ring made, with the capacities the
// callbacks rely on, before it opens anything.
TEST(Engine, TheDeviceThreadReceivesEverythingMadeBeforeItStarts) {
    auto checked = base::channel<std::string>();
    DeviceBody body = [report = checked.sender](DeviceThreadStart start) {
        // Linux limits a thread name to 16 bytes with its terminator; "ortle-audio" takes 12.
        char name[16] = {};
        ::pthread_getname_np(::pthread_self(), name, sizeof name);
        std::string found = name;
        // The order matters: player_status is tested before its members are read through it.
        const bool records = start.player_status && start.rack_meters && start.device_status && start.input_shared &&
                             start.preview_start && start.device_info && start.player_status->holds &&
                             start.player_status->bus_meters;
        found += records ? " records" : " missing records";
        // The capacities go into one string in a fixed order: commands 256, previews 4,
        // input_to_output and input_samples 262144 each, capture 4194304, block_marks and
        // clock_marks 65536 each. A mismatch then shows all of them at once.
        found += " " + std::to_string(start.commands.capacity()) + " " + std::to_string(start.previews.capacity()) +
                 " " + std::to_string(start.input_to_output.capacity()) + " " +
                 std::to_string(start.input_samples.capacity()) + " " + std::to_string(start.capture.capacity()) +
                 " " + std::to_string(start.block_marks.capacity()) + " " +
                 std::to_string(start.clock_marks.capacity());
        (void)report.send(found);
        if (start.reply.send(DeviceStarted{"x", 48000, 0, std::nullopt})) (void)start.control.receive();
    };
    auto engine = engine_start(nullptr, {}, body);
    ASSERT_TRUE(engine) << engine.error();
    EXPECT_EQ(*checked.receiver.receive_for(5s), "ortle-audio records 256 4 262144 262144 4194304 65536 65536");
}

// Every way the start-up handshake can end.
TEST(Engine, StartUpFailures) {
    base::testing::FakeClock clock;
    {
        SCOPED_TRACE("the device refuses");
        EngineScript script;
        auto engine = engine_start(nullptr, {}, replying_body(base::fail("No audio output device found."),
                                                              script.steps.sender));
        ASSERT_FALSE(engine);
        EXPECT_EQ(engine.error(), "No audio output device found.");
        EXPECT_EQ(script.next(), Step::Started);
        EXPECT_EQ(script.next(), Step::Ended) << "the thread ends by itself";
    }
    {
        SCOPED_TRACE("the body ends without a reply");
        // Returning destroys `start` and the reply sender in it, so the waiting start fails at
        // once instead of running into its time limit.
        auto engine = engine_start(nullptr, {}, [](DeviceThreadStart) {});
        ASSERT_FALSE(engine);
        EXPECT_EQ(engine.error(), "receiving on a closed channel");
    }
    {
        SCOPED_TRACE("the body fails by an exception before it replies");
        // An exception that left the thread's function would end the whole program through
        // std::terminate, so getting the closed channel error also shows that it was caught on the
        // device thread.
        auto engine = engine_start(nullptr, {}, [](DeviceThreadStart) { throw std::runtime_error("driver crashed"); });
        ASSERT_FALSE(engine);
        EXPECT_EQ(engine.error(), "receiving on a closed channel");
    }
    {
        SCOPED_TRACE("no reply in time, then a late one");
        EngineScript script;
        auto release = base::channel<int>();
        DeviceBody hung = [steps = script.steps.sender, release = release.receiver](DeviceThreadStart start) {
            (void)steps.send(Step::Started);
            (void)release.receive();  // a driver that hangs until the test lets it go
            (void)steps.send(start.reply.send(stereo_device()) ? Step::StopReceived : Step::ReplyRefused);
            // The late body still asks its control channel, to show that a start that gave up
            // closed both channels, not just the one for replies.
            const auto stop = start.control.receive();
            (void)steps.send(stop ? Step::StopReceived : Step::ControlClosed);
            (void)steps.send(Step::Ended);
        };
        // reply_timeout keeps its default here, and the two advances below measure it: 9999 ms is
        // too early, 1 ms more makes the ten seconds.
        EngineStartOptions options;
        options.clock = &clock;
        // Written by the starter thread and read only after the join; while that thread runs, the
        // test looks at `done` alone.
        std::optional<base::Result<std::unique_ptr<Engine>>> engine;
        std::atomic<bool> done{false};
        // engine_start blocks until the clock moves, so it needs a thread of its own while this
        // one moves the clock.
        std::thread starter([&] {
            engine.emplace(engine_start(nullptr, {}, hung, options));
            done = true;
        });
        ASSERT_EQ(script.next(), Step::Started);
        // Advancing before the start waits could let it count its limit from the later time, and
        // the last millisecond would then not end the wait.
        ASSERT_TRUE(clock.wait_for_waiting(1));
        clock.advance(std::chrono::nanoseconds(9999ms).count());
        // Real time, so that a start that gave up too early gets the chance to set `done` before
        // the check.
        std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(done) << "the start waits ten seconds";
        clock.advance(std::chrono::nanoseconds(1ms).count());
        // The body is still held by `release` here, so this join returns only because a timed out
        // start does not wait for its device thread.
        starter.join();
        ASSERT_TRUE(engine.has_value());
        ASSERT_FALSE(*engine);
        EXPECT_EQ(engine->error(), "The audio device didn't answer in time.");
        // The late thread finds its channels closed and ends.
        (void)release.sender.send(1);
        EXPECT_EQ(script.next(), Step::ReplyRefused);
        EXPECT_EQ(script.next(), Step::ControlClosed);
        EXPECT_EQ(script.next(), Step::Ended);
    }
}

TEST(Engine, WaitsTheWholeTimeLimitForASlowDevice) {
    base::testing::FakeClock clock;
    auto release = base::channel<int>();
    auto waiting = base::channel<int>();
    DeviceBody slow = [release = release.receiver, waiting = waiting.sender](DeviceThreadStart start) {
        (void)waiting.send(1);
        (void)release.receive();
        if (start.reply.send(stereo_device())) (void)start.control.receive();
    };
    EngineStartOptions options;
    options.reply_timeout = 2s;
    options.clock = &clock;
    // The start runs on its own thread and hands its result back over a channel.
    auto started = base::channel<base::Result<std::unique_ptr<Engine>>>();
    std::thread starter(
        [&, reply = started.sender] { (void)reply.send(engine_start(nullptr, {}, slow, options)); });
    // Two waits for two threads: this one for the body to be running, the next for the start to be
    // waiting on the clock.
    ASSERT_TRUE(waiting.receiver.receive_for(5s));
    ASSERT_TRUE(clock.wait_for_waiting(1));
    // 1999 of 2000 ms pass before the body may reply, so the reply arrives with one millisecond
    // left and must still be accepted.
    clock.advance(std::chrono::nanoseconds(1999ms).count());
    (void)release.sender.send(1);
    // After the join the result is already queued, so try_receive is enough. It wraps two layers:
    // whether a result came, and whether that result holds an engine.
    starter.join();
    auto engine = started.receiver.try_receive();
    ASSERT_TRUE(engine && *engine) << (engine && !*engine ? engine->error() : "");
    EXPECT_EQ((**engine)->output_device_name, "Studio Out");
}

TEST(Engine, DropReturnsOnceTheDeviceThreadHasEnded) {
    EngineScript script;
    auto engine = engine_start(nullptr, {}, replying_body(stereo_device(), script.steps.sender));
    ASSERT_TRUE(engine) << engine.error();
    ASSERT_EQ(script.next(), Step::Started);
    engine->reset();
    // Both steps were sent before the drop returned: they are queued already.
    auto stop = script.steps.receiver.try_receive();
    // The body sleeps 20 ms between these two steps. A drop that only sent the stop without
    // joining would return before Ended was queued, and this would come back empty.
    auto ended = script.steps.receiver.try_receive();
    ASSERT_TRUE(stop && ended);
    EXPECT_EQ(*stop, Step::StopReceived);
    EXPECT_EQ(*ended, Step::Ended);
}

TEST(Engine, PushCommandRefusesAFullQueueAndReleasesTheRefusedCommand) {
    testing::FakeEngine fake;
    // Fills the ring to its capacity of 256. Each start is different, from 0 to 61200, so the
    // order can be checked when the commands are taken out.
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(push_command(*fake.engine, cmd::Play{240.0 * i, std::nullopt})) << i;
    auto owner = std::make_shared<int>(0);
    // The aliasing constructor shares the count of `owner` but points at nothing, so the test can
    // count references without building a timeline. A refused command still held somewhere would
    // make the count 3.
    const std::shared_ptr<const TimelinePair> timeline(owner, static_cast<const TimelinePair*>(nullptr));
    auto refused = push_command(*fake.engine, cmd::SetTimeline{timeline});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "audio queue full");
    EXPECT_EQ(owner.use_count(), 2) << "only the test's own reference is left besides `timeline`";

    const auto taken = fake.take_commands();
    ASSERT_EQ(taken.size(), 256u);
    for (std::size_t i = 0; i < taken.size(); ++i) {
        EXPECT_EQ(std::get<cmd::Play>(taken[i].payload).start, 240.0 * static_cast<double>(i));
    }
    // Emptying the ring makes room again: the earlier refusal leaves no lasting state behind.
    ASSERT_TRUE(push_command(*fake.engine, cmd::Stop{}));
    ASSERT_TRUE(push_command(*fake.engine, cmd::SetTrackMix{2, false, true, 90, 64}));
    EXPECT_EQ(fake.take_command_names(), (std::vector<std::string>{"Stop", "SetTrackMix"}));
    EXPECT_TRUE(fake.take_commands().empty());
}

TEST(Engine, PoisonedLocks) {
    testing::FakeEngine fake;
    Engine& e = *fake.engine;
    try {
        // The exception destroys the guard during unwinding, which marks the lock as poisoned. The
        // same is done to the recorder's lock below.
        auto held = e.command_producer.lock();
        throw std::runtime_error("a holder fails");
    } catch (const std::runtime_error&) {
    }
    // The error differs from "audio queue full", so a caller that retries on a full queue can tell
    // that waiting will not help.
    auto refused = push_command(e, cmd::Stop{});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "audio queue poisoned");
    EXPECT_TRUE(fake.take_commands().empty());

    try {
        auto held = e.recorder.lock();
        throw std::runtime_error("a holder fails");
    } catch (const std::runtime_error&) {
    }
    // This query has no error to return, so a poisoned recorder lock reads as not recording.
    EXPECT_FALSE(engine_recording_active(e));
}

// Each engine is dropped at the end of its turn, so the next start follows directly. The numbered
// names show that it reports its own device and not the one before.
TEST(Engine, AnotherEngineRightAfterADrop) {
    for (int i = 0; i < 3; ++i) {
        testing::FakeEngine fake(testing::FakeDevice{"Out " + std::to_string(i)});
        EXPECT_EQ(fake.engine->output_device_name, "Out " + std::to_string(i));
    }
}

}  // namespace
}  // namespace ortle::audio

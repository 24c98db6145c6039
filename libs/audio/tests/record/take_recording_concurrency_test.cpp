/*
 * Races two recorder threads for one engine's capture rings while a poller reads levels and pushes
 * commands. A recorder that wins start_take_spool records for a moment, stops and checks its take;
 * one that loses is told so and goes on to its next round. Once the threads have ended, the engine
 * must be idle with its rings returned.
 */
#include "ortle/base/sanitizers.hpp"
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ortle/audio/engine/device_thread.hpp"
#include "ortle/audio/record/take_recording.hpp"
#include "temp_folder.hpp"
#include "test_output.hpp"

namespace ortle::audio {
namespace {

using namespace std::chrono_literals;

#if defined(ORTLE_THREAD_SANITIZER)
constexpr int kRounds = 6;
#else
constexpr int kRounds = 20;
#endif

// Two desktop threads start and stop takes against each other on a running simulated device
// while a third polls the levels and queues commands. Exactly one take records at a time; each
// take's blocks arrive whole and in order; the rings always come back.
TEST(TakeRecordingConcurrency, TakesStartAndStopFromSeveralThreads) {
    base::testing::TempFolder dir("take_recording_concurrency");
    SimulatedDevice device;
    device.block_frames = 64;
    device.input_channels = 3;
    device.loopback_channels = 1;
    DeviceEnvironment environment;
    environment.simulated = device;
    testing::TestOutputOptions options;
    options.tone_hz = 440.0;
    options.song_start_frame = 0;
    environment.output = testing::test_output_factory(options);
    auto started = engine_start(nullptr, {}, device_thread_body(std::move(environment)));
    ASSERT_TRUE(started) << started.error();
    Engine& engine = **started;

    std::atomic<int> recording{0};
    std::atomic<bool> done{false};
    auto recorder = [&](int id) {
        for (int round = 0; round < kRounds; ++round) {
            // The parity puts the two threads on opposite kinds of take in the same round, so each
            // alternates between disk and memory. Each writes under a folder named by its own id.
            const bool to_disk = (round + id) % 2 == 0;
            const std::vector<std::uint16_t> channels = {2, 0};
            auto start = start_take_spool(engine, channels,
                                          to_disk ? std::optional(dir.path / std::to_string(id)) : std::nullopt);
            if (!start) {
                EXPECT_EQ(start.error(), "Already recording.");
                std::this_thread::sleep_for(3ms);
                continue;
            }
            // The counter is raised after a start succeeds and lowered before the stop is asked
            // for, so it stays inside the recording. Lowering it after stop_capture would let the
            // other thread start in between and read 1.
            EXPECT_EQ(recording.fetch_add(1), 0);
            std::this_thread::sleep_for(15ms);
            EXPECT_EQ(recording.fetch_sub(1), 1);
            auto stopped = stop_capture(engine);
            ASSERT_TRUE(stopped) << stopped.error();
            const CapturedTake& take = stopped->take;
            EXPECT_EQ(stopped->channels, (std::vector<std::uint16_t>{0, 2}));
            for (std::size_t i = 1; i < take.block_marks.size(); ++i) {
                // A step other than the block size of 64 would mean a block lost or out of order.
                EXPECT_EQ(take.block_marks[i].first_frame, take.block_marks[i - 1].first_frame + 64);
            }
            if (to_disk) {
                ASSERT_TRUE(take.spool);
                EXPECT_EQ(spool_frame_count(*take.spool), take.block_marks.size() * 64);
                remove_spool_files(*take.spool);
            } else {
                // Two channels give two samples a frame: 10 blocks hold 1280.
                EXPECT_EQ(take.samples.size(), take.block_marks.size() * 64 * 2);
            }
        }
    };
    std::thread poller([&] {
        while (!done.load()) {
            (void)engine_input_levels(engine);
            (void)push_command(engine, cmd::Stop{});
            (void)callback_health(*engine.device_status, 0);
            std::this_thread::sleep_for(1ms);
        }
    });
    std::thread a(recorder, 0);
    std::thread b(recorder, 1);
    a.join();
    b.join();
    // The poller runs until both recorders have ended; the checks below then have no other test
    // thread beside them.
    done.store(true);
    poller.join();
    EXPECT_FALSE(engine_recording_active(engine));
    EXPECT_TRUE(engine.capture_consumers.lock()->has_value());
    EXPECT_EQ(engine.input_shared->capturing.load(), 0);
}

}  // namespace
}  // namespace ortle::audio

// The latency commands on the simulated device with a loopback and on scripted engines: the
// measured round trip and its record, a device change during the test, the insert's frames, the
// external instrument's ping, and the refusals.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "audio/audio_settings.hpp"
#include "commands/recording/recording_commands.hpp"
#include "fake_clock.hpp"
#include "ortle/audio/engine/device_thread.hpp"
#include "ortle/audio/record/take_recording.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "recording_rig.hpp"
#include "test_output.hpp"

namespace ortle::desktop::latency_commands_test {
namespace {

namespace fs = std::filesystem;
using testing::ok_outcome;
using testing::refused_outcome;

// An engine on the simulated device (48 kHz, 256-frame blocks) whose outputs come back on its
// two inputs `delay` frames later. It is returned once its first block has run, so that the
// block size (part of a latency record's key) is known.
std::shared_ptr<audio::Engine> loopback_engine(std::uint64_t delay) {
    // The loopback sends the outputs back to the inputs, so a test that plays a sound and listens
    // for it hears its own signal. Each caller picks the delay and can work out the answer: 480
    // frames at 48 kHz is 10 ms.
    audio::SimulatedDevice setting;
    setting.block_frames = 256;
    setting.loopback_delay = delay;
    setting.input_channels = 2;
    setting.loopback_channels = 2;
    audio::DeviceEnvironment environment;
    environment.simulated = std::move(setting);
    environment.output = audio::testing::test_output_factory();
    auto started = audio::engine_start(nullptr, {}, audio::device_thread_body(std::move(environment)));
    EXPECT_TRUE(started) << (started ? "" : started.error());
    if (!started) return nullptr;
    std::shared_ptr<audio::Engine> engine(std::move(*started));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The block size reads 0 until the device thread has run a block, so this polls for up to 30
    // seconds rather than trusting that a started engine is ready.
    while (engine->device_status->block_frames.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // This check doesn't stop the function, since a fatal gtest assertion can't be used where a
    // value is returned. Null comes back only when the start itself failed, which is what the
    // callers' ASSERT_TRUE catches.
    EXPECT_NE(engine->device_status->block_frames.load(), 0u) << "the simulated device ran no block";
    return engine;
}

// Reads the settings back from disk, so a test sees what was written and not what the rig holds in
// memory. Text that can't be parsed fails the test and yields a default AudioConfig, which keeps
// the caller from dereferencing an error.
AudioConfig saved_settings(const fs::path& path) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto config = read_audio_settings(text);
    EXPECT_TRUE(config) << text;
    return config ? *config : AudioConfig{};
}

TEST(LatencyCommands, MeasuresTheLoopbackAndKeepsOneRecordPerSetUp) {
    testing::RecordingRig rig;
    auto engine = loopback_engine(480);
    ASSERT_TRUE(engine);
    (void)start_engine(rig.audio, engine);
    // The key ends in the block size, so it has to be taken after loopback_engine has seen a block
    // run.
    const std::string key = latency_key(*engine);
    EXPECT_EQ(key, "wasapi|Simulated device|48000|256");
    // One record already has this set-up's key, with a wrong 0.5 s on input 0, and one belongs to
    // another device. The measurement must replace the first and leave the second as it is.
    rig.audio.core.lock()->config.latencies = {{key, 0.5, 0}, {"jack|Other|48000|128", 0.002, 1}};

    const auto out = rig.call("measure_latency");
    ASSERT_TRUE(out.ok) << out.json;
    const json::Value reply = *json::parse_text(out.json);
    EXPECT_NEAR(testing::number_at(reply, "roundTripMs"), 10.0, 1.0);  // 480 frames at 48 kHz
    EXPECT_EQ(testing::number_at(reply, "input"), 1);                  // the last input answers first
    EXPECT_EQ(reply.get("runsMs")->as_array()->size(), 3u);
    EXPECT_GT(testing::number_at(reply, "correlation"), 0.9);

    // Two records, not three: the old entry under the key is gone and the new one stands at the
    // end, behind the other device's.
    const AudioConfig saved = saved_settings(rig.data / "audio-settings.json");
    ASSERT_EQ(saved.latencies.size(), 2u);
    EXPECT_EQ(saved.latencies[0].key, "jack|Other|48000|128");
    EXPECT_EQ(saved.latencies[1].key, key);
    // The file holds seconds and the reply milliseconds. The tight tolerance shows that both come
    // from the same measurement, with no rounding on the way to disk.
    EXPECT_NEAR(saved.latencies[1].seconds * 1000, testing::number_at(reply, "roundTripMs"), 1e-9);
    EXPECT_EQ(saved.latencies[1].input, 1);
    // The copy in memory has to match the file, or the running program would compensate with a
    // different figure than after a restart.
    EXPECT_EQ(find_latency_record(rig.audio.core.lock()->config, engine.get()), saved.latencies[1]);
}

TEST(LatencyCommands, ADeviceChangeDuringTheTestStoresNothing) {
    testing::RecordingRig rig;
    auto first = loopback_engine(480);
    ASSERT_TRUE(first);
    (void)start_engine(rig.audio, first);
    // The command blocks until it has measured, so it runs on its own thread while this one swaps
    // the device. The future is declared after the rig, and its destructor waits for the call, so
    // the rig outlives the call even if an assertion returns early.
    auto answer = std::async(std::launch::async, [&] { return rig.call("measure_latency", R"({"input":0})"); });
    // Once the test captures the input, a new device takes the old one's place.
    for (int i = 0; i < 1000 && first->input_shared->capturing.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Without a capture under way the swap would come before the test and prove nothing about a
    // change in the middle of it.
    ASSERT_NE(first->input_shared->capturing.load(), 0);
    // The second device has the same name, rate and block size, hence the same latency key, but
    // twice the delay. The key alone can't tell the two apart, so storing the first one's 10 ms
    // would give the new device a wrong record.
    auto second = loopback_engine(960);
    ASSERT_TRUE(second);
    (void)start_engine(rig.audio, second);
    const auto out = answer.get();
    EXPECT_TRUE(out.ok) << out.json;  // the old engine was kept alive for the test
    // Neither the file nor the configuration in memory may take the result, although the call
    // itself succeeded.
    EXPECT_FALSE(fs::exists(rig.data / "audio-settings.json"));
    EXPECT_TRUE(rig.audio.core.lock()->config.latencies.empty());
}

TEST(LatencyCommands, TheInsertAnswersInFramesAndStoresNothing) {
    testing::RecordingRig rig;
    auto engine = loopback_engine(480);
    ASSERT_TRUE(engine);
    (void)start_engine(rig.audio, engine);
    const auto out = rig.call("measure_insert_latency", R"({"inPair":0})");
    ASSERT_TRUE(out.ok) << out.json;
    const json::Value reply = *json::parse_text(out.json);
    // The frame count is exact, unlike the tolerance on the milliseconds below.
    EXPECT_EQ(testing::number_at(reply, "frames"), 480);
    EXPECT_NEAR(testing::number_at(reply, "ms"), 10.0, 1.0);
    // Pairs count from 0 and the message counts inputs from 1: pair 1 is inputs 3-4, which a
    // device with two inputs lacks.
    EXPECT_EQ(rig.call("measure_insert_latency", R"({"inPair":1})"),
              refused_outcome("Simulated device has no inputs 3-4."));
    EXPECT_FALSE(fs::exists(rig.data / "audio-settings.json"));
}

TEST(LatencyCommands, RefusalsBeforeAnyTest) {
    testing::RecordingRig rig;
    struct Case {
        const char* command;
        const char* args;
        Outcome expected;
    };
    const Case no_engine[] = {
        {"measure_latency", "{}", refused_outcome("Audio is not running.")},
        {"measure_insert_latency", R"({"inPair":0})", refused_outcome("Audio is not running.")},
        {"measure_external_latency", R"({"track":0,"inPair":0})", refused_outcome("Audio is not running.")},
    };
    for (const Case& c : no_engine) EXPECT_EQ(rig.call(c.command, c.args), c.expected) << c.command;
    // A negative number, one too large for 16 bits (above 65535) and a string. The engine is still
    // absent here, so any other refusal than the missing engine's shows that the arguments are
    // checked first.
    for (const char* args : {R"({"input":-1})", R"({"input":70000})", R"({"input":"1"})"}) {
        const auto out = rig.call("measure_latency", args);
        EXPECT_FALSE(out.ok) << args;
        EXPECT_NE(out, refused_outcome("Audio is not running.")) << args;  // refused before the body
    }

    // An engine now runs, so the refusal moves on to the next check, the device's input count.
    rig.run_engine({.input_channels = 0});
    EXPECT_EQ(rig.call("measure_latency"), refused_outcome("Fake output has no inputs."));
}

TEST(LatencyCommands, ATakeBeingRecordedKeepsTheInputBusy) {
    testing::RecordingRig rig;
    auto engine = loopback_engine(480);
    ASSERT_TRUE(engine);
    (void)start_engine(rig.audio, engine);
    const std::uint16_t channel = 1;
    // The spool is started on the engine directly, which needs no song or armed track. It records
    // channel 1 while the measurement asks for input 0: a take blocks the measurement even when
    // the inputs differ.
    ASSERT_TRUE(audio::start_take_spool(*engine, std::span(&channel, 1), rig.temp.path / "spool"));
    EXPECT_EQ(rig.call("measure_latency", R"({"input":0})"), refused_outcome("Already recording."));
    audio::cancel_take_recording(*engine);
    EXPECT_TRUE(rig.audio.core.lock()->config.latencies.empty());
}

TEST(LatencyCommands, TheExternalPingCarriesItsIdAndTakesOnlyItsAnswer) {
    testing::RecordingRig rig;
    // Four inputs, so that pair 1 (inputs 3-4) exists.
    auto& fake = rig.run_engine({.input_channels = 4, .input_note = std::nullopt});
    auto& status = *fake.engine->player_status;
    status.ping_result.store(audio::ping_answer(0xABCD, 333));  // left by an earlier ping
    base::testing::FakeClock clock;
    auto answer = std::async(std::launch::async, [&] { return measure_external_latency(rig.audio, 3, 1, clock); });
    // Once the measuring thread waits on the clock it has already sent its ping, so the commands
    // can be taken without a race.
    ASSERT_TRUE(clock.wait_for_waiting(1));
    auto commands = fake.take_commands();
    ASSERT_EQ(commands.size(), 1u);
    // Points into `commands`, which must stay alive until the id is used for the answer below.
    const auto* ping = std::get_if<audio::cmd::StartLatencyPing>(&commands[0].payload);
    ASSERT_NE(ping, nullptr);
    EXPECT_EQ(ping->track, 3);
    EXPECT_EQ(ping->input_pair, 1);
    EXPECT_NE(ping->ping_id, 0xABCDu);
    clock.advance(20'000'000);  // the stale answer is passed over
    // Waiting a second time shows that the measurement looked at the old answer and went on,
    // instead of returning its 333.
    ASSERT_TRUE(clock.wait_for_waiting(1));
    status.ping_result.store(audio::ping_answer(ping->ping_id, 129));
    clock.advance(20'000'000);
    const auto frames = answer.get();
    ASSERT_TRUE(frames) << frames.error();
    // The answer was stored with 129 and the result is 128, one frame less.
    EXPECT_EQ(*frames, 128u);
}

}  // namespace
}  // namespace ortle::desktop::latency_commands_test

// The training recorder's commands on a scripted input device: names of the written takes, the
// file and its level, the refusals, and a take whose file cannot be written kept for a retry.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "commands/recording/recording_commands.hpp"
#include "fake_host.hpp"
#include "file_bytes.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "recording_rig.hpp"

namespace ortle::desktop::training_commands_test {
namespace {

namespace fs = std::filesystem;
using audio::testing::FakeAudioDevice;
using audio::testing::FakeHost;
using audio::testing::FakeHostSpec;
using testing::ok_outcome;
using testing::refused_outcome;

// A recording rig whose training captures open one scripted two-channel input "Mic".
struct TrainingRig : testing::RecordingRig {
    TrainingRig() {
        card = std::make_shared<FakeAudioDevice>(
            audio::testing::FakeDeviceSpec{.name = std::string("Mic"),
                                           .default_input = audio::StreamConfig{2, 48000, audio::SampleFormat::f32,
                                                                                std::nullopt},
                                           .block_frames = 480},
            log);
        const std::vector<audio::DevicePtr> cards = {card};
        recording.options.hosts =
            audio::testing::fake_hosts({{0, std::make_shared<FakeHost>(FakeHostSpec{cards, cards, card, card})}});
    }
    // Feeds frames (interleaved, two channels) through the running capture's stream.
    void play(const std::vector<float>& frames) {
        auto* stream = card->input_stream();
        ASSERT_NE(stream, nullptr);
        for (std::size_t at = 0; at < frames.size(); at += 960) {
            const auto end = std::min(frames.size(), at + 960);
            stream->run_block({}, std::vector<float>(frames.begin() + at, frames.begin() + end));
        }
    }
    json::Value stop(std::string_view args = "{}") {
        auto out = call("stop_recording", args);
        EXPECT_TRUE(out.ok) << out.json;
        return out.ok ? *json::parse_text(out.json) : json::Value();
    }
    std::shared_ptr<audio::testing::StreamLog> log = std::make_shared<audio::testing::StreamLog>();
    std::shared_ptr<FakeAudioDevice> card;
};

std::string file_name(const json::Value& reply) { return fs::path(testing::text_at(reply, "path")).filename().string(); }

TEST(TrainingCommands, TakeNamesFollowTheLabelAndSkipNamesInUse) {
    TrainingRig rig;
    fs::create_directories(rig.data / "takes" / "take-2.wav");  // a folder of that name
    std::ofstream(rig.data / "takes" / "take-1.wav") << "made by hand";
    struct Case {
        const char* args;
        const char* name;
    };
    const Case cases[] = {
        {R"({"label":"Low E"})", "Low_E-1.wav"}, {R"({"label":"Low E"})", "Low_E-2.wav"},
        {R"({"label":"Low E"})", "Low_E-3.wav"}, {"{}", "take-3.wav"},
        {R"({"label":null})", "take-4.wav"},     {R"({"label":""})", "-1.wav"},
        {R"({"label":"E2/../x"})", "E2____x-1.wav"}, {R"({"label":"Café"})", "Caf_-1.wav"},
        {R"({"label":"a😀b"})", "a_b-1.wav"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(rig.call("start_recording"), ok_outcome("null")) << c.args;
        const json::Value reply = rig.stop(c.args);
        EXPECT_EQ(file_name(reply), c.name) << c.args;
        EXPECT_TRUE(fs::is_regular_file(rig.data / "takes" / c.name)) << c.args;
    }
    EXPECT_EQ(base::testing::read_file_bytes(rig.data / "takes" / "take-1.wav").size(), 12u);  // left alone
}

TEST(TrainingCommands, AnEmptyTakeIsAHeaderOnlyFileAtMinus180) {
    TrainingRig rig;
    ASSERT_EQ(rig.call("start_recording"), ok_outcome("null"));
    const auto out = rig.call("stop_recording");
    const fs::path path = rig.data / "takes" / "take-1.wav";
    EXPECT_EQ(out, ok_outcome(R"({"path":")" + path.string() + R"(","seconds":0.0,"peakDb":-180.0})"));
    const auto bytes = base::testing::read_file_bytes(path);
    // The float header: the format chunk with its cbSize, a fact chunk, the data chunk.
    ASSERT_EQ(bytes.size(), 58u);
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
               std::uint32_t(bytes[at + 3]) << 24;
    };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(u32(4), 50u);
    EXPECT_EQ(u32(16), 18u);
    EXPECT_EQ(u32(20), 3u | 1u << 16);  // IEEE float, one channel
    EXPECT_EQ(u32(24), 48000u);
    EXPECT_EQ(u32(28), 192000u);
    EXPECT_EQ(std::string(bytes.begin() + 38, bytes.begin() + 42), "fact");
    EXPECT_EQ(u32(46), 0u);
    EXPECT_EQ(u32(54), 0u);
}

TEST(TrainingCommands, WritesTheChosenChannelWithItsPeak) {
    struct Case {
        const char* name;
        float amplitude;
        float peak_db;  // expected, within 0.01 dB
    };
    const Case cases[] = {{"full-scale sine", 1.0f, 0.0f}, {"half scale", 0.5f, -6.0206f}, {"clipping", 2.0f, 6.0206f}};
    for (const Case& c : cases) {
        TrainingRig rig;
        ASSERT_EQ(rig.call("start_recording", R"({"channel":1})"), ok_outcome("null"));
        std::vector<float> frames;
        for (int i = 0; i < 4800; ++i) {
            frames.push_back(0.9f);  // channel 0 is not recorded
            frames.push_back(c.amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * 1000 * (i + 12) / 48000.0)));
        }
        rig.play(frames);
        const auto level = rig.call("recording_level");
        ASSERT_TRUE(level.ok);
        EXPECT_NEAR(std::stod(level.json), c.amplitude, 1e-4) << c.name;
        EXPECT_EQ(rig.call("recording_level"), ok_outcome("0.0")) << c.name;  // read and reset
        const json::Value reply = rig.stop(R"({"label":"sine"})");
        EXPECT_EQ(testing::number_at(reply, "seconds"), 0.1) << c.name;
        EXPECT_NEAR(testing::number_at(reply, "peakDb"), c.peak_db, 0.01) << c.name;
        const fs::path path = rig.data / "takes" / "sine-1.wav";
        const auto bytes = base::testing::read_file_bytes(path);
        ASSERT_EQ(bytes.size(), 58u + 4800 * 4) << c.name;
        if (auto soxi = testing::soxi_report(path)) {
            EXPECT_EQ(soxi->channels, "1");
            EXPECT_EQ(soxi->rate, "48000");
            EXPECT_EQ(soxi->bits, "32");
            EXPECT_EQ(soxi->encoding, "Floating Point PCM");
            EXPECT_EQ(soxi->samples, "4800");
        }
    }
}

TEST(TrainingCommands, RefusalsLeaveTheRecorderAsItWas) {
    TrainingRig rig;
    EXPECT_EQ(rig.call("stop_recording"), refused_outcome("Not recording."));
    EXPECT_EQ(rig.call("recording_level"), ok_outcome("0.0"));
    EXPECT_EQ(rig.call("start_recording", R"({"channel":2})"),
              refused_outcome("Mic has 2 input channels; channel 3 doesn't exist."));
    EXPECT_EQ(rig.call("start_recording", R"({"device":"Guitar"})"),
              refused_outcome("Input \"Guitar\" isn't connected."));
    EXPECT_FALSE(rig.recording.capture.lock()->has_value());
    ASSERT_EQ(rig.call("start_recording", R"({"device":"Mic"})"), ok_outcome("null"));
    EXPECT_EQ(rig.call("start_recording"), refused_outcome("Already recording."));
    rig.play(std::vector<float>(960, 0.25f));
    const json::Value reply = rig.stop();
    EXPECT_EQ(testing::number_at(reply, "seconds"), 0.01);  // the first capture kept recording
}

TEST(TrainingCommands, ATakeThatCannotBeWrittenIsKeptUntilAWriteSucceeds) {
    TrainingRig rig;
    fs::create_directories(rig.data);
    std::ofstream(rig.data / "takes") << "in the way";  // "takes" cannot be made a folder
    ASSERT_EQ(rig.call("start_recording"), ok_outcome("null"));
    rig.play(std::vector<float>(1920, 0.5f));
    const std::string blocked = base::os_error_text(ENOTDIR);
    EXPECT_EQ(rig.call("stop_recording", R"({"label":"kept"})"), refused_outcome(blocked));
    // The recorder is idle; a start first writes the kept take, and cannot while the way is blocked.
    EXPECT_EQ(rig.call("start_recording"), refused_outcome(blocked));
    EXPECT_FALSE(rig.recording.capture.lock()->has_value());
    fs::remove(rig.data / "takes");
    // An idle stop writes it, under the label it was stopped with.
    const json::Value reply = rig.stop(R"({"label":"other"})");
    EXPECT_EQ(file_name(reply), "kept-1.wav");
    EXPECT_EQ(testing::number_at(reply, "seconds"), 0.02);
    EXPECT_EQ(base::testing::read_file_bytes(rig.data / "takes" / "kept-1.wav").size(), 58u + 960 * 4);
    EXPECT_EQ(rig.call("stop_recording"), refused_outcome("Not recording."));
}

}  // namespace
}  // namespace ortle::desktop::training_commands_test

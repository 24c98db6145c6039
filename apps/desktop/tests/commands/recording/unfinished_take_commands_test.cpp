// The commands on take spools left in the record folder: the listing, discarding, and recovery
// into "Tunvale/Recovered takes" in Documents, as passes or as the raw capture.

#include <gtest/gtest.h>

#include <fstream>

#include "commands/recording/recording_commands.hpp"
#include "ortle/audio/record/float_wav.hpp"
#include "ortle/audio/record/spool.hpp"
#include "ortle/audio/record/take_recording.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/record/io.hpp"
#include "recording_rig.hpp"
#include "spool_fixture.hpp"

namespace ortle::desktop::unfinished_take_commands_test {
namespace {

namespace fs = std::filesystem;
using audio::testing::SpoolFixture;
using testing::ok_outcome;
using testing::refused_outcome;

// A spool of `blocks` blocks of 480 frames on the channels, its description saying `started`.
audio::SpoolEntry spool(const fs::path& folder, const std::string& id, std::vector<std::uint16_t> channels,
                        std::uint64_t started, std::function<double(std::uint64_t)> song = {}) {
    SpoolFixture f;
    f.channels = std::move(channels);
    f.block = 480;
    f.blocks = 10;
    f.song = std::move(song);
    auto entry = audio::testing::write_spool_fixture(f, folder, id);
    std::ofstream(audio::spool_file(entry, "json"), std::ios::trunc)
        << json::write_compact(audio::SpoolMeta{f.channels, f.rate, started});
    entry.started = started;
    return entry;
}

TEST(UnfinishedTakeCommands, ListsTheSpoolsOldestFirst) {
    testing::RecordingRig rig;
    const fs::path folder = rig.data / "Recording";
    spool(folder, "take-300", {0, 3}, 300);
    auto younger = spool(folder, "take-100", {1}, 100);
    fs::remove(audio::spool_file(younger, "f32"));
    std::ofstream(folder / "take-5.json") << "not a description";
    EXPECT_EQ(rig.call("unfinished_takes"),
              ok_outcome(R"([{"id":"take-100","started":100,"seconds":0.0,"inputs":[2]},)"
                         R"({"id":"take-300","started":300,"seconds":0.1,"inputs":[1,4]}])"));
}

TEST(UnfinishedTakeCommands, DiscardRemovesTheFourFilesOnce) {
    testing::RecordingRig rig;
    const fs::path folder = rig.data / "Recording";
    auto entry = spool(folder, "take-7", {0}, 7);
    spool(folder, "take-8", {0}, 8);
    EXPECT_EQ(rig.call("discard_take", R"({"id":"take-7"})"), ok_outcome("null"));
    for (const char* ext : {"f32", "blocks", "clock", "json"}) EXPECT_FALSE(fs::exists(audio::spool_file(entry, ext)));
    EXPECT_EQ(rig.call("discard_take", R"({"id":"take-7"})"), refused_outcome("That take isn't there any more."));
    EXPECT_EQ(rig.call("unfinished_takes"), ok_outcome(R"([{"id":"take-8","started":8,"seconds":0.1,"inputs":[1]}])"));
}

TEST(UnfinishedTakeCommands, RefusalsWithoutAFolderOrWhileRecording) {
    testing::RecordingRig rig;
    spool(rig.data / "Recording", "take-1", {0}, 1);
    auto& engine = rig.run_engine({.input_channels = 2, .input_note = std::nullopt});
    const std::uint16_t channel = 0;
    auto started = audio::start_take_spool(*engine.engine, std::span(&channel, 1), rig.temp.path / "live");
    ASSERT_TRUE(started) << started.error();
    struct Case {
        const char* command;
        const char* args;
        Outcome expected;
    };
    const Case recording[] = {
        {"unfinished_takes", "{}", ok_outcome("[]")},
        {"discard_take", R"({"id":"take-1"})", refused_outcome("Stop recording first.")},
        {"recover_take", R"({"id":"take-1"})", refused_outcome("Stop recording first.")},
    };
    for (const Case& c : recording) EXPECT_EQ(rig.call(c.command, c.args), c.expected) << c.command;
    audio::cancel_take_recording(*engine.engine);

    rig.audio.core.lock()->recording_dir.reset();
    const Case no_folder[] = {
        {"unfinished_takes", "{}", refused_outcome("The recording folder isn't set up yet.")},
        {"discard_take", R"({"id":"take-1"})", refused_outcome("The recording folder isn't set up yet.")},
        {"recover_take", R"({"id":"take-1"})", refused_outcome("The recording folder isn't set up yet.")},
    };
    for (const Case& c : no_folder) EXPECT_EQ(rig.call(c.command, c.args), c.expected) << c.command;
    EXPECT_TRUE(fs::exists(rig.data / "Recording" / "take-1.f32"));
}

TEST(UnfinishedTakeCommands, RecoversPassesWithTheirStartsAndTheRawCaptureOtherwise) {
    testing::RecordingRig rig;
    const fs::path folder = rig.data / "Recording";
    spool(folder, "take-1", {0, 3}, 1, [](std::uint64_t frame) { return 2.0 + static_cast<double>(frame) / 48000; });
    spool(folder, "take-2", {1}, 2);  // the song never played
    const fs::path out = rig.documents / "Tunvale" / "Recovered takes";

    const auto passes = rig.call("recover_take", R"({"id":"take-1"})");
    ASSERT_TRUE(passes.ok) << passes.json;
    const json::Value list = *json::parse_text(passes.json);
    ASSERT_EQ(list.as_array()->size(), 2u);
    const std::pair<const char*, double> expected[] = {{"take-1 pass 1 input 1.wav", 1}, {"take-1 pass 1 input 4.wav", 4}};
    for (std::size_t i = 0; i < 2; ++i) {
        const json::Value& file = (*list.as_array())[i];
        EXPECT_EQ(testing::text_at(file, "path"), (out / expected[i].first).string());
        EXPECT_EQ(testing::number_at(file, "input"), expected[i].second);
        EXPECT_NEAR(testing::number_at(file, "start"), 2.0, 1e-6);
        if (auto soxi = testing::soxi_report(out / expected[i].first)) {
            EXPECT_EQ(soxi->channels, "1");
            EXPECT_EQ(soxi->rate, "48000");
            EXPECT_EQ(soxi->encoding, "Floating Point PCM");
            EXPECT_EQ(soxi->samples, "4800");
        }
    }
    EXPECT_FALSE(fs::exists(folder / "take-1.json"));
    EXPECT_EQ(rig.call("recover_take", R"({"id":"take-1"})"), refused_outcome("That take isn't there any more."));

    EXPECT_EQ(rig.call("recover_take", R"({"id":"take-2"})"),
              ok_outcome(R"([{"path":")" + (out / "take-2 input 2.wav").string() + R"(","input":2,"start":0.0}])"));
    const auto raw = audio::testing::take_samples(out / "take-2 input 2.wav", 48000);
    ASSERT_TRUE(raw);
    ASSERT_EQ(raw->size(), 4800u);
    EXPECT_EQ((*raw)[4799], 4799.0f + 0.25f);  // the fixture's ramp names frame and channel
    EXPECT_EQ(rig.call("unfinished_takes"), ok_outcome("[]"));
}

TEST(UnfinishedTakeCommands, AFailedRecoveryKeepsTheSpool) {
    testing::RecordingRig rig;
    spool(rig.data / "Recording", "take-1", {0}, 1);
    fs::create_directories(rig.documents / "Tunvale");
    std::ofstream(rig.documents / "Tunvale" / "Recovered takes") << "in the way";
    const auto out = rig.call("recover_take", R"({"id":"take-1"})");
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(fs::exists(rig.data / "Recording" / "take-1.f32"));
}

// A pass file a failed stop left in "incoming", 480 frames long.
void left_pass(const fs::path& incoming, const std::string& name) {
    fs::create_directories(incoming);
    const auto bytes = audio::mono_wav_bytes(48000, std::vector<float>(480, 0.25f));
    std::ofstream(incoming / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(UnfinishedTakeCommands, LeftPassesAreListedWithTheSpoolsAndRecoveredUnderAFreeName) {
    testing::RecordingRig rig;
    const fs::path incoming = rig.data / "Recording" / "incoming";
    const fs::path out = rig.documents / "Tunvale" / "Recovered takes";
    spool(rig.data / "Recording", "take-3000000000", {0}, 3);
    left_pass(incoming, "take-2000000000 pass 1 input 2.wav");
    EXPECT_EQ(rig.call("unfinished_takes"),
              ok_outcome(R"([{"id":"take-2000000000","started":2,"seconds":0.01,"inputs":[2]},)"
                         R"({"id":"take-3000000000","started":3,"seconds":0.1,"inputs":[1]}])"));

    // 236 characters and " pass 1 input 1.wav": the longest name a file can have, which
    // leaves no room for a " (2)".
    const std::string longest(236, 'x');
    struct Case {
        const char* what;
        std::string id;
        bool taken;        // the destination has a file of the pass's name already
        std::string kept;  // the recovered file's name; empty: the recovery fails
    };
    const Case cases[] = {
        {"a free name", "take-4", false, "take-4 pass 1 input 1.wav"},
        {"a taken name", "take-5", true, "take-5 pass 1 input 1 (2).wav"},
        {"a taken name too long for a number", longest, true, ""},
    };
    for (const Case& c : cases) {
        const std::string name = c.id + " pass 1 input 1.wav";
        left_pass(incoming, name);
        if (c.taken) {
            fs::create_directories(out);
            std::ofstream(out / name) << "an earlier recovery";
        }
        const auto recovered = rig.call("recover_take", R"({"id":")" + c.id + R"("})");
        if (c.kept.empty()) {
            EXPECT_FALSE(recovered.ok) << c.what;
            EXPECT_NE(recovered.json.find("Could not write "), std::string::npos) << c.what << recovered.json;
            EXPECT_TRUE(fs::exists(incoming / name)) << c.what;
            continue;
        }
        // A pass file without its manifest has no known start on the song.
        EXPECT_EQ(recovered, ok_outcome(R"([{"path":")" + (out / c.kept).string() + R"(","input":1,"start":null}])"))
            << c.what;
        EXPECT_FALSE(fs::exists(incoming / name)) << c.what;
        if (c.taken) {
            EXPECT_EQ(fs::file_size(out / name), std::string("an earlier recovery").size()) << c.what;
        }
    }
}

}  // namespace
}  // namespace ortle::desktop::unfinished_take_commands_test

// The waveform commands on an open project: a take's outline at a resolution, a media file's
// outline in a number of buckets, and the names that are refused before anything is read.

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "commands/recording/recording_commands.hpp"
#include "dispatch/call.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/task_pool.hpp"
#include "document_fixture.hpp"
#include "ortle/audio/record/float_wav.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/record/io.hpp"
#include "song_builder.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop::peak_commands_test {
namespace {

namespace fs = std::filesystem;

// Members are built in the order they are declared: the command set needs the fixture's app, and
// the dispatcher needs both the command set and the pool. The temporary folder comes first, so it
// is destroyed last.
struct PeakRig {
    PeakRig() { register_peak_commands(commands); }
    // Shuts the pool down before any member is destroyed, so that no worker is still using the
    // dispatcher, the commands or the fixture.
    ~PeakRig() { pool.shut_down(); }
    // The arguments must be valid JSON, because the parse result is dereferenced unchecked. The
    // call waits for its outcome, so tests can compare it at once.
    Outcome call(std::string_view name, std::string_view args) {
        return call_and_wait(dispatcher, name, *json::parse_text(args));
    }
    // A project saved as "<temp>/Riff.tnv" whose track takes "001 Gtr.wav" and a take whose
    // file climbs out of the media folder.
    void open() {
        project::AudioTrack track;
        track.id = "a-1";
        track.name = "Gtr";
        project::Take take;
        take.id = "take-1";
        take.file = "001 Gtr.wav";
        project::Take outside = take;
        outside.id = "take-2";
        outside.file = "../outside.wav";
        track.takes = {take, outside};
        project::Project project;
        project.arrangement.audio_tracks = {track};
        // The song's path decides the media folder: "Riff.tnv" goes with "Riff Audio" beside it,
        // where the tests write their files.
        fixture.open(core::testing::SongBuilder().build(), project, (temp.path / "Riff.tnv").string());
    }
    void write(const fs::path& path, std::uint32_t rate, const std::vector<float>& samples) {
        fs::create_directories(path.parent_path());
        const auto bytes = audio::mono_wav_bytes(rate, samples);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before a command reads it. Writing to the same path again replaces the content.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    base::testing::TempFolder temp{"peak-commands"};
    testing::DocumentFixture fixture;
    CommandSet commands{fixture.app};
    TaskPool pool{2, 2, "test"};
    Dispatcher dispatcher{commands, pool};
};

// A refusal carries its sentence as a JSON string, quotes and escapes included.
Outcome refused(const std::string& sentence) { return {false, json::write_compact(sentence)}; }

TEST(PeakCommands, NothingWithoutASong) {
    PeakRig rig;
    EXPECT_EQ(rig.call("take_peaks", R"({"take":"take-1","bucketsPerSecond":100})"), refused("No song is open."));
    EXPECT_EQ(rig.call("sample_peaks", R"({"file":"a.wav"})"), refused("No song is open."));
}

TEST(PeakCommands, ATakesOutlineWithNaNBucketsAsNull) {
    PeakRig rig;
    rig.open();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The buckets are (0.5, -0.25), (0.75, NaN) and (NaN, 0.125). NaN samples are passed over, so
    // the last two each get their one real sample as both minimum and maximum.
    rig.write(rig.temp.path / "Riff Audio" / "001 Gtr.wav", 1000, {0.5f, -0.25f, 0.75f, nan, nan, 0.125f});
    // 1000 Hz at 500 buckets a second: two frames a bucket.
    EXPECT_EQ(rig.call("take_peaks", R"({"take":"take-1","bucketsPerSecond":500})"),
              (Outcome{true, R"({"take":"take-1","resolution":0.002,"min":[-0.25,0.75,0.125],"max":[0.5,0.75,0.125]})"}));
    // Now the first bucket holds nothing but NaN and becomes null, while the last has a single
    // frame and still counts. The file was rewritten under the same name, so an outline kept from
    // the first call would fail here.
    rig.write(rig.temp.path / "Riff Audio" / "001 Gtr.wav", 1000, {nan, nan, 1.0f});
    EXPECT_EQ(rig.call("take_peaks", R"({"take":"take-1","bucketsPerSecond":500})"),
              (Outcome{true, R"({"take":"take-1","resolution":0.002,"min":[null,1.0],"max":[null,1.0]})"}));
    EXPECT_EQ(rig.call("take_peaks", R"({"take":"take-9","bucketsPerSecond":100})"), refused("No take take-9."));
}

TEST(PeakCommands, AFileOfTheMediaFolderInBuckets) {
    PeakRig rig;
    rig.open();
    // Five frames with no bucket count give five buckets of one frame each. Here zero is part of
    // every range, unlike in a take's outline: 0.5 alone gives 0.0 to 0.5, and -0.25 gives -0.25
    // to 0.0.
    rig.write(rig.temp.path / "Riff Audio" / "001 Gtr.wav", 1000, {0.5f, -0.25f, 0.75f, 0.0f, -1.0f});
    EXPECT_EQ(rig.call("sample_peaks", R"({"file":"001 Gtr.wav"})"),
              (Outcome{true, R"({"file":"001 Gtr.wav","seconds":0.005,"channels":1,)"
                             R"("min":[0.0,-0.25,0.0,0.0,-1.0],"max":[0.5,0.0,0.75,0.0,0.0]})"}));
    // A null count is accepted like an absent one, but a negative count is refused.
    EXPECT_EQ(rig.call("sample_peaks", R"({"file":"001 Gtr.wav","buckets":null})").ok, true);
    EXPECT_FALSE(rig.call("sample_peaks", R"({"file":"001 Gtr.wav","buckets":-1})").ok);
}

TEST(PeakCommands, NamesOutsideTheMediaFolderAreNotRead) {
    PeakRig rig;
    rig.open();
    // Both files exist, so the refusals below come from the names and not from a missing file.
    rig.write(rig.temp.path / "outside.wav", 1000, {0.5f});
    rig.write(rig.temp.path / "Riff Audio" / "sub" / "a.wav", 1000, {0.5f});
    // The name stored in the project gets the same check as one passed in by the caller.
    EXPECT_EQ(rig.call("take_peaks", R"({"take":"take-2","bucketsPerSecond":100})"),
              refused(R"(Not a sample name: "../outside.wav".)"));
    EXPECT_EQ(rig.call("sample_peaks", R"({"file":"../outside.wav"})"),
              refused(R"(Not a sample name: "../outside.wav".)"));
    // Even a subfolder of the media folder is refused: a sample name has to be a plain file name.
    EXPECT_EQ(rig.call("sample_peaks", R"({"file":"sub/a.wav"})"), refused(R"(Not a sample name: "sub/a.wav".)"));
}

}  // namespace
}  // namespace ortle::desktop::peak_commands_test

// The package commands over the program's real states: the open song shared as a package,
// described, unpacked below Documents/Tunvale/Downloads and opened again with its takes; and a
// package named at start.

#include <gtest/gtest.h>

#include <fstream>

#include "app/arguments.hpp"
#include "document_commands.hpp"
#include "file_bytes.hpp"
#include "ortle/audio/record/float_wav.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/project/container/project_file.hpp"
#include "recording_rig.hpp"

namespace ortle::desktop::share_commands_test {
namespace {

namespace fs = std::filesystem;
using testing::ok_outcome;
using testing::refused_outcome;

// A saved project "My Song.tnv" with one recorded take in "My Song Audio".
fs::path saved_project(const fs::path& folder) {
    // The project file, its audio folder and the take's file name must agree: the song is saved as
    // "My Song.tnv", its samples lie in "My Song Audio" beside it, and the take names just
    // "take-1.wav" within that folder.
    core::Song song = testing::small_song();
    song.title = "My Song";
    auto bytes = core::write_kve_song(song);
    EXPECT_TRUE(bytes);
    project::Project p = testing::small_project();
    project::AudioTrack track;
    track.id = "a-1";
    track.name = "Guitar DI";
    project::Take take;
    take.id = "take-1";
    take.file = "take-1.wav";
    take.sample_rate = 48000;
    // In seconds: 0.1 s at 48000 Hz is 4800 samples, the number written to the WAV below. The clip
    // uses the same length, so it covers the whole take.
    take.length = 0.1;
    track.takes = {take};
    project::AudioClip clip;
    clip.id = "clip-1";
    clip.take = "take-1";
    clip.length = 0.1;
    track.clips = {clip};
    p.arrangement.audio_tracks = {track};
    const fs::path path = folder / "My Song.tnv";
    // Creates the project folder along with the audio folder, so this has to come before both the
    // WAV and the project are written.
    fs::create_directories(folder / "My Song Audio");
    const std::vector<float> samples(4800, 0.25f);
    EXPECT_TRUE(base::testing::write_file_bytes(folder / "My Song Audio" / "take-1.wav",
                                                audio::mono_wav_bytes(48000, samples)));
    EXPECT_TRUE(project::save_project(path, *bytes, p));
    return path;
}

// Gives a JSON string with its quotes and escapes, so a path can be spliced into raw arguments
// without quotes of their own around it.
std::string quoted(const fs::path& path) { return json::write_compact(path.string()); }

TEST(ShareCommands, WithoutASongNothingIsWritten) {
    testing::RecordingRig rig;
    const fs::path dest = rig.temp.path / "out.tnvpkg";
    EXPECT_EQ(rig.call("share_package", R"({"dest":)" + quoted(dest) + R"(,"info":{},"audioFiles":[]})"),
              refused_outcome("No song is open."));
    EXPECT_FALSE(fs::exists(dest));
}

TEST(ShareCommands, TheInfoArgumentIsReadAsShareInfo) {
    testing::RecordingRig rig;
    // No song is open in this test, so even well-formed info ends in a refusal and the path is
    // never written.
    const auto args = [](const std::string& info) { return R"({"dest":"/x.tnvpkg","info":)" + info + R"(,"audioFiles":[]})"; };
    EXPECT_EQ(rig.call("share_package", args("null")),
              refused_outcome("invalid args `info` for command `share_package`: invalid type: null, expected struct "
                              "ShareInfo"));
    EXPECT_EQ(rig.call("share_package", R"({"dest":"/x.tnvpkg","audioFiles":[]})"),
              refused_outcome("invalid args `info` for command `share_package`: command share_package missing required "
                              "key info"));
    // An empty object passes, so every field of the info may be left out. The refusal is now about
    // the song, which shows that the arguments are read before the open song is looked for.
    EXPECT_TRUE(rig.call("share_package", args("{}")) == refused_outcome("No song is open."));
    // Info may also come as an array read by position. The first four values are accepted, null
    // among them, and the fifth is one too many.
    EXPECT_EQ(rig.call("share_package", args(R"(["",null,[],true,1])")),
              refused_outcome("invalid args `info` for command `share_package`: invalid length 5, expected fewer "
                              "elements in array"));
}

TEST(ShareCommands, ASharedSongOpensAgainWithItsTakes) {
    testing::RecordingRig rig;
    const fs::path project = saved_project(rig.temp.path / "work");
    ASSERT_TRUE(rig.call("open_document", R"({"path":)" + quoted(project) + "}").ok);
    const fs::path dest = rig.temp.path / "out" / "My Song.tnvpkg";
    fs::create_directories(dest.parent_path());

    // The info is normalised on the way in: difficulty 9 comes back as 5, and the tag " Rock " is
    // trimmed and lowercased to "rock".
    const Outcome shared = rig.call(
        "share_package",
        R"({"dest":)" + quoted(dest) + R"(,"info":{"difficulty":9,"tags":[" Rock "],"original":true},"audioFiles":[]})");
    ASSERT_TRUE(shared.ok) << shared.json;
    EXPECT_NE(shared.json.find(R"("difficulty":5,"tags":["rock"],"original":true,"tempo":)"), std::string::npos);
    EXPECT_NE(shared.json.find(R"("containsAi":false,"aiTracks":[],"audio":[])"), std::string::npos);
    EXPECT_EQ(rig.call("package_info", R"({"path":)" + quoted(dest) + "}"), shared);

    const fs::path downloads = rig.documents / "Tunvale" / "Downloads";
    // Unpacking the same package again never reuses a folder: the second and third rounds get "
    // (2)" and " (3)" after the name.
    for (const char* name : {"My Song", "My Song (2)", "My Song (3)"}) {
        const Outcome opened = rig.call("open_package", R"({"path":)" + quoted(dest) + "}");
        const fs::path folder = downloads / name;
        EXPECT_EQ(opened, ok_outcome(R"({"folder":)" + quoted(folder) + R"(,"songPath":)" +
                                     quoted(folder / "song.ortle") + R"(,"meta":)" + shared.json + "}"));
    }
    // Opens a numbered copy, so the take has to be found from the unpacked song's own place and
    // not from the first folder.
    ASSERT_TRUE(rig.call("open_document", R"({"path":)" + quoted(downloads / "My Song (2)" / "song.ortle") + "}").ok);
    // The take is read from "song Audio" beside the unpacked song.
    const Outcome peaks = rig.call("take_peaks", R"({"take":"take-1","bucketsPerSecond":10})");
    EXPECT_TRUE(peaks.ok) << peaks.json;

    const fs::path take = project.parent_path() / "My Song Audio" / "take-1.wav";
    EXPECT_EQ(rig.call("open_package", R"({"path":)" + quoted(take) + "}"), refused_outcome("Not a Tunvale package."));
    // Still the three folders from the loop: the refused WAV left none behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(downloads), fs::directory_iterator{}), 3);
}

TEST(ShareCommands, APackageNamedAtStartIsUnpackedAndItsSongOpened) {
    testing::RecordingRig rig;
    const fs::path project = saved_project(rig.temp.path / "work");
    ASSERT_TRUE(rig.call("open_document", R"({"path":)" + quoted(project) + "}").ok);
    const fs::path dest = rig.temp.path / "given.ortlepkg";
    ASSERT_TRUE(rig.call("share_package", R"({"dest":)" + quoted(dest) + R"(,"info":{},"audioFiles":[]})").ok);
    // Stands in for a path given at launch, and has to be added before startup_path asks for it.
    rig.app.states().find<OpenedFiles>()->add(dest.string());
    // The folder is called "My Song" although the package is given.ortlepkg, so its name doesn't
    // come from the package's file name.
    const fs::path song = rig.documents / "Tunvale" / "Downloads" / "My Song" / "song.ortle";
    // The reply is the unpacked song's path, not the package's. Opening it remains a separate
    // call.
    EXPECT_EQ(rig.call("startup_path"), ok_outcome(quoted(song)));
    EXPECT_TRUE(rig.call("open_document", R"({"path":)" + quoted(song) + "}").ok);
}

}  // namespace
}  // namespace ortle::desktop::share_commands_test

// The clip edits that keep their recordings, through the dispatcher: snapping to the song's
// grid, nudging, reversing and crossfading with their argument readers, normalising against
// sox's own measure of the clip's peak, and every command's refusal without a song.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "clip_builders.hpp"
#include "document_commands.hpp"
#include "mixer_rig.hpp"
#include "ortle/core/song/song.hpp"
#include "programs.hpp"
#include "song_builder.hpp"

namespace clip_edit_commands_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;

namespace {

namespace fs = std::filesystem;
using project::testing::audio_clip;

// Left without a file name, a take is called after its id, so take("take-1", 30) plays take-1.wav.
// The name is built from t.id because id has already been moved from at that point. No file is
// written; a test that needs audio makes it itself.
project::Take take(std::string id, double length, std::string file = "") {
    project::Take t;
    t.id = std::move(id);
    t.file = file.empty() ? t.id + ".wav" : std::move(file);
    t.length = length;
    t.sample_rate = 48000;
    return t;
}

// a-1 holds take-1 (30 s) with clip-1 at 0+2 (from 0) and clip-2 at 2+2 (from 10).
void clips_given(project::Project& p) {
    // clip-1 ends at 2 s, exactly where clip-2 begins. That lets the pair be crossfaded as it
    // stands, while moving clip-1 later by 1 s is enough to make the two overlap.
    auto& a = p.arrangement.audio_tracks[0];
    a.takes = {take("take-1", 30)};
    a.clips = {audio_clip("clip-1", 0, 2), audio_clip("clip-2", 2, 2, 0, 0, "take-1", 10)};
}

// The reference points into p, so p has to outlive it. Tests that look at several clips therefore
// keep the project in a local first.
const project::AudioClip& clip_of(const project::Project& p, const std::string& id) {
    for (const auto& c : p.arrangement.audio_tracks[0].clips)
        if (c.id == id) return c;
    // A wrong id ends the test with this exception, which GoogleTest reports as a failure, so no
    // caller has to check for a missing clip.
    throw std::runtime_error("no clip " + id);
}

// Needs an open document, since the guard is dereferenced twice without a check. The lock is held
// while the engine is asked, and the path is returned by value, so it stays good after the guard
// is released.
fs::path media_of(MixerRig& rig) {
    auto guard = rig.docs().lock();
    return rig.docs().engine().media_folder(**guard);
}

// Each row gives a label, the project's setup, the command and its JSON, the expected outcome, the
// refusal's sentence and a check of the project afterwards. Rows that change something leave the
// sentence empty, and refused rows leave the check empty.
TEST(ClipEditCommands, EditsAndTheirArguments) {
    run_mixer_cases({
        {"nudge", clips_given, "nudge_clips", R"({"track":"a-1","clips":["clip-2"],"seconds":1.5})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_EQ(clip_of(p, "clip-2").start, 3.5); }},
        {"nudge before the start", clips_given, "nudge_clips", R"({"track":"a-1","clips":["clip-1"],"seconds":-0.1})",
         Did::Refused, "That would move a clip before the song's start.", {}},
        {"nudge onto the next clip", clips_given, "nudge_clips", R"({"track":"a-1","clips":["clip-1"],"seconds":1})",
         Did::Refused, "a-1: clips clip-1 and clip-2 overlap", {}},
        {"reverse", clips_given, "reverse_clips", R"({"track":"a-1","clips":["clip-1"]})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_TRUE(clip_of(p, "clip-1").reversed); }},
        {"reverse on no track", clips_given, "reverse_clips", R"({"track":"a-7","clips":["clip-1"]})", Did::Refused,
         "No audio track a-7.", {}},
        {"crossfade without a length", clips_given, "crossfade_clips", R"({"track":"a-1","left":"clip-1","right":"clip-2"})",
         Did::Changed, "",
         [](const project::Project& p) {
             // With no length given the crossfade is 0.02 s long and centred on the cut: clip-2
             // starts half of it early, at 2 - 0.02 / 2 = 1.99. A null length, in the next row,
             // gives the same default.
             EXPECT_DOUBLE_EQ(clip_of(p, "clip-1").fade_out, 0.02);
             EXPECT_DOUBLE_EQ(clip_of(p, "clip-2").start, 1.99);
         }},
        {"crossfade with a null length", clips_given, "crossfade_clips",
         R"({"track":"a-1","left":"clip-1","right":"clip-2","length":null})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_DOUBLE_EQ(clip_of(p, "clip-2").fade_in, 0.02); }},
        {"crossfade with a text length", clips_given, "crossfade_clips",
         R"({"track":"a-1","left":"clip-1","right":"clip-2","length":"0.1"})", Did::Refused,
         "invalid args `length` for command `crossfade_clips`: invalid type: string \"0.1\", expected f64", {}},
        {"crossfade too long", clips_given, "crossfade_clips",
         R"({"track":"a-1","left":"clip-1","right":"clip-2","length":10.5})", Did::Refused,
         "Choose a crossfade from 2 ms to 10 s.", {}},
        {"normalise out of range", clips_given, "normalise_clips",
         R"({"track":"a-1","clips":["clip-1"],"targetDb":3})", Did::Refused, "Normalise to between \u221230 and 0 dBFS.",
         {}},
        {"normalise a clip without its take",
         [](project::Project& p) {
             // The usual clips have to be put in first, because clips_given replaces both lists.
             // Only then is clip-1 pointed at a take the track does not hold.
             clips_given(p);
             p.arrangement.audio_tracks[0].clips[0].take = "take-9";
         },
         "normalise_clips", R"({"track":"a-1","clips":["clip-1"],"targetDb":null})", Did::Refused,
         "Clip clip-1 has no take.", {}},
        {"normalise a take whose file is no plain name",
         [](project::Project& p) {
             // This test makes no audio file at all, so the sentence expected here shows that the
             // name is refused as a name and not because reading it failed.
             clips_given(p);
             p.arrangement.audio_tracks[0].takes[0].file = "../elsewhere.wav";
         },
         "normalise_clips", R"({"track":"a-1","clips":["clip-1"]})", Did::Refused,
         "Take: ../elsewhere.wav is not a file of the media folder.", {}},
        {"snap with a text grid", clips_given, "snap_clips", R"({"track":"a-1","clips":["clip-1"],"grid":"4"})",
         Did::Refused, "invalid args `grid` for command `snap_clips`: invalid type: string \"4\", expected f64", {}},
    });
}

TEST(ClipEditCommands, SnapFollowsTheSongsGrid) {
    MixerRig rig;
    project::Project p = mixer_project();
    clips_given(p);
    // Four bars at 120 BPM last 8 s, and a grid of 4 puts a line every 0.5 s. 1.25 lies exactly
    // between 1.0 and 1.5 and has an exact binary value, so it is a true tie; 2.26 is just past
    // the middle of 2.0 and 2.5; 40 is far beyond the song's end.
    p.arrangement.audio_tracks[0].clips = {audio_clip("clip-1", 1.25, 0.1), audio_clip("clip-2", 2.26, 0.1),
                                           audio_clip("clip-3", 40, 1)};
    rig.open(core::testing::SongBuilder().bars(4, 16).guitar().tempo(120).build(), p);
    const Outcome out = rig.call("snap_clips", R"({"track":"a-1","clips":["clip-1","clip-2","clip-3"],"grid":4})");
    ASSERT_TRUE(out.ok) << out.json;
    const project::Project after = rig.project();
    EXPECT_EQ(clip_of(after, "clip-1").start, 1.0) << "halfway goes to the earlier line";
    EXPECT_EQ(clip_of(after, "clip-2").start, 2.5);
    EXPECT_EQ(clip_of(after, "clip-3").start, 8.0) << "the last line, at the played length";
    // Three clips moved, yet one undo takes the whole command back.
    EXPECT_EQ(rig.undo_steps(), 1u);
}

// The largest amplitude sox's stat reports for the stretch of the file.
std::optional<double> sox_maximum(const fs::path& wav, double offset, double length) {
    const auto sh = base::testing::find_program("sh");
    if (!sh) return std::nullopt;
    std::ostringstream command;
    // sox prints the stat report on standard error, so a shell is needed to fold it into the
    // output that is read. The -n stands in for an output file, so no audio is written.
    command << "sox '" << wav.string() << "' -n trim " << offset << ' ' << length << " stat 2>&1";
    const auto out = base::testing::program_output(*sh, {"-c", command.str()});
    if (!out) return std::nullopt;
    const auto at = out->find("Maximum amplitude:");
    if (at == std::string::npos) return std::nullopt;
    // 18 is the length of "Maximum amplitude:". std::stod skips the blanks after it and stops at
    // the end of the number, so the rest of the report does no harm.
    return std::stod(out->substr(at + 18));
}

TEST(ClipEditCommands, NormaliseAgreesWithSox) {
    const auto sox = base::testing::find_program("sox");
    if (!sox) GTEST_SKIP() << "sox is not installed";
    MixerRig rig;
    project::Project p = mixer_project();
    auto& a = p.arrangement.audio_tracks[0];
    a.takes = {take("take-1", 4, "tone.wav")};
    a.takes[0].channels = 2;
    // clip-1 hears 0.5 to 1.5 s of the take and clip-2 hears 2.25 to 3.75 s, so the two stretches
    // share no audio.
    a.clips = {audio_clip("clip-1", 0, 1, 0, 0, "take-1", 0.5),
               audio_clip("clip-2", 1, 1.5, 0, 0, "take-1", 2.25)};
    rig.open(small_song(), p);
    const fs::path media = media_of(rig);
    fs::create_directories(media);
    // A stereo tone that grows louder: each clip hears a different peak.
    ASSERT_EQ(base::testing::run_program(*sox, {"-n", "-r", "48000", "-c", "2", "-e", "floating-point", "-b", "32",
                                                media / "tone.wav", "synth", "4", "sine", "220", "sine", "331", "fade",
                                                "t", "4"}),
              0);
    const Outcome out = rig.call("normalise_clips", R"({"track":"a-1","clips":["clip-1","clip-2"],"targetDb":-1.5})");
    ASSERT_TRUE(out.ok) << out.json;
    const project::Project after = rig.project();
    for (const auto& [id, offset, length] : {std::tuple{"clip-1", 0.5, 1.0}, std::tuple{"clip-2", 2.25, 1.5}}) {
        const auto peak = sox_maximum(media / "tone.wav", offset, length);
        ASSERT_TRUE(peak) << id;
        // The gain is the target less the peak in dB. The tone rises in a straight line over 4 s,
        // so clip-1 peaks near 1.5 / 4 = 0.375, or -8.5 dB, and needs about +7.0 dB; clip-2 peaks
        // near 0.94 and needs about -0.9 dB. One gain shared by both clips would fail here.
        EXPECT_NEAR(clip_of(after, id).gain_db, -1.5 - 20.0 * std::log10(*peak), 0.01) << id;
    }
    EXPECT_EQ(rig.undo_steps(), 1u);
    // The default target.
    ASSERT_TRUE(rig.call("normalise_clips", R"({"track":"a-1","clips":["clip-1"]})").ok);
    const auto peak = sox_maximum(media / "tone.wav", 0.5, 1.0);
    // clip-1 still carries the gain from the first call. The value expected depends on the
    // recording's peak alone, so the new gain must replace the old one and not add to it.
    EXPECT_NEAR(clip_of(rig.project(), "clip-1").gain_db, -0.3 - 20.0 * std::log10(*peak), 0.01);
}

TEST(ClipEditCommands, NoSongIsOpen) {
    MixerRig rig;
    // The rig is never given a song. The arguments are complete and of the right types, so a
    // refusal cannot come from the argument readers, and the ids need not exist.
    for (const auto& [name, args] : std::vector<std::pair<const char*, const char*>>{
             {"snap_clips", R"({"track":"a","clips":[],"grid":1})"},
             {"nudge_clips", R"({"track":"a","clips":[],"seconds":1})"},
             {"reverse_clips", R"({"track":"a","clips":[]})"},
             {"crossfade_clips", R"({"track":"a","left":"c","right":"d"})"},
             {"normalise_clips", R"({"track":"a","clips":[]})"},
             {"join_clips", R"({"track":"a","clips":[]})"},
             {"transpose_clip", R"({"track":"a","clip":"c","semitones":3})"},
             // No engine runs either: what is missing is the song.
             {"warp_clip", R"({"track":"a","clip":"c","bpm":100,"firstBeat":0})"}}) {
        EXPECT_EQ(rig.call(name, args), (Outcome{false, R"("No song is open.")"})) << name;
    }
}

}  // namespace

}  // namespace clip_edit_commands_test

// The note tools, the groove preview and audio to MIDI through the dispatcher, on audio made
// with sox: a click track whose hits the groove finds where aubioonset hears them (within 10 ms)
// with their levels as velocities, over a constant tempo and one that changes; sine notes A2, E3
// and A3 that become keys 45, 52 and 57 (read back from the MIDI export with mido); a thump, a
// noise burst and a click that become keys 36, 42 and 38; the refusals, undo, and a tool that
// changes nothing adding no undo step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "clip_builders.hpp"
#include "ortle/sampler/analysis/clip_to_midi.hpp"
#include "media_take_rig.hpp"
#include "mixer_rig.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/json/record/io.hpp"
#include "ortle/json/write/writer.hpp"
#include "programs.hpp"
#include "recording_rig.hpp"
#include "song_builder.hpp"

namespace midi_tools_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;
using core::testing::SongBuilder;
using project::testing::midi_clip;
using project::testing::audio_clip;
using project::testing::take_of;

namespace {

namespace fs = std::filesystem;
namespace bt = ortle::base::testing;

// A sound placed at each time, mixed into one float WAV file of `seconds`.
struct Hit {
    // Seconds of silence that sox pads in front of the sound, so this is also the time in the file
    // where its attack lies.
    double at;
    std::vector<std::string> synth;  // the sox effects after "-n" that make the sound
};

// Adds sound making to the take rig: a test opens a project whose takes name files such as
// take-1.wav, and `sounds` writes those files into `media`, where the analysis reads them.
struct ToolRig : MediaTakeRig {
    // Renders a silence of the full length and one padded part for each hit, then mixes them all.
    // Returns false as soon as one sox run fails, so callers wrap it in ASSERT_TRUE.
    bool sounds(const std::string& file, double seconds, const std::vector<Hit>& hits) {
        // The work folder carries the file's name, so the parts 0.wav, 1.wav and so on of two
        // takes can't mix.
        const fs::path work = media / ("work-" + file);
        fs::create_directories(work);
        std::vector<fs::path> mix{"-m"};
        const fs::path silence = work / "silence.wav";
        // The silence spans the whole file and goes into every mix, so the result lasts `seconds`
        // even when the last hit ends earlier.
        if (!run_sox({"-n", "-r", "48000", "-c", "1", "-b", "32", "-e", "floating-point", silence, "trim", "0",
                      std::to_string(seconds)}))
            return false;
        mix.push_back(silence);
        // A mix needs at least two inputs, so with no hits the silence itself becomes the file.
        // The rename stays inside `media`.
        if (hits.empty()) {
            fs::rename(silence, media / file);
            fs::remove_all(work);
            return true;
        }
        for (std::size_t i = 0; i < hits.size(); ++i) {
            const fs::path part = work / (std::to_string(i) + ".wav");
            std::vector<fs::path> args{"-n", "-r", "48000", "-c", "1", "-b", "32", "-e", "floating-point", part};
            for (const std::string& s : hits[i].synth) args.push_back(s);
            // sox applies effects in the order given, so the padding has to follow the synth
            // effects: it then shifts the finished sound by `at` seconds.
            args.insert(args.end(), {"pad", std::to_string(hits[i].at)});
            if (!run_sox(args)) return false;
            mix.push_back(part);
        }
        // The trim comes after the mix and cuts whatever would ring past `seconds`, so the file's
        // length always matches the take's.
        mix.insert(mix.end(), {"-b", "32", "-e", "floating-point", media / file, "trim", "0", std::to_string(seconds)});
        const bool ok = run_sox(mix);
        fs::remove_all(work);
        return ok;
    }
    Outcome call(const std::string& name, const std::string& args) { return rig.call(name, args); }
};

// A 30 ms click of 1 kHz at full level, or `db` below it (aubioonset hears no shorter one).
std::vector<std::string> click(double db = 0) {
    // The fade has no rise, which keeps the attack sharp, and the last 20 ms fall to nothing, so
    // the end of the tone doesn't sound like a second hit.
    return {"synth", "0.03", "sine", "1000", "fade", "0", "0.03", "0.02", "vol", std::to_string(db) + "dB"};
}

// The onset times aubioonset hears in the file.
std::vector<double> aubio_onsets(const fs::path& aubio, const fs::path& file) {
    // The times are read as seconds until something isn't a number. A program that fails gives an
    // empty list, which the caller's check for four onsets then reports.
    const auto out = bt::program_output(aubio, {"-i", file});
    std::vector<double> times;
    if (!out) return times;
    std::istringstream lines(*out);
    for (double t; lines >> t;) times.push_back(t);
    return times;
}

// A space lasts 0.125 s at this tempo, so 0.1 / 0.125 = 0.8 and 0.6 / 0.125 = 4.8.
const std::vector<double> kClickTimes{0.1, 0.6, 1.1, 1.6};  // at 120 BPM: spaces 0.8, 4.8, 8.8, 12.8

}  // namespace

// The calls share one history, so their order matters: the quantize makes the only step, the no-op
// and the refusals must leave the count alone, and the final undo relies on that.
TEST(MidiNoteTool, ChangesAsOneStepAndRefusesWithoutChange) {
    ToolRig t;
    t.open(SongBuilder().bars(4, 16).guitar().tempo(120).build(), {}, {});
    {
        // The MIDI clip goes in by editing a copy of the project and opening it again, so the clip
        // is part of the opened state and not an undo step.
        project::Project p = t.rig.project();
        // Both starts lie off the grid of 1, and key 120 is high enough that an octave up leaves
        // the MIDI range.
        p.arrangement.midi_tracks[0].clips = {midi_clip("mc-1", 0, 16, {{1.4, 1, 60, 100}, {5.3, 1, 120, 90}})};
        t.rig.open(SongBuilder().bars(4, 16).guitar().tempo(120).build(), p);
    }
    // Counted after the second open, since every later check is relative to this number.
    const std::size_t steps = t.rig.undo_steps();
    // The empty `notes` list means every note of the clip: both move to the nearest space, 1.4 to
    // 1 and 5.3 to 5.
    Outcome out = t.call("midi_note_tool", R"({"clip":"mc-1","notes":[],"tool":{"op":"quantize","grid":1}})");
    ASSERT_TRUE(out.ok) << out.json;
    EXPECT_NE(out.json.find("\"song\""), std::string::npos);
    auto notes = t.rig.project().arrangement.midi_tracks[0].clips[0].notes;
    EXPECT_EQ(notes[0].at, 1);
    EXPECT_EQ(notes[1].at, 5);
    EXPECT_EQ(t.rig.undo_steps(), steps + 1);

    // Nothing to change: the view, no step.
    out = t.call("midi_note_tool", R"({"clip":"mc-1","notes":[0],"tool":{"op":"velocity"}})");
    ASSERT_TRUE(out.ok) << out.json;
    EXPECT_EQ(t.rig.undo_steps(), steps + 1);

    // The clip holds notes 0 and 1, so index 2 is the first that doesn't exist. Transposing gives
    // 120 + 12 = 132, above 127. The audio groove is refused because no engine runs in this test.
    const struct {
        const char* args;
        const char* sentence;
    } refusals[] = {
        {R"({"clip":"mc-1","notes":[2],"tool":{"op":"delete"}})", "A chosen note no longer exists."},
        {R"({"clip":"mc-1","notes":[],"tool":{"op":"transpose","semitones":12}})",
         "A note would go past the MIDI range (key 132)."},
        {R"({"clip":"mc-2","notes":[],"tool":{"op":"delete"}})", "No MIDI clip mc-2."},
        {R"({"clip":"mc-1","notes":[],"tool":{"op":"groove","source":{"kind":"audio","clip":"clip-1"}}})",
         "Open a song first."},
    };
    for (const auto& r : refusals) EXPECT_EQ(t.call("midi_note_tool", r.args), refused_outcome(r.sentence)) << r.args;
    EXPECT_EQ(t.rig.undo_steps(), steps + 1);
    // A quantize without its grid must fail too. Only the failure is checked, not its wording.
    EXPECT_FALSE(t.call("midi_note_tool", R"({"clip":"mc-1","notes":[],"tool":{"op":"quantize"}})").ok);

    // One undo is enough to reach the quantize, because nothing after it added a step.
    ASSERT_TRUE(t.call("undo", "{}").ok);
    EXPECT_EQ(t.rig.project().arrangement.midi_tracks[0].clips[0].notes[0].at, 1.4);
}

TEST(AudioGroove, ClicksHeardWhereAubioHearsThemWithTheirLevels) {
    ToolRig t;
    if (!t.sox) GTEST_SKIP() << "sox is not installed";
    const core::Song song = SongBuilder().bars(4, 16).guitar().tempo(120).build();
    t.open(song, {take_of("take-1", 2)}, {audio_clip("clip-1", 0, 2)});
    // Loud and quiet clicks alternate, so a velocity given to the wrong hit shows up at once.
    ASSERT_TRUE(t.sounds("take-1.wav", 2, {{kClickTimes[0], click()}, {kClickTimes[1], click(-20)},
                                           {kClickTimes[2], click()}, {kClickTimes[3], click(-20)}}));
    const project::AudioTrack track = t.rig.project().arrangement.audio_tracks[0];

    struct TempoCase {
        const char* name;
        core::Song song;
        // The same clicks at 0.1 to 1.6 s give other spaces when the tempo differs: at 60 BPM a
        // space lasts 0.25 s, so 0.6 s lies at 2.4.
        std::vector<double> spaces;  // where the clicks lie on the song
    };
    // 150 BPM from bar 2 (space 16, 2 s at 120): every click still lies in the first bar.
    const std::vector<TempoCase> tempos{
        {"constant", song, {0.8, 4.8, 8.8, 12.8}},
        {"changing", SongBuilder().bars(4, 16).guitar().tempo(120).effect(0, 16, core::EffectKind::Tempo, 150).build(),
         {0.8, 4.8, 8.8, 12.8}},
        {"slower", SongBuilder().bars(4, 16).guitar().tempo(60).build(), {0.4, 2.4, 4.4, 6.4}},
    };
    // The hits are asked for directly and not through the dispatcher, so each tempo needs only its
    // own timeline and the opened project stays as it is.
    for (const TempoCase& c : tempos) {
        SCOPED_TRACE(c.name);
        const audio::Timeline timeline = audio::build_timeline(0, c.song).main;
        auto hits = sampler::audio_groove_hits(track, track.clips[0], track.takes[0], t.media, timeline);
        ASSERT_TRUE(hits) << hits.error();
        ASSERT_EQ(hits->size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            // The tolerance is 0.08 spaces in all three cases, which at 60 BPM amounts to 20 ms.
            EXPECT_NEAR((*hits)[i].position, c.spaces[i], 0.01 / 0.125) << i;  // within 10 ms at 120 BPM
            // -20 dB is 63.5 before rounding: a peak a hair off a tenth rounds either way.
            EXPECT_NEAR((*hits)[i].velocity, i % 2 == 0 ? 127 : 64, 1) << i;
        }
    }
    // This comparison runs only where aubioonset is installed. Without it the rest of the test
    // still goes on.
    if (const auto aubio = bt::find_program("aubioonset")) {
        const std::vector<double> heard = aubio_onsets(*aubio, t.media / "take-1.wav");
        ASSERT_EQ(heard.size(), 4u);
        const audio::Timeline timeline = audio::build_timeline(0, song).main;
        auto hits = sampler::audio_groove_hits(track, track.clips[0], track.takes[0], t.media, timeline);
        ASSERT_TRUE(hits);
        // Multiplying by 0.125 turns spaces back into seconds, which holds here because this
        // timeline has a constant 120 BPM.
        for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR((*hits)[i].position * 0.125, heard[i], 0.010) << i;
    }

    // The preview needs the engine for an audio source only; it changes nothing.
    EXPECT_EQ(t.call("midi_groove_of", R"({"source":{"kind":"audio","clip":"clip-1"}})"),
              refused_outcome("Open a song first."));
    // A swing is worked out from its own numbers, so it answers before the engine runs.
    EXPECT_TRUE(t.call("midi_groove_of", R"({"source":{"kind":"swing","grid":2,"amount":60}})").ok);
    t.rig.run_engine();
    const Outcome out = t.call("midi_groove_of", R"({"source":{"kind":"audio","clip":"clip-1","grid":4}})");
    ASSERT_TRUE(out.ok) << out.json;
    auto groove = json::read_text<project::Groove>(out.json);
    ASSERT_TRUE(groove) << out.json;
    // The clicks from 0.8 to 12.8 fit in one bar of 16 spaces, and a grid of 4 splits it into 16 /
    // 4 = 4 slots, one click in each.
    EXPECT_EQ(groove->length, 16);
    ASSERT_EQ(groove->offsets.size(), 4u);
    for (double o : groove->offsets) EXPECT_NEAR(o, 0.8, 0.08);  // every click is 0.1 s late of its beat
    // Slot 0 holds a click at full level and slot 1 one that is 20 dB quieter.
    EXPECT_GT(groove->velocities[0], groove->velocities[1]);
    EXPECT_EQ(t.rig.changed_events(), 0u);

    // Refusals before the file is read, and a clip that hears nothing.
    project::Project p = t.rig.project();
    auto& a = p.arrangement.audio_tracks[0];
    a.clips.push_back(audio_clip("clip-2", 4, 1));
    a.clips.back().reversed = true;
    // No take has the id take-9, so this clip has no recording to read.
    a.clips.push_back(audio_clip("clip-3", 6, 1, 0, 0, "take-9"));
    // Together with its offset this clip plays only 1.9 to 1.95 s of the take, while the last
    // click is over at 1.63 s.
    a.clips.push_back(audio_clip("clip-4", 8, 0.05));
    a.clips.back().offset = 1.9;  // past the last click
    t.rig.open(song, p);
    // The project was opened anew, so the engine is started again. Otherwise the rows below could
    // meet the refusal for a missing song first.
    t.rig.run_engine();
    const struct {
        const char* clip;
        const char* sentence;
    } refusals[] = {{"clip-9", "No audio clip clip-9."},
                    {"clip-2", "A reversed clip has no groove to take."},
                    {"clip-3", "That clip's recording is missing."},
                    {"clip-4", "No hits were found in that clip."}};
    for (const auto& r : refusals)
        EXPECT_EQ(t.call("midi_groove_of", std::string(R"({"source":{"kind":"audio","clip":")") + r.clip + "\"}}"),
                  refused_outcome(r.sentence))
            << r.clip;
}

TEST(AudioToMidiTrack, MelodyBecomesKeysAndTimesTheExportHolds) {
    ToolRig t;
    if (!t.sox) GTEST_SKIP() << "sox is not installed";
    const core::Song song = SongBuilder().bars(4, 16).guitar().tempo(120).build();
    // The first clip starts 1 s into the song, so a mix-up of file time and song time would shift
    // its notes by 8 spaces.
    t.open(song, {take_of("take-1", 2), take_of("take-2", 1)},
           {audio_clip("clip-1", 1, 2), audio_clip("clip-2", 4, 1, 0, 0, "take-2")});
    // Each tone lasts 0.4 s with short fades at both ends. With starts 0.5 s apart, 0.1 s of
    // silence parts one note from the next.
    const auto note = [](const char* pitch) {
        return std::vector<std::string>{"synth", "0.4", "sine", pitch, "fade", "0.005", "0.4", "0.05", "vol", "0.5"};
    };
    ASSERT_TRUE(t.sounds("take-1.wav", 2, {{0.1, note("A2")}, {0.6, note("E3")}, {1.1, note("A3")}}));
    ASSERT_TRUE(t.sounds("take-2.wav", 1, {{0.05, note("E2")}, {0.5, note("A2")}}));

    EXPECT_EQ(t.call("audio_to_midi_track", R"({"clip":"clip-1","kind":"melody"})"),
              refused_outcome("Open a song first."));
    t.rig.run_engine();
    const std::size_t steps = t.rig.undo_steps();
    const Outcome out = t.call("audio_to_midi_track", R"({"clip":"clip-1","kind":"melody"})");
    ASSERT_TRUE(out.ok) << out.json;
    EXPECT_NE(out.json.find("\"status\""), std::string::npos);  // the view, not the track's id
    EXPECT_EQ(t.rig.undo_steps(), steps + 1);

    // `made` refers into this copy, and the undo check below compares with its track count, so it
    // has to be taken while the new track exists.
    const project::Project p = t.rig.project();
    const project::MidiTrack& made = p.arrangement.midi_tracks.back();
    EXPECT_EQ(made.name, "Take (MIDI)");
    EXPECT_EQ(made.program, 0);  // the middle key 52 is not below 48
    EXPECT_FALSE(made.drums);
    ASSERT_EQ(made.clips.size(), 1u);
    const auto& notes = made.clips[0].notes;
    ASSERT_EQ(notes.size(), 3u);
    const int keys[] = {45, 52, 57};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(notes[i].key, keys[i]);
        // The clip starts 1 s (8 spaces) into the song; each note 0.5 s (4 spaces) after the one before.
        EXPECT_NEAR(made.clips[0].start + notes[i].at, 8.8 + 4.0 * static_cast<double>(i), 0.2) << i;
        // A tone of 0.4 s is 3.2 spaces, so this loose bound only rules out notes that shrink to
        // almost nothing.
        EXPECT_GE(notes[i].length, 0.25);
        EXPECT_GE(notes[i].velocity, 100);  // equally loud notes
    }

    if (const auto python = bt::python_with_modules("mido")) {
        const fs::path mid = t.rig.temp.path / "melody.mid";
        // The path goes through the JSON writer so that backslashes and quotes in it are escaped.
        ASSERT_TRUE(t.call("export_midi", R"({"path":)" + json::write_compact(json::Value(mid.string())) + "}").ok);
        const fs::path script = t.rig.temp.path / "notes.py";
        // The stream is a temporary that closes at the end of this statement, so the script is
        // complete before Python runs it. mido yields the time since the last message in seconds
        // while playing through a file, hence the running sum.
        std::ofstream(script) << R"(import sys, mido
f = mido.MidiFile(sys.argv[1])
t = 0.0
for m in f:
    t += m.time
    if m.type == 'note_on' and m.velocity > 0 and m.channel != 9:
        print(m.note, round(t, 3))
)";
        const auto printed = bt::program_output(*python, {script, mid});
        ASSERT_TRUE(printed);
        std::istringstream lines(*printed);
        std::vector<std::pair<int, double>> heard;
        for (int k; lines >> k;) {
            double at = 0;
            lines >> at;
            // Lower keys are dropped; the three expected ones start at 45.
            if (k >= 40) heard.emplace_back(k, at);
        }
        // The guitar track holds no notes; the new track's notes sound at 1.1, 1.6 and 2.1 s.
        ASSERT_EQ(heard.size(), 3u) << *printed;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(heard[i].first, keys[i]);
            EXPECT_NEAR(heard[i].second, 1.1 + 0.5 * static_cast<double>(i), 0.03) << i;
        }
    }

    ASSERT_TRUE(t.call("undo", "{}").ok);
    // A single undo takes away the track together with its clip and notes.
    EXPECT_EQ(t.rig.project().arrangement.midi_tracks.size(), p.arrangement.midi_tracks.size() - 1);

    // Keys 40 and 45: the upper middle one (45) lies below 48, so a bass plays them.
    ASSERT_TRUE(t.call("audio_to_midi_track", R"({"clip":"clip-2","kind":"melody"})").ok);
    const project::MidiTrack low = t.rig.project().arrangement.midi_tracks.back();
    EXPECT_EQ(low.program, 33);
    ASSERT_EQ(low.clips.size(), 1u);
    ASSERT_EQ(low.clips[0].notes.size(), 2u);
    // E2 is key 40 and A2 is key 45, listed in the order they sound.
    EXPECT_EQ(low.clips[0].notes[0].key, 40);
    EXPECT_EQ(low.clips[0].notes[1].key, 45);
}

TEST(AudioToMidiTrack, DrumsByTheirAttackAndTheRefusals) {
    ToolRig t;
    if (!t.sox) GTEST_SKIP() << "sox is not installed";
    const core::Song song = SongBuilder().bars(4, 16).guitar().tempo(120).build();
    t.open(song, {take_of("take-1", 2), take_of("take-2", 1)},
           {audio_clip("clip-1", 0, 2), audio_clip("clip-2", 4, 1, 0, 0, "take-2"), audio_clip("clip-3", 6, 1)});
    // The attacks differ in where their energy lies: at 60 Hz, spread over the whole spectrum, and
    // at 1 kHz. None has a fade-in, so each starts sharply.
    ASSERT_TRUE(t.sounds("take-1.wav", 2,
                         {{0.1, {"synth", "0.15", "sine", "60", "fade", "0", "0.15", "0.12"}},
                          {0.6, {"synth", "0.1", "whitenoise", "fade", "0", "0.1", "0.08", "vol", "0.5"}},
                          {1.1, {"synth", "0.05", "sine", "1000", "fade", "0", "0.05", "0.04"}}}));
    // The silent file exists on purpose: the refusals for clip-2 then come from listening to it
    // and not from a missing recording.
    ASSERT_TRUE(t.sounds("take-2.wav", 1, {}));
    t.rig.run_engine();

    const Outcome out = t.call("audio_to_midi_track", R"({"clip":"clip-1","kind":"drums"})");
    ASSERT_TRUE(out.ok) << out.json;
    const project::MidiTrack made = t.rig.project().arrangement.midi_tracks.back();
    EXPECT_TRUE(made.drums);
    EXPECT_EQ(made.program, 0);
    ASSERT_EQ(made.clips.size(), 1u);
    ASSERT_EQ(made.clips[0].notes.size(), 3u);
    const int keys[] = {36, 42, 38};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(made.clips[0].notes[i].key, keys[i]) << i;
        // A drum note is one space long whatever the sound lasts: the thump's 0.15 s would be 1.2
        // spaces and the click's 0.05 s only 0.4.
        EXPECT_EQ(made.clips[0].notes[i].length, 1);
    }

    project::Project p = t.rig.project();
    // Index 2 is clip-3, which plays the same take as clip-1, so only the reversal can cause its
    // refusal.
    p.arrangement.audio_tracks[0].clips[2].reversed = true;
    t.rig.open(song, p);
    t.rig.run_engine();
    const struct {
        const char* args;
        const char* sentence;
    } refusals[] = {
        {R"({"clip":"clip-9","kind":"drums"})", "No clip clip-9."},
        {R"({"clip":"clip-3","kind":"melody"})", "Turn Reverse off first: a reversed clip plays its notes backwards."},
        {R"({"clip":"clip-2","kind":"drums"})", "No hits were found in that clip."},
        {R"({"clip":"clip-2","kind":"melody"})",
         "No notes with a clear pitch were found (it works on one note at a time)."},
    };
    // Counted after the reopening, so the step made by the drum track above plays no part.
    const std::size_t steps = t.rig.undo_steps();
    for (const auto& r : refusals)
        EXPECT_EQ(t.call("audio_to_midi_track", r.args), refused_outcome(r.sentence)) << r.args;
    EXPECT_EQ(t.rig.undo_steps(), steps);
    // A kind other than melody or drums fails, even on a clip that converts well.
    EXPECT_FALSE(t.call("audio_to_midi_track", R"({"clip":"clip-1","kind":"bass"})").ok);
}

}  // namespace midi_tools_test

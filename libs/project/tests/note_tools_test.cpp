// The piano roll's note tools on one clip (every tool's rules, refusals leaving the clip as it
// was, the order afterwards) and the groove sources they and the groove preview resolve
// (swing, MIDI clip with the bar-length rule, audio through a given reader, template).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "clip_builders.hpp"
#include "ortle/json/record/io.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/project/groove/groove_source.hpp"
#include "ortle/project/midi/note_tools.hpp"

using namespace ortle;
using namespace ortle::project;
using project::testing::audio_clip;
using project::testing::midi_clip;
using project::testing::take_of;

namespace {

using Notes = std::vector<MidiNote>;

// A text that can't be read marks the test as failed and yields a default tool, so the caller
// carries on instead of dereferencing an empty result.
NoteTool tool_of(const std::string& text) {
    auto tool = json::read_text<NoteTool>(text);
    EXPECT_TRUE(tool) << text << ": " << tool.error();
    return tool ? *tool : NoteTool{};
}

// Builds one track m-1 holding the single clip mc-1. run and notes_of depend on that id and on
// both standing at index 0, so further tracks must be appended after it.
Arrangement with_clip(Notes notes, double length = 16, double start = 0) {
    Arrangement a;
    MidiTrack t;
    t.id = "m-1";
    t.clips.push_back(midi_clip("mc-1", start, length, std::move(notes)));
    a.midi_tracks.push_back(std::move(t));
    return a;
}

// Refers into the arrangement, so it must not outlive it; run copies the notes out before its
// local arrangement goes away.
const Notes& notes_of(const Arrangement& a) { return a.midi_tracks[0].clips[0].notes; }

// Runs the tool on a clip of those notes: the notes afterwards, or the sentence (and then the
// clip as it was).
struct ToolRun {
    // Empty after a refusal but also after a delete that clears the clip, so error has to be
    // looked at first.
    Notes notes;
    std::string error;
};

ToolRun run(Notes notes, const std::vector<std::uint64_t>& chosen, const std::string& tool, double length = 16,
        const GrooveContext& context = {}) {
    Arrangement a = with_clip(notes, length);
    const Arrangement before = a;
    auto r = apply_note_tool(a, "mc-1", chosen, tool_of(tool), context);
    if (!r) {
        // Comparing the whole arrangement catches half-done edits. Transposing keys 60 and 120 by
        // 12 is fine for the first note and fails on the second, and the first must still be 60
        // afterwards.
        EXPECT_EQ(a, before) << tool;
        return {{}, r.error()};
    }
    return {notes_of(a), {}};
}

constexpr double kH = 16 - 0.000001;  // the last start a note may take in a clip of 16 spaces

}  // namespace

TEST(NoteTools, EachToolOnItsCases) {
    struct Case {
        const char* name;
        Notes notes;
        // Indices into the notes as they stood before the tool ran. An empty list means every
        // note, and an index listed twice has the tool applied to it twice.
        std::vector<std::uint64_t> chosen;
        std::string tool;
        // In the order after the tool's final sort, which can differ from the order of the input
        // notes.
        Notes want;
        double length = 16;
    };
    // Notes read as start, length, key, velocity. The note at 1.4 of length 1 ends at 2.4:
    // snapping the start to 1 gives length 1.4, snapping the end to 2 as well gives 1, and half
    // strength gives 1.2 for both. The note at 3.9 ends at 3.95, before its new start 4, so it
    // takes the grid's 2 as length; near the clip's end that is cut to the room left. Velocity is
    // scaled, then added to: 40 × 1.5 + 3 = 63, and 50.5 rounds to 51. Legato reaches to the next
    // later start, skipping chord mates, or to the clip's end, and overrides set.
    const Case cases[] = {
        {"quantise keeps the end", {{1.4, 1, 60, 100}}, {}, R"({"op":"quantize","grid":1})", {{1, 1.4, 60, 100}}},
        {"quantise with ends", {{1.4, 1, 60, 100}}, {}, R"({"op":"quantize","grid":1,"ends":true})", {{1, 1, 60, 100}}},
        {"quantise half strength", {{1.4, 1, 60, 100}}, {}, R"({"op":"quantize","grid":1,"strength":0.5})",
         {{1.2, 1.2, 60, 100}}},
        {"strength above 1 acts as 1", {{1.4, 1, 60, 100}}, {}, R"({"op":"quantize","grid":1,"strength":7})",
         {{1, 1.4, 60, 100}}},
        {"strength 0 leaves starts", {{1.4, 1, 60, 100}}, {}, R"({"op":"quantize","grid":1,"strength":-2})",
         {{1.4, 1, 60, 100}}},
        {"a half rounds away from zero", {{2, 1, 60, 100}}, {}, R"({"op":"quantize","grid":4})", {{4, 4, 60, 100}}},
        {"a start pulled past its end takes the grid", {{3.9, 0.05, 60, 100}}, {}, R"({"op":"quantize","grid":2})",
         {{4, 2, 60, 100}}},
        {"or the room left in the clip", {{15.9, 0.05, 60, 100}}, {}, R"({"op":"quantize","grid":8})",
         {{kH, 16 - kH, 60, 100}}},
        {"only the chosen note", {{1.4, 1, 60, 100}, {5.3, 1, 62, 100}}, {1}, R"({"op":"quantize","grid":1})",
         {{1.4, 1, 60, 100}, {5, 1.3, 62, 100}}},
        {"transpose", {{0, 1, 60, 100}, {1, 1, 64, 100}}, {}, R"({"op":"transpose","semitones":-12})",
         {{0, 1, 48, 100}, {1, 1, 52, 100}}},
        {"a repeated index moves a note twice", {{0, 1, 60, 100}}, {0, 0}, R"({"op":"transpose","semitones":5})",
         {{0, 1, 70, 100}}},
        {"velocity set 0 gives 1", {{0, 1, 60, 100}}, {}, R"({"op":"velocity","set":0})", {{0, 1, 60, 1}}},
        {"velocity set 200 gives 127", {{0, 1, 60, 100}}, {}, R"({"op":"velocity","set":200})", {{0, 1, 60, 127}}},
        {"scale 0.5 on 101 gives 51", {{0, 1, 60, 101}}, {}, R"({"op":"velocity","scale":0.5})", {{0, 1, 60, 51}}},
        {"add -200 gives 1", {{0, 1, 60, 101}}, {}, R"({"op":"velocity","add":-200})", {{0, 1, 60, 1}}},
        {"scale and add", {{0, 1, 60, 40}}, {}, R"({"op":"velocity","scale":1.5,"add":3})", {{0, 1, 60, 63}}},
        {"nudge", {{2, 1, 60, 100}}, {}, R"({"op":"nudge","by":-0.5})", {{1.5, 1, 60, 100}}},
        {"nudge stops at 0", {{2, 1, 60, 100}}, {}, R"({"op":"nudge","by":-5})", {{0, 1, 60, 100}}},
        {"nudge stops before the clip's end", {{2, 1, 60, 100}}, {}, R"({"op":"nudge","by":50})",
         {{kH, 1, 60, 100}}},
        {"legato on a chord", {{0, 1, 60, 100}, {0, 1, 64, 100}, {4, 1, 67, 100}}, {},
         R"({"op":"length","legato":true})", {{0, 4, 60, 100}, {0, 4, 64, 100}, {4, 12, 67, 100}}},
        {"legato counts notes not chosen", {{0, 1, 60, 100}, {6, 1, 64, 100}}, {0},
         R"({"op":"length","legato":true,"set":3})", {{0, 6, 60, 100}, {6, 1, 64, 100}}},
        {"length 64 runs past the clip", {{0, 1, 60, 100}}, {}, R"({"op":"length","set":64})", {{0, 64, 60, 100}}},
        {"delete chosen", {{0, 1, 60, 100}, {1, 1, 62, 100}, {2, 1, 64, 100}}, {2, 0}, R"({"op":"delete"})",
         {{1, 1, 62, 100}}},
        {"delete with none chosen clears", {{0, 1, 60, 100}, {1, 1, 62, 100}}, {}, R"(["delete"])", {}},
        {"sorted by start then key afterwards", {{0, 1, 64, 100}, {3, 1, 60, 100}, {5, 1, 50, 100}}, {1, 2},
         R"({"op":"nudge","by":-3})", {{0, 1, 60, 100}, {0, 1, 64, 100}, {2, 1, 50, 100}}},
    };
    for (const Case& c : cases) {
        const ToolRun r = run(c.notes, c.chosen, c.tool, c.length);
        ASSERT_EQ(r.error, "") << c.name;
        // Must stop the test on a mismatch, because the loop below indexes r.notes by the size of
        // want.
        ASSERT_EQ(r.notes.size(), c.want.size()) << c.name;
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            // The tolerance absorbs rounding in sums such as 1.4 + 1 - 1, yet is far below the
            // 0.000001 gap in kH, so a start landing exactly on the clip's end still fails.
            EXPECT_NEAR(r.notes[i].at, c.want[i].at, 1e-9) << c.name << " note " << i;
            EXPECT_NEAR(r.notes[i].length, c.want[i].length, 1e-9) << c.name << " note " << i;
            EXPECT_EQ(r.notes[i].key, c.want[i].key) << c.name << " note " << i;
            EXPECT_EQ(r.notes[i].velocity, c.want[i].velocity) << c.name << " note " << i;
        }
    }
}

TEST(NoteTools, RefusalsLeaveTheClipAsItWas) {
    struct Case {
        Notes notes;
        std::vector<std::uint64_t> chosen;
        std::string tool;
        const char* message;
    };
    // Keys 60 and 120 put one note near each failing edge: 120 + 12 = 132 and 60 - 61 = -1. The
    // largest semitone count gives 2147483707, which doesn't fit 32 signed bits, so the sum must
    // be made in a wider type.
    const Notes two{{0, 1, 60, 100}, {1, 1, 120, 100}};
    // A bad grid is refused even when the clip has no notes. Index 2 is one past the last note,
    // and the valid index 0 beside it must not be deleted.
    const Case cases[] = {
        {two, {0, 2}, R"({"op":"delete"})", "A chosen note no longer exists."},
        {{}, {}, R"({"op":"quantize","grid":0})", "Choose a grid."},
        {{}, {}, R"({"op":"quantize","grid":-1})", "Choose a grid."},
        {two, {}, R"({"op":"transpose","semitones":12})", "A note would go past the MIDI range (key 132)."},
        {two, {}, R"({"op":"transpose","semitones":-61})", "A note would go past the MIDI range (key -1)."},
        {two, {}, R"({"op":"transpose","semitones":2147483647})",
         "A note would go past the MIDI range (key 2147483707)."},
        {two, {}, R"({"op":"length"})", "Choose a length."},
        {two, {}, R"({"op":"length","set":0})", "Choose a length."},
        {two, {}, R"({"op":"groove","source":{"kind":"swing","grid":1,"amount":80}})",
         "Swing goes from 50 % (straight) to 75 %."},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.notes, c.chosen, c.tool).error, c.message) << c.tool;

    // Calls the tool directly because run is tied to mc-1 and can't name a clip that doesn't
    // exist.
    Arrangement a = with_clip(two);
    auto r = apply_note_tool(a, "mc-9", {}, tool_of(R"({"op":"delete"})"), {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No MIDI clip mc-9.");
    // The groove's sentence comes before the clip's.
    r = apply_note_tool(a, "mc-9", {}, tool_of(R"({"op":"groove","source":{"kind":"audio","clip":"c"}})"), {});
    // The empty context has no audio reader, and that is reported before either the audio clip "c"
    // or the MIDI clip mc-9 is looked up.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Open a song first.");
    // A length set with no note chosen is not checked; the clip check runs last.
    EXPECT_EQ(run({}, {}, R"({"op":"length"})").error, "");
    // A nudge by 0 changes nothing itself; the refusal comes from the check of the resulting clip,
    // which finds the velocity 0 the note already had.
    EXPECT_EQ(run({{0, 1, 60, 0}}, {}, R"({"op":"nudge","by":0})").error,
              "Keys run from 0 to 127 and velocities from 1 to 127.");
}

TEST(NoteTools, GrooveToolCountsGridLinesFromTheSongsStart) {
    // A clip at space 3: its note at 0 sits on the song's line 3, the second step of a swing of
    // grid 1, which is late by 0.5.
    Arrangement a = with_clip({{0, 1, 60, 100}, {1, 1, 60, 100}}, 16, 3);
    auto r = apply_note_tool(a, "mc-1", {}, tool_of(R"({"op":"groove","source":{"kind":"swing","grid":1,"amount":75}})"),
                             {});
    ASSERT_TRUE(r) << r.error();
    EXPECT_DOUBLE_EQ(notes_of(a)[0].at, 0.5);
    EXPECT_DOUBLE_EQ(notes_of(a)[1].at, 1);
    EXPECT_DOUBLE_EQ(notes_of(a)[0].length, 0.5);  // the end stays where it was
}

TEST(GrooveSources, BarLengthRule) {
    // Bar starts in ascending order, so the bars last 16, 12 and 16 spaces. A position within a
    // tiny tolerance before a line counts as on it, which is why 16 - 0.0000000005 gives 12.
    // Positions before the first line or past the last give 16, as does an empty list.
    const std::vector<double> bars{0, 16, 28, 44};
    struct Case {
        double x, want;
    };
    const Case cases[] = {{0, 16}, {15.9, 16}, {16, 12}, {16 - 0.0000000005, 12}, {30, 16},
                          {44, 16}, {-1, 16}, {100, 16}};
    for (const Case& c : cases) EXPECT_EQ(bar_length_at(bars, c.x), c.want) << c.x;
    EXPECT_EQ(bar_length_at({}, 3), 16);
    const std::vector<double> tiny{0, 0.5, 16};
    EXPECT_EQ(bar_length_at(tiny, 0.1), 16);  // a bar below one space
}

TEST(GrooveSources, SwingClipAndTemplate) {
    // The notes stand at 16, 17.2, 18 and 19.2 in the song. Their mean velocity is 75, the base
    // for the groove's velocity factors, so a 50 becomes 50/75.
    Arrangement a = with_clip({{0, 1, 60, 100}, {1.2, 1, 60, 50}, {2, 1, 60, 100}, {3.2, 1, 60, 50}}, 16, 16);
    MidiTrack other;
    other.id = "m-2";
    other.clips.push_back(midi_clip("mc-empty", 0, 4));
    other.clips.push_back(midi_clip("mc-far", 200, 4, {{0, 1, 60, 90}}));
    a.midi_tracks.push_back(other);
    const GrooveContext context{{0, 16, 28, 44}, {}};
    const auto groove = [&](const std::string& source) {
        auto s = json::read_text<GrooveSource>(source);
        EXPECT_TRUE(s) << source;
        return groove_of_source(a, *s, context);
    };

    // The pair of steps lasts 2, and 66.7 % of it is 1.334, so the second step is 0.334 late.
    auto g = groove(R"({"kind":"swing","grid":1,"amount":66.7})");
    ASSERT_TRUE(g) << g.error();
    EXPECT_EQ(g->length, 2);
    EXPECT_NEAR(g->offsets[1], 0.334, 1e-12);
    EXPECT_EQ(groove(R"({"kind":"swing","grid":1,"amount":49})").error(), "Swing goes from 50 % (straight) to 75 %.");
    EXPECT_EQ(groove(R"({"kind":"swing","grid":0,"amount":60})").error(),
              "A groove needs a grid and a length of at least one step.");

    // The clip starts in the 3/4 bar (16 to 28): 12 steps of 1, counted from the song's start,
    // so its notes at 16 and 17.2 fall on steps 4 and 5.
    g = groove(R"({"kind":"clip","clip":"mc-1"})");
    ASSERT_TRUE(g) << g.error();
    EXPECT_EQ(g->length, 12);
    EXPECT_EQ(g->offsets.size(), 12u);
    EXPECT_NEAR(g->offsets[5], 0.2, 1e-9);
    EXPECT_NEAR(g->velocities[5], 50.0 / 75.0, 1e-9);
    EXPECT_EQ(g->offsets[1], 0);  // a step no note hits
    EXPECT_EQ(g->velocities[1], 1);
    g = groove(R"({"kind":"clip","clip":"mc-far"})");  // past the last bar line
    ASSERT_TRUE(g) << g.error();
    EXPECT_EQ(g->length, 16);
    // 10 / 4 is 2.5 steps, not a whole number. The next case is whole but makes 2048 steps of the
    // default grid 1, above the limit, and gets the same sentence.
    EXPECT_EQ(groove(R"({"kind":"clip","clip":"mc-1","grid":4,"length":10})").error(),
              "A groove's length must be a whole number of grid steps (at most 1024).");
    EXPECT_EQ(groove(R"({"kind":"clip","clip":"mc-1","length":2048})").error(),
              "A groove's length must be a whole number of grid steps (at most 1024).");
    EXPECT_EQ(groove(R"({"kind":"clip","clip":"mc-empty"})").error(), "That clip has no notes to take a groove from.");
    EXPECT_EQ(groove(R"({"kind":"clip","clip":"nope"})").error(), "No MIDI clip nope.");

    g = groove(R"({"kind":"template","groove":{"length":2,"grid":1,"offsets":[0,0.25],"velocities":[1,0.5]}})");
    ASSERT_TRUE(g) << g.error();
    EXPECT_EQ(*g, (Groove{2, 1, {0, 0.25}, {1, 0.5}}));
    EXPECT_EQ(groove(R"({"kind":"template","groove":{"length":2,"grid":1,"offsets":[0,1.5],"velocities":[1,1]}})")
                  .error(),
              "A groove step can be off its line by at most one step.");
}

TEST(GrooveSources, AudioSourceFindsTheClipAndItsTakeBeforeReading) {
    Arrangement a;
    AudioTrack t;
    t.id = "a-1";
    t.takes.push_back(take_of("take-1", 4));
    t.clips.push_back(audio_clip("clip-1", 0, 4));
    AudioClip reversed = audio_clip("clip-2", 4, 4);
    reversed.reversed = true;
    t.clips.push_back(reversed);
    // Names a take the track doesn't hold, so the clip is found but its recording isn't.
    t.clips.push_back(audio_clip("clip-3", 8, 4, 0, 0, "take-gone"));
    a.audio_tracks.push_back(t);

    int reads = 0;
    std::vector<GrooveHit> heard;
    // The reader captures reads and heard by reference: filling heard later changes what the next
    // call returns, and both must outlive the context.
    GrooveContext context{{0, 16, 32}, [&](const AudioTrack& track, const AudioClip& clip, const Take& take)
                                           -> base::Result<std::vector<GrooveHit>> {
                              ++reads;
                              EXPECT_EQ(track.id, "a-1");
                              EXPECT_EQ(take.id, clip.take);
                              return heard;
                          }};
    const auto groove = [&](const std::string& clip) {
        return groove_of_source(a, AudioGroove{clip, std::nullopt, std::nullopt}, context);
    };
    EXPECT_EQ(groove("clip-9").error(), "No audio clip clip-9.");
    EXPECT_EQ(groove("clip-2").error(), "A reversed clip has no groove to take.");
    EXPECT_EQ(groove("clip-3").error(), "That clip's recording is missing.");
    // The three refusals above must come before the reader is called, so a clip that can't be used
    // costs no audio reading.
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(groove("clip-1").error(), "No hits were found in that clip.");
    // The bar at 0 is 16 long, giving 16 steps. The hit at 4.25 falls on step 4, late by 0.25, and
    // its 64 lies below the mean of the four velocities, so its factor is under 1.
    heard = {{0, 127}, {4.25, 64}, {8, 127}, {12.25, 64}};
    auto g = groove("clip-1");
    ASSERT_TRUE(g) << g.error();
    EXPECT_EQ(g->length, 16);
    EXPECT_NEAR(g->offsets[4], 0.25, 1e-12);
    EXPECT_LT(g->velocities[4], 1);
    // The groove lambda holds context by reference, so the same clip that just worked is now
    // refused for lack of a reader.
    context.audio_hits = nullptr;
    EXPECT_EQ(groove("clip-1").error(), "Open a song first.");
}

// Velocity falls linearly with decibels below the reference, reaching the bottom at -40 dB. The
// result is held to 1 to 127: silence, which has no finite decibel value, gives 1, and a level of
// twice the reference gives 127.
TEST(GrooveSources, LevelVelocityOverFortyDecibels) {
    EXPECT_EQ(level_velocity(1, 1), 127);
    EXPECT_EQ(level_velocity(0.1, 1), 64);   // -20 dB: round(0.5 × 127)
    EXPECT_EQ(level_velocity(0.01, 1), 1);   // -40 dB
    EXPECT_EQ(level_velocity(0, 1), 1);
    EXPECT_EQ(level_velocity(2, 1), 127);
}

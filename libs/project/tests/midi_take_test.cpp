// A keyboard recording as a take and the take in a MIDI track: passes and quantising on the way
// in, the clip's span, swallowed clips with and without overdub, and the fresh "mc-" id.
#include "ortle/project/midi/midi_take.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "clip_builders.hpp"

using namespace ortle::project;
using ortle::project::testing::midi_clip;

namespace {

const std::vector<double> kBars = {0, 16, 32};

// Recorded times count 240 to a space, so on(2, 60) is stamped 480 and must come out of the
// collector at 2. The last field is the MIDI status byte, which tells note-on 144, note-off 128
// and controller 176 apart.
RecordedMidiEvent on(double space, std::uint8_t key, std::uint8_t velocity = 100) {
    return {space * 240, key, velocity, 144};
}
RecordedMidiEvent off(double space, std::uint8_t key) { return {space * 240, key, 0, 128}; }
RecordedMidiEvent cc(double space, std::uint8_t controller, std::uint8_t value) {
    return {space * 240, controller, value, 176};
}

// The clip mc-9 on the second track is there for the id checks: a take written to m-1 must still
// be numbered above it.
Arrangement keys(std::vector<MidiClip> clips = {}) {
    Arrangement a;
    a.midi_tracks.resize(2);
    a.midi_tracks[0].id = "m-1";
    a.midi_tracks[0].clips = std::move(clips);
    a.midi_tracks[1].id = "m-2";
    a.midi_tracks[1].clips = {midi_clip("mc-9", 0, 4)};
    return a;
}

std::vector<double> starts(const MidiTake& take) {
    std::vector<double> out;
    for (const MidiNote& n : take.notes) out.push_back(n.at);
    return out;
}

}  // namespace

TEST(CollectMidiTake, PassesOverdubAndQuantize) {
    struct Case {
        const char* name;
        std::vector<RecordedMidiEvent> events;
        bool overdub;
        std::optional<double> quantize;
        std::vector<double> starts;
        double start, end;
    };
    const double nan = std::nan("");
    // A time that jumps back marks a new pass of the loop: off at 3 followed by on at 0.5. Without
    // overdub the last pass that has notes wins, so a later pass holding just a controller move
    // does not erase the note at 8. With overdub the notes of both passes are kept and sorted.
    const std::vector<Case> cases = {
        {"one pass", {on(2, 60), off(3, 60), on(3, 62), off(4, 62)}, false, std::nullopt, {2, 3}, 2, 4},
        {"the loop's last pass", {on(2, 60), off(3, 60), on(0.5, 62), off(1, 62)}, false, std::nullopt, {0.5}, 0.5, 1},
        {"overdub keeps both passes", {on(2, 60), off(3, 60), on(0.5, 62), off(1, 62)}, true, std::nullopt,
         {0.5, 2}, 0.5, 3},
        {"the last pass with notes, not the last pass",
         {on(8, 60), off(9, 60), cc(2, 7, 100)}, false, std::nullopt, {8}, 8, 9},
        {"halves away from zero: 2.5 to 3, 4.5 to 5", {on(2.5, 60), off(4, 60), on(4.5, 61), off(5, 61)}, true, 1.0,
         {3, 5}, 2.5, 5.5},
        {"quantize 2: 3 is a half, to 4", {on(3, 60), off(4, 60)}, false, 2.0, {4}, 3, 5},
        {"times that are not numbers are left out", {{nan, 60, 90, 144}, on(2, 61), off(3, 61)}, false, std::nullopt,
         {2}, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Quantising moves a note and keeps its length. With a grid of 1 the note played 2.5–4
        // goes to 3, and the one at 4.5–5 goes to 5 and ends at 5.5. With a grid of 2, 3 / 2 = 1.5
        // rounds to 2 and gives 4. The take's start stays where it was played, 2.5 and 3, but its
        // end follows the moved notes.
        const MidiTake take = collect_midi_take(c.events, c.overdub, c.quantize);
        EXPECT_EQ(starts(take), c.starts);
        EXPECT_DOUBLE_EQ(take.start, c.start);
        EXPECT_DOUBLE_EQ(take.end, c.end);
    }
}

TEST(WriteMidiTake, SpanFromBarLineToBarLineWithAFreshId) {
    struct Case {
        const char* name;
        std::vector<double> bars;
        MidiTake take;
        double start, length;
    };
    // The clip runs from the bar line at or before the take's start to the one at or after its
    // end: 12–20 crosses 16 and becomes 0–32. Beyond the last line, bars of 16 are assumed, so
    // 33–53 becomes 32–64. A take of no length at 16 still gets the whole bar 16–32, since a clip
    // needs a length.
    const std::vector<Case> cases = {
        {"inside one bar", kBars, {{{17, 1, 60, 90}}, {}, 17, 18}, 16, 16},
        {"over a bar line", kBars, {{{12, 8, 60, 90}}, {}, 12, 20}, 0, 32},
        {"past the last bar line: multiples of 16", kBars, {{{33, 20, 60, 90}}, {}, 33, 53}, 32, 32},
        {"no bar lines", {}, {{{3, 1, 60, 90}}, {}, 3, 4}, 0, 16},
        {"a take of no length", kBars, {{}, {{16, 7, 1}}, 16, 16}, 16, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arrangement a = keys();
        const auto written = write_midi_take(a, "m-1", c.take, c.bars, false);
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(written->clip, "mc-10") << "one above the highest number in use, on any track";
        ASSERT_EQ(a.midi_tracks[0].clips.size(), 1u);
        EXPECT_EQ(a.midi_tracks[0].clips[0].id, "mc-10");
        EXPECT_EQ(a.midi_tracks[0].clips[0].start, c.start);
        EXPECT_EQ(a.midi_tracks[0].clips[0].length, c.length);
    }
}

TEST(WriteMidiTake, MergesOverlappedClips) {
    for (const bool overdub : {false, true}) {
        // The take's bars are 16–32, and the clips they touch widen that: mc-3 reaches back to 12
        // and mc-2 on to 36, so the merged clip starts at 12 and is 24 long.
        SCOPED_TRACE(overdub ? "overdub" : "replace");
        // mc-3 holds notes at 13 and 18, mc-2 one at 24 (both in the played range 17-26 but 13);
        // mc-1 and mc-5 lie outside the span.
        Arrangement a = keys({midi_clip("mc-1", 0, 4), midi_clip("mc-3", 12, 8, {{1, 1, 50, 80}, {6, 1, 51, 80}}),
                              midi_clip("mc-2", 24, 12, {{0, 1, 52, 80}}), midi_clip("mc-5", 48, 4)});
        // Take positions count from the song's start and are rebased on 12: 17 becomes 5, 19
        // becomes 7 and the move at 18 becomes 6. The length of 30 is cut to 24 - 7 = 17. Velocity
        // 0 is raised to 1 and 200 lowered to 127.
        const MidiTake take{{{19, 30, 60, 0}, {17, 1, 61, 200}}, {{18, 7, 100}}, 17, 26};
        const auto written = write_midi_take(a, "m-1", take, kBars, overdub);
        ASSERT_TRUE(written);
        EXPECT_EQ(written->clip, "mc-10") << "a fresh id, not the swallowed clip's";
        // Counts the notes of the take alone. With overdub the merged clip holds five.
        EXPECT_EQ(written->notes, 2u);
        const auto& clips = a.midi_tracks[0].clips;
        ASSERT_EQ(clips.size(), 3u);
        EXPECT_EQ(clips[0].id, "mc-1");
        EXPECT_EQ(clips[1].id, "mc-10");
        EXPECT_EQ(clips[2].id, "mc-5");
        const MidiClip& merged = clips[1];
        EXPECT_EQ(merged.start, 12);
        EXPECT_EQ(merged.length, 24);
        // Replacing clears only what lies in the played range 17–26, not the whole swallowed clip,
        // so the old note at 13 survives as position 1.
        std::vector<MidiNote> expected = {{1, 1, 50, 80}, {5, 1, 61, 127}, {7, 17, 60, 1}};
        // Overdub also keeps the old notes at 18 and 24, now at 6 and 12. They are put in at their
        // sorted places because the merged notes are compared in order.
        if (overdub) {
            expected.insert(expected.begin() + 2, MidiNote{6, 1, 51, 80});
            expected.push_back(MidiNote{12, 1, 52, 80});
        }
        EXPECT_EQ(merged.notes, expected) << "velocities 1-127, the length cut at the clip's end";
        EXPECT_EQ(merged.cc, (std::vector<MidiCc>{{6, 7, 100}}));
    }
}

TEST(WriteMidiTake, RefusalsChangeNothing) {
    Arrangement a = keys({midi_clip("mc-1", 0, 4)});
    const Arrangement before = a;
    // The span 0–4 does not make this a recording: without notes and moves it is refused. A take
    // with a single move, as in the span cases, is accepted.
    const auto nothing = write_midi_take(a, "m-1", MidiTake{{}, {}, 0, 4}, kBars, false);
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error(), "Nothing was played while recording.");
    const auto missing = write_midi_take(a, "m-7", MidiTake{{{0, 1, 60, 90}}, {}, 0, 1}, kBars, false);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No MIDI track m-7.");
    EXPECT_EQ(a, before);
}

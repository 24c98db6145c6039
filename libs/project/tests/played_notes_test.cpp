// Played notes into MIDI clips: the bar-line window, swallowed clips in keep and replace modes,
// the placed count, and recorded events paired into notes over loop passes.
#include "ortle/project/midi/played_notes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "clip_builders.hpp"

using namespace ortle::project;
using ortle::project::testing::midi_clip;

namespace {

// Starts of three bars of 16 spaces. The list gives no end for the last bar, so a window there
// runs on by whole bars: playing from 40 to 50 yields 32 to 64.
const std::vector<double> kPlayedBars = {0, 16, 32};

// Builds an arrangement with a single MIDI track, "m-1". The clips come by value and are moved in,
// so a test can go on using its own named clips after the call.
Arrangement keys_track(std::vector<MidiClip> clips = {}) {
    Arrangement a;
    a.midi_tracks.resize(1);
    a.midi_tracks[0].id = "m-1";
    a.midi_tracks[0].clips = std::move(clips);
    return a;
}

// The parameters put the range first, while PlayedNotes lists notes, controller moves, start and
// end. Positions in a batch count from the start of the song; in a written clip they count from
// the clip's start.
PlayedNotes batch(double start, double end, std::vector<MidiNote> notes, std::vector<MidiCc> cc = {}) {
    return PlayedNotes{std::move(notes), std::move(cc), start, end};
}

// Event times run at 240 to the space, so note_on(2, 60) is stamped 480. Status 144 is 0x90, a
// note-on for the first MIDI channel.
RecordedMidiEvent note_on(double space, std::uint8_t key, std::uint8_t velocity = 100) {
    return {space * 240, key, velocity, 144};
}
// Status 128 is 0x80, the note-off for the same channel as note_on, so the pair can be matched by
// key.
RecordedMidiEvent note_off(double space, std::uint8_t key) { return {space * 240, key, 0, 128}; }

}  // namespace

// The start is rounded down and the end up to a bar line, and an end that already lies on a line
// adds no further bar.
TEST(WritePlayedNotes, WindowFromBarLineToBarLine) {
    struct Case {
        const char* name;
        std::vector<double> bars;
        PlayedNotes played;
        double start, length;
    };
    // Playing from 17 to 20 lies inside the bar 16 to 32 and gives that bar. A lone move at 16 has
    // an empty range but still gets a whole bar. 15.9999995 counts as 16; taken literally it would
    // give a start of 0 and a length of 32. Without a bar list, bars of 16 spaces counted from 0
    // are used, so 15 to 17 crosses a line and needs two.
    const std::vector<Case> cases = {
        {"17 to 20", kPlayedBars, batch(17, 20, {{17, 1, 60, 90}}), 16, 16},
        {"16 to 32 exactly", kPlayedBars, batch(16, 32, {{16, 16, 60, 90}}), 16, 16},
        {"one move at 16", kPlayedBars, batch(16, 16, {}, {{16, 1, 1}}), 16, 16},
        {"start a rounding before a bar", kPlayedBars, batch(15.9999995, 20, {{16, 1, 60, 90}}), 16, 16},
        {"no bars, 3 to 5", {}, batch(3, 5, {{3, 1, 60, 90}}), 0, 16},
        {"no bars, 15 to 17", {}, batch(15, 17, {{15, 1, 60, 90}}), 0, 32},
        {"past the last bar", kPlayedBars, batch(40, 50, {{40, 1, 60, 90}}), 32, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh track for each case, so the new clip is the first one and gets the id "mc-1".
        Arrangement a = keys_track();
        const auto placed = write_played_notes(a, "m-1", c.played, c.bars, false);
        ASSERT_TRUE(placed) << placed.error();
        EXPECT_EQ(placed->clip, "mc-1");
        const MidiClip& clip = a.midi_tracks[0].clips.at(0);
        EXPECT_EQ(clip.start, c.start);
        EXPECT_EQ(clip.length, c.length);
    }
}

// The range 17 to 30 opens the window 16 to 32. The note at 20 becomes 4 and its length of 20 is
// cut to 12 so that it ends with the window. Velocity 0 is raised to 1 and 250 lowered to 127. The
// two notes at 18 come out in key order although 62 was played first. Of the controller moves,
// number 200 and the one at 33 are dropped.
TEST(WritePlayedNotes, PlacesAndCountsTheNotesInsideTheWindow) {
    Arrangement a = keys_track();
    const auto placed = write_played_notes(
        a, "m-1",
        batch(17, 30, {{20, 20, 64, 0}, {17, 1, 200, 90}, {32, 1, 60, 90}, {18, 1, 62, 250}, {18, 1, 60, 90}},
              {{19, 7, 100}, {19, 200, 1}, {33, 7, 1}}),
        kPlayedBars, false);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->notes, 3u) << "a key above 127 and a note at the window's end are left out";
    const MidiClip& clip = a.midi_tracks[0].clips[0];
    EXPECT_EQ(clip.notes, (std::vector<MidiNote>{{2, 1, 60, 90}, {2, 1, 62, 127}, {4, 12, 64, 1}}));
    EXPECT_EQ(clip.cc, (std::vector<MidiCc>{{3, 7, 100}}));
    EXPECT_FALSE(clip.muted);
}

// Both modes start from the same four clips. The played range 17 to 26 gives the window 16 to 32,
// which touches mc-4 (12 to 20) and mc-2 (24 to 36) but neither outer clip.
TEST(WritePlayedNotes, SwallowsOverlappedClipsKeepingOrReplacing) {
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep" : "replace");
        MidiClip first = midi_clip("mc-4", 12, 8, {{1, 1, 50, 80}, {6, 1, 51, 80}});  // notes at 13 and 18
        // One swallowed clip is muted so that the check on the joined clip shows the mute is not
        // inherited; otherwise the new notes would be silent.
        first.muted = true;
        MidiClip second = midi_clip("mc-2", 24, 12, {{0, 1, 52, 80}});  // a note at 24
        Arrangement a = keys_track({midi_clip("mc-1", 0, 4), first, second, midi_clip("mc-7", 48, 4)});
        const auto placed = write_played_notes(a, "m-1", batch(17, 26, {{19, 1, 60, 90}}), kPlayedBars, keep);
        ASSERT_TRUE(placed);
        EXPECT_EQ(placed->clip, "mc-4") << "the first overlapped clip's id";
        const auto& clips = a.midi_tracks[0].clips;
        ASSERT_EQ(clips.size(), 3u);
        EXPECT_EQ(clips[0].id, "mc-1");
        EXPECT_EQ(clips[2].id, "mc-7");
        const MidiClip& joined = clips[1];
        // Start is the smaller of 16 and 12, end the larger of 32 and 36, hence 12 to 36.
        EXPECT_EQ(joined.start, 12) << "the window grows over the clips";
        EXPECT_EQ(joined.length, 24);
        EXPECT_FALSE(joined.muted);
        std::vector<double> ats;
        // Notes are stored relative to their clip, and the joined clip starts elsewhere than mc-2
        // did. Adding its start gives song positions, which must not shift in the join.
        for (const MidiNote& n : joined.notes) ats.push_back(n.at + joined.start);
        // Replacing removes by the played range, not by the window or the clip: 18 and 24 lie
        // within 17 to 26 and go, while 13 stays although its clip was swallowed.
        const std::vector<double> expected = keep ? std::vector<double>{13, 18, 19, 24} : std::vector<double>{13, 19};
        EXPECT_EQ(ats, expected) << "without keep the old notes in the played range go";
    }
}

TEST(WritePlayedNotes, Refusals) {
    Arrangement a = keys_track();
    // Neither notes nor controller moves. A batch with just a move is accepted, as the window test
    // shows.
    const auto nothing = write_played_notes(a, "m-1", batch(0, 4, {}), kPlayedBars, false);
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error(), "Nothing was played while recording.");
    const auto missing = write_played_notes(a, "m-3", batch(0, 4, {{0, 1, 60, 90}}), kPlayedBars, false);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No MIDI track m-3.");
    // A refused call must leave the arrangement without a half-made clip.
    EXPECT_TRUE(a.midi_tracks[0].clips.empty());
}

// The step from 8 back to 1 begins a second pass. Without overdub the result and its range come
// from that pass alone; with overdub the passes are merged and sorted by position.
TEST(RecordedEventsToNotes, LoopPasses) {
    // Events at 0, 4, 8, then the loop jumps back to 1, 5.
    const std::vector<RecordedMidiEvent> events = {note_on(0, 60), note_off(4, 60), note_on(8, 62), note_on(1, 64), note_off(5, 64)};
    const PlayedNotes last = recorded_events_to_notes(events, false, std::nullopt);
    EXPECT_EQ(last.notes, (std::vector<MidiNote>{{1, 4, 64, 100}})) << "only the last pass with notes";
    EXPECT_EQ(last.start, 1);
    EXPECT_EQ(last.end, 5);
    const PlayedNotes all = recorded_events_to_notes(events, true, std::nullopt);
    // The note held when the loop jumped back ends at its pass's last event (8), at least 0.25.
    EXPECT_EQ(all.notes, (std::vector<MidiNote>{{0, 4, 60, 100}, {1, 4, 64, 100}, {8, 0.25, 62, 100}}));
    EXPECT_EQ(all.start, 0);
    // The end follows the lengthened note, 8 + 0.25, and not the last event at 8.
    EXPECT_EQ(all.end, 8.25);
}

TEST(RecordedEventsToNotes, Events) {
    struct Case {
        const char* name;
        std::vector<RecordedMidiEvent> events;
        std::optional<double> grid;
        std::vector<MidiNote> notes;
    };
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // In the first case the last event is at 3, so the held note ends at 4 and gets length 2,
    // while a note released at once gets 0.25. In the pass case, going from 4 back to 3 is exactly
    // one space; a split there would lose the note at 2. Grid 1 moves starts and keeps lengths:
    // 4.5 goes to 5 and 4.49 to 4, which also swaps their order. Status 0x81 is a note-off on
    // another channel, so it doesn't end the note at 3.
    const std::vector<Case> cases = {
        {"held at the stop: a space past the last event", {note_on(2, 60), note_on(3, 61), note_off(3, 61)}, std::nullopt,
         {{2, 2, 60, 100}, {3, 0.25, 61, 100}}},
        {"velocity 0 is a note of velocity 1", {note_on(2, 60, 0), note_off(4, 60)}, std::nullopt, {{2, 2, 60, 1}}},
        {"a second note-on closes the first", {note_on(2, 60), note_on(3, 60), note_off(5, 60)}, std::nullopt,
         {{2, 1, 60, 100}, {3, 2, 60, 100}}},
        {"times not finite are skipped", {note_on(2, 60), {nan, 60, 0, 128}, {inf, 60, 0, 128}, note_off(4, 60)}, std::nullopt,
         {{2, 2, 60, 100}}},
        {"a jump back of a space or less is the same pass", {note_on(2, 60), note_off(4, 60), note_on(3, 62), note_off(3.5, 62)},
         std::nullopt, {{2, 2, 60, 100}, {3, 0.5, 62, 100}}},
        {"grid 1", {note_on(4.5, 60), note_on(4.49, 62), note_off(6, 60), note_off(6, 62)}, 1.0, {{4, 1.51, 62, 100}, {5, 1.5, 60, 100}}},
        {"grid 0 does nothing", {note_on(4.5, 60), note_off(6, 60)}, 0.0, {{4.5, 1.5, 60, 100}}},
        {"a negative grid does nothing", {note_on(4.5, 60), note_off(6, 60)}, -1.0, {{4.5, 1.5, 60, 100}}},
        {"an infinite grid does nothing", {note_on(4.5, 60), note_off(6, 60)}, inf, {{4.5, 1.5, 60, 100}}},
        {"other statuses are ignored", {note_on(2, 60), {3 * 240.0, 60, 0, 0x81}, note_off(4, 60)}, std::nullopt,
         {{2, 2, 60, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlayedNotes out = recorded_events_to_notes(c.events, false, c.grid);
        // The sizes must agree before the loop indexes both lists.
        ASSERT_EQ(out.notes.size(), c.notes.size());
        for (std::size_t i = 0; i < c.notes.size(); ++i) {
            // Lengths are differences such as 6 - 4.49, so positions and lengths are compared with
            // a tolerance of a few rounding steps.
            EXPECT_DOUBLE_EQ(out.notes[i].at, c.notes[i].at) << i;
            EXPECT_DOUBLE_EQ(out.notes[i].length, c.notes[i].length) << i;
            EXPECT_EQ(out.notes[i].key, c.notes[i].key) << i;
            EXPECT_EQ(out.notes[i].velocity, c.notes[i].velocity) << i;
        }
    }
    // Status 176 is 0xB0, a controller move: controller 7 set to 9 at space 1.
    const PlayedNotes moves_only = recorded_events_to_notes(std::vector<RecordedMidiEvent>{{240, 7, 9, 176}}, false, {});
    EXPECT_EQ(moves_only, PlayedNotes{}) << "without overdub a recording without notes is empty";
    const PlayedNotes kept = recorded_events_to_notes(std::vector<RecordedMidiEvent>{{240, 7, 9, 176}}, true, {});
    EXPECT_EQ(kept.cc, (std::vector<MidiCc>{{1, 7, 9}}));
}

// Splitting a MIDI clip: where the cut may lie, which side each note and move goes to.
#include <gtest/gtest.h>

#include <vector>

#include "clip_builders.hpp"
#include "ortle/project/midi/midi_join.hpp"
#include "ortle/project/midi/midi_notes.hpp"

using namespace ortle::project;
using ortle::project::testing::midi_clip;

namespace {

// One track with mc-1 at 8–24 holding the given notes.
Arrangement one_clip(std::vector<MidiNote> notes = {}, std::vector<MidiCc> cc = {}, bool muted = false) {
    Arrangement a;
    a.midi_tracks.resize(1);
    a.midi_tracks[0].id = "m-1";
    a.midi_tracks[0].clips = {midi_clip("mc-1", 8, 16, std::move(notes))};
    a.midi_tracks[0].clips[0].cc = std::move(cc);
    a.midi_tracks[0].clips[0].muted = muted;
    return a;
}

}  // namespace

TEST(SplitMidiClip, WhereTheCutMayLie) {
    struct Case {
        double at;
        bool accepted;
    };
    // The clip covers 8–24. A cut 0.0000005 from either edge counts as lying on it and is refused,
    // because one half would have practically no length; 0.00001 inside is enough.
    const Case cases[] = {{8.0000005, false}, {23.9999995, false}, {8, false}, {30, false}, {8.00001, true}, {12, true}};
    for (const Case& c : cases) {
        Arrangement a = one_clip();
        const auto right = split_midi_clip_at(a, "mc-1", c.at);
        EXPECT_EQ(bool(right), c.accepted) << c.at;
        if (!right) {
            EXPECT_EQ(right.error(), "Split inside the clip.") << c.at;
        }
    }
    Arrangement a = one_clip();
    const auto missing = split_midi_clip_at(a, "mc-2", 12);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No MIDI clip mc-2.");
}

TEST(SplitMidiClip, NotesAndMovesAtTheCut) {
    // The cut at 12 is position 4 within the clip. The note at 2 with length 4 would end at 6, so
    // it keeps 2, and its rest does not appear on the right. The note at 3.9999999995 counts as
    // starting at the cut, whereas 3.999 is far enough before it to stay left with about 0.001 of
    // length.
    Arrangement a = one_clip({MidiNote{2, 4, 60, 90}, MidiNote{3.9999999995, 1, 62, 90}, MidiNote{4, 2, 64, 90},
                              MidiNote{3.999, 1, 65, 90}},
                             {MidiCc{3.99, 1, 1}, MidiCc{4, 2, 2}}, true);
    const auto right = split_midi_clip_at(a, "mc-1", 12);
    ASSERT_TRUE(right) << right.error();
    EXPECT_EQ(*right, "mc-2");
    const auto& clips = a.midi_tracks[0].clips;
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].id, "mc-1");
    EXPECT_EQ(clips[0].start, 8);
    EXPECT_EQ(clips[0].length, 4);
    ASSERT_EQ(clips[0].notes.size(), 2u);
    EXPECT_EQ(clips[0].notes[0], (MidiNote{2, 2, 60, 90})) << "a note across the cut ends at it";
    EXPECT_EQ(clips[0].notes[1].key, 65);
    // 3.999 has no exact binary form, so the expected length is computed by the same subtraction
    // instead of being written as 0.001.
    EXPECT_DOUBLE_EQ(clips[0].notes[1].length, 4 - 3.999);
    EXPECT_EQ(clips[0].cc, (std::vector<MidiCc>{{3.99, 1, 1}}));
    EXPECT_TRUE(clips[0].muted);

    EXPECT_EQ(clips[1].id, "mc-2");
    EXPECT_EQ(clips[1].start, 12);
    // The halves share the old length of 16: 4 on the left and 12 on the right. Each half also
    // keeps the muted state.
    EXPECT_EQ(clips[1].length, 12);
    EXPECT_TRUE(clips[1].muted);
    ASSERT_EQ(clips[1].notes.size(), 2u);
    // The note a rounding before the cut starts at the cut, not just before the clip.
    EXPECT_EQ(clips[1].notes[0], (MidiNote{0, 1, 62, 90}));
    EXPECT_EQ(clips[1].notes[1], (MidiNote{0, 2, 64, 90}));
    // Moves are rebased like notes: 4 - 4 = 0 on the right, while the one at 3.99 stays in the
    // left clip.
    EXPECT_EQ(clips[1].cc, (std::vector<MidiCc>{{0, 2, 2}}));
    // check_midi_notes refuses positions below 0. Had the note at 3.9999999995 been carried over
    // as a tiny negative position, every later edit that passes through that check with this note
    // unchanged would be refused.
    EXPECT_TRUE(check_midi_notes(clips[1].length, clips[1].notes, clips[1].cc)) << "the right-hand clip stays editable";
}

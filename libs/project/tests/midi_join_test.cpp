// Joining MIDI clips of one track.
#include "ortle/project/midi/midi_join.hpp"

#include <gtest/gtest.h>

#include "clip_builders.hpp"

namespace ortle::project {
namespace {

using testing::midi_clip;

MidiNote note(double at, double length, std::uint8_t key = 60) { return MidiNote{at, length, key, 100}; }

// Builds two tracks, m-1 and m-2. The second list may be left out, and is only needed where a clip
// must lie on another track.
Arrangement tracks_with(std::vector<MidiClip> first, std::vector<MidiClip> second = {}) {
    Arrangement a;
    a.midi_tracks.resize(2);
    a.midi_tracks[0].id = "m-1";
    a.midi_tracks[0].clips = std::move(first);
    a.midi_tracks[1].id = "m-2";
    a.midi_tracks[1].clips = std::move(second);
    return a;
}

TEST(JoinMidiClips, Refusals) {
    struct Case {
        const char* name;
        std::vector<std::string> ids;
        const char* sentence;
    };
    // Ids are looked up in list order, so of two unknown ids the first is named. In the last case
    // mc-1 covers 0–4 and mc-3 covers 8–12, which leaves mc-2 at 5–6 between them.
    const Case cases[] = {
        {"empty list", {}, "Choose two clips or more to join."},
        {"one id", {"mc-1"}, "Choose two clips or more to join."},
        {"first unknown", {"mc-9", "mc-8"}, "No MIDI clip mc-9."},
        {"later unknown", {"mc-1", "mc-8"}, "No MIDI clip mc-8."},
        {"other track", {"mc-1", "mc-5"}, "Only clips on the same track can be joined."},
        {"a clip between", {"mc-1", "mc-3"}, "Another clip lies between those: choose it too, or move it."},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh arrangement, so a join wrongly accepted in one case cannot
        // disturb the next.
        Arrangement a = tracks_with({midi_clip("mc-1", 0, 4), midi_clip("mc-2", 5, 1), midi_clip("mc-3", 8, 4)},
                                    {midi_clip("mc-5", 0, 2)});
        const Arrangement before = a;
        const auto joined = join_midi_clip_list(a, c.ids);
        ASSERT_FALSE(joined) << c.name;
        EXPECT_EQ(joined.error(), c.sentence) << c.name;
        EXPECT_EQ(a, before) << c.name;
    }
}

TEST(JoinMidiClips, SpansTheClipsAndMovesTheirNotes) {
    // The note at 1 with length 8 overruns its clip of length 4 and keeps 4 - 1 = 3. The note at 5
    // starts after the clip's end and is dropped. The note at 0 in mc-3 moves to 8 - 0 = 8,
    // measured from the start of the joined clip.
    Arrangement a = tracks_with({midi_clip("mc-1", 0, 4, {note(1, 8, 62), note(5, 1)}), midi_clip("mc-3", 8, 4, {note(0, 1, 64)}),
                                 midi_clip("mc-4", 12, 4)});
    // The list runs against time order on purpose: the id comes from the first entry, but the
    // start comes from the earliest clip. The span is 0 to 8 + 4 = 12, exactly where mc-4 begins.
    const auto joined = join_midi_clip_list(a, {"mc-3", "mc-1"});
    ASSERT_TRUE(joined);
    EXPECT_EQ(*joined, "mc-3") << "the first id of the list names the join";
    const auto& clips = a.midi_tracks[0].clips;
    ASSERT_EQ(clips.size(), 2u) << "a clip touching the span does not stop the join";
    EXPECT_EQ(clips[0].id, "mc-3");
    EXPECT_EQ(clips[0].start, 0);
    EXPECT_EQ(clips[0].length, 12);
    ASSERT_EQ(clips[0].notes.size(), 2u);
    EXPECT_EQ(clips[0].notes[0].at, 1);
    EXPECT_EQ(clips[0].notes[0].length, 3) << "a note sounding past its clip ends with it";
    EXPECT_EQ(clips[0].notes[1].at, 8);
    EXPECT_EQ(clips[0].notes[1].key, 64);
    EXPECT_EQ(clips[1].id, "mc-4");
}

TEST(JoinMidiClips, MutedClipsAndRepeatedIds) {
    // The join is muted only when both of its clips are. Mixed with an unmuted clip, a muted one
    // adds no notes, so the result does not make silent notes sound.
    MidiClip muted = midi_clip("mc-2", 4, 4, {note(0, 1, 70)});
    muted.muted = true;
    Arrangement a = tracks_with({midi_clip("mc-1", 0, 4, {note(0, 1)}), muted});
    ASSERT_TRUE(join_midi_clip_list(a, {"mc-1", "mc-2"}));
    EXPECT_FALSE(a.midi_tracks[0].clips[0].muted);
    EXPECT_EQ(a.midi_tracks[0].clips[0].notes.size(), 1u) << "an unmuted join takes nothing of a muted clip";

    MidiClip m1 = midi_clip("mc-1", 0, 4, {note(0, 1)});
    m1.muted = true;
    Arrangement b = tracks_with({m1, muted});
    // With both clips muted there is nothing audible to protect, so the notes of both are kept.
    ASSERT_TRUE(join_midi_clip_list(b, {"mc-1", "mc-2"}));
    EXPECT_TRUE(b.midi_tracks[0].clips[0].muted);
    EXPECT_EQ(b.midi_tracks[0].clips[0].notes.size(), 2u);

    // Naming one clip twice satisfies the minimum of two ids, yet its notes are not doubled. The
    // note at 2 with length 5 is cut to 4 - 2 = 2, the one at 4 sits on the end and goes, and the
    // remaining two are sorted to 2 and 3.
    Arrangement c = tracks_with({midi_clip("mc-1", 0, 4, {note(3, 1, 61), note(2, 5, 60), note(4, 1)})});
    ASSERT_TRUE(join_midi_clip_list(c, {"mc-1", "mc-1"}));
    const auto& notes = c.midi_tracks[0].clips[0].notes;
    ASSERT_EQ(notes.size(), 2u) << "a note at the clip's end is dropped";
    EXPECT_EQ(notes[0].at, 2);
    EXPECT_EQ(notes[0].length, 2);
    EXPECT_EQ(notes[1].at, 3);
}

TEST(JoinMidiClips, NoteOrderIsStableOnEqualNotes) {
    // Velocity serves as a tag for each note's original place. Order is by position and then key,
    // so tag 3 at position 0 leads, tags 2 and 4 share position 1 and key 60 and keep their order,
    // and tag 1 with key 62 comes last.
    std::vector<MidiNote> notes = {{1, 1, 62, 1}, {1, 1, 60, 2}, {0, 1, 64, 3}, {1, 1, 60, 4}};
    insertion_sort_notes(notes);
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0].velocity, 3);
    EXPECT_EQ(notes[1].velocity, 2);
    EXPECT_EQ(notes[2].velocity, 4);
    EXPECT_EQ(notes[3].velocity, 1);
}

}  // namespace
}  // namespace ortle::project

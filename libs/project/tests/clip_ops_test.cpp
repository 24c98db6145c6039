// Batches of clip operations: the operations, the cuts of placed clips, the final check and the
// answer.
#include "ortle/project/clips/clip_ops.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "clip_builders.hpp"
#include "ortle/project/checks/checks.hpp"

namespace ortle::project {
namespace {

using testing::audio_clip;
using testing::midi_clip;
namespace op = clip_op;

// The id is moved into the take first and the file name is built from t.id, since the parameter
// can't be relied on after the move.
Take wav_take(std::string id, double length) {
    Take t;
    t.id = std::move(id);
    t.file = t.id + ".wav";
    t.length = length;
    t.sample_rate = 44100;
    t.created = "2024-01-01T00:00:00Z";
    return t;
}

// a-1: take-1 (30 s) with clip-1 at 0+4 (fades 0.5) and clip-2 at 10+4; a-2: take-2, no clips;
// m-1: mc-1 at 0+8 with notes at 1 and 6; m-2: empty.
Arrangement sample() {
    Arrangement a;
    AudioTrack one;
    one.id = "a-1";
    one.takes = {wav_take("take-1", 30)};
    // The offset of clip-2 equals its start, so music at take time t sounds at timeline time t. A
    // move that keeps the music must keep the two equal, which makes the expected numbers easy to
    // check.
    one.clips = {audio_clip("clip-1", 0, 4, 0.5, 0.5), audio_clip("clip-2", 10, 4, 0, 0, "take-1", 10)};
    AudioTrack two;
    two.id = "a-2";
    two.takes = {wav_take("take-2", 30)};
    a.audio_tracks = {one, two};
    MidiTrack m1;
    m1.id = "m-1";
    // A note gives its place from the start of the clip, then its length. The two notes lie on
    // either side of 4, where a later test splits the clip.
    m1.clips = {midi_clip("mc-1", 0, 8, {{1, 2, 60, 90}, {6, 1, 62, 90}})};
    MidiTrack m2;
    m2.id = "m-2";
    a.midi_tracks = {m1, m2};
    return a;
}

// Writes each clip as id@start+length in the order of the vector, so one string comparison covers
// the clips, their places and their sorting. It needs just those three fields and so serves audio
// and MIDI clips alike. The %g format drops trailing zeros: 4.0 prints as 4.
template <class Clip>
std::string clips_text(const std::vector<Clip>& clips) {
    std::string out;
    for (const Clip& c : clips) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "%s%s@%g+%g", out.empty() ? "" : " ", c.id.c_str(), c.start, c.length);
        out += buf;
    }
    return out;
}

// Keeps the order and any repeats of the answer, as both are part of what the tests compare.
std::string refs_text(const std::vector<ClipRef>& refs) {
    std::string out;
    for (const ClipRef& r : refs) out += (out.empty() ? "" : " ") + r.kind + ":" + r.track + ":" + r.clip;
    return out;
}

TEST(ClipOps, Refusals) {
    struct Case {
        const char* name;
        std::vector<ClipOp> ops;
        const char* sentence;
    };
    // Operations run in turn on the result of those before, so the second delete of clip-1 finds
    // nothing. Keeping the music holds the clip's end: clip-1 ends at 4, and a start of 5 would
    // leave a length of -1. In the offset row the clip is first moved to 20 with offset 0, and
    // drawing its start back to 19 would need offset -1. The overlap row puts clips at 10 to 14
    // and 11 to 15; both were placed by the batch, so neither may cut the other and the batch is
    // refused.
    const Case cases[] = {
        {"no track", {op::Audio{"a-9", "clip-1"}}, "No audio track a-9."},
        {"no target", {op::Audio{"a-1", "clip-1", "a-9"}}, "No audio track a-9."},
        {"no clip", {op::Audio{"a-2", "clip-1"}}, "No clip clip-1."},
        {"no MIDI clip", {op::Midi{"mc-9"}}, "No MIDI clip mc-9."},
        {"no MIDI target", {op::Midi{"mc-1", "m-9"}}, "No MIDI track m-9."},
        {"not a start", {op::Audio{"a-1", "clip-1", {}, std::numeric_limits<double>::infinity()}}, "A clip needs a start."},
        {"keepMusic past the end", {op::Audio{"a-1", "clip-1", {}, 5.0, {}, true}}, "A clip can't be shorter than nothing."},
        {"no length", {op::Midi{"mc-1", {}, {}, 0.0}}, "A clip can't be shorter than nothing."},
        {"second op refused", {op::DeleteAudio{"a-1", "clip-1"}, op::DeleteAudio{"a-1", "clip-1"}}, "No clip clip-1."},
        {"missing take", {op::Audio{"a-1", "clip-3", "a-2"}}, "The recording take-7 is missing."},
        {"placed clips overlap", {op::Audio{"a-1", "clip-1", {}, 10.0}, op::Audio{"a-1", "clip-2", {}, 11.0}},
         "Those clips would land on each other."},
        {"offset below 0", {op::Audio{"a-1", "clip-1", {}, 20.0}, op::Audio{"a-1", "clip-1", {}, 19.0, {}, true}},
         "An audio clip can't reach past the end of its recording."},
        {"a MIDI join refused", {op::JoinMidi{{"mc-1"}}}, "Choose two clips or more to join."},
        {"clear on no track", {op::ClearMidi{"m-7", 0, 1}}, "No MIDI track m-7."},
        {"split on no clip", {op::SplitAudio{"a-1", "clip-8", 1}}, "No clip clip-8."},
    };
    for (const Case& c : cases) {
        Arrangement a = sample();
        a.audio_tracks[0].clips.push_back(audio_clip("clip-3", 20, 1, 0, 0, "take-7"));
        a.audio_tracks[0].takes.push_back(wav_take("take-x", 1));
        // clip-3 plays a take no track has: a refusal of its own only when a batch touches a-1.
        Arrangement work = a;
        const auto got = apply_clip_ops(work, c.ops);
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error(), c.sentence) << c.name;
    }
}

TEST(ClipOps, APlacedClipCutsWhatItCovers) {
    Arrangement a = sample();
    // Makes clip-2 cover 10 to 18, longer than the clip that lands on it at 11 to 15. A part is
    // left on both sides: 10 to 11 keeps the id, and 15 to 18 becomes a new clip that reads the
    // take from 10 + 5 = 15.
    a.audio_tracks[0].clips[1].length = 8;
    a.audio_tracks[0].clips[1].fade_in = 0.25;
    a.audio_tracks[0].clips[1].fade_out = 0.75;
    const auto got = apply_clip_ops(a, {op::Audio{"a-1", "clip-1", {}, 11.0}});
    ASSERT_TRUE(got) << got.error();
    const auto& clips = a.audio_tracks[0].clips;
    EXPECT_EQ(clips_text(clips), "clip-2@10+1 clip-1@11+4 clip-3@15+3");
    EXPECT_EQ(clips[0].fade_in, 0.25) << "the part before keeps the fade-in";
    EXPECT_EQ(clips[0].fade_out, 0);
    EXPECT_EQ(clips[2].fade_in, 0);
    EXPECT_EQ(clips[2].fade_out, 0.75);
    EXPECT_EQ(clips[2].offset, 15);
    EXPECT_EQ(refs_text(*got), "audio:a-1:clip-1");
}

TEST(ClipOps, MovedClipsNeverCutEachOther) {
    // Two adjacent clips dragged together by 1 s, in either order.
    for (bool reverse : {false, true}) {
        Arrangement a = sample();
        a.audio_tracks[0].clips = {audio_clip("clip-1", 0, 4), audio_clip("clip-2", 4, 4, 0, 0, "take-1", 4)};
        // After the first move clip-1 covers 1 to 5 while clip-2 still stands at 4 to 8. Cutting
        // at that moment would take a second off clip-2, so the cuts have to wait until every
        // operation of the batch has run. Swapped, the moves never meet, and both orders must
        // leave the same clips.
        std::vector<ClipOp> ops = {op::Audio{"a-1", "clip-1", {}, 1.0}, op::Audio{"a-1", "clip-2", {}, 5.0}};
        if (reverse) std::swap(ops[0], ops[1]);
        const auto got = apply_clip_ops(a, ops);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(clips_text(a.audio_tracks[0].clips), "clip-1@1+4 clip-2@5+4");
        EXPECT_EQ(got->size(), 2u);
    }
}

TEST(ClipOps, ACopyOntoItsSourceCutsTheSourceAway) {
    Arrangement a = sample();
    // With no target and no start the copy lands where its source is, at 10 to 14. The copy counts
    // as placed and the source does not, so the source is covered whole and vanishes, and the
    // answer names the copy.
    const auto got = apply_clip_ops(a, {op::Audio{"a-1", "clip-2", {}, {}, {}, false, true}});
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(clips_text(a.audio_tracks[0].clips), "clip-1@0+4 clip-3@10+4");
    EXPECT_EQ(refs_text(*got), "audio:a-1:clip-3");
}

TEST(ClipOps, MovesToAnotherTrackCopyEachTakeOnce) {
    Arrangement a = sample();
    // Fills the nested field too, so that the comparison of the whole take below would notice a
    // copy that drops it.
    a.audio_tracks[0].takes[0].transposed = Transposed{"take-0", 1.5, 2};
    // Both clips play take-1, so a-2 gets one copy, numbered take-3 after the takes of both
    // tracks. clip-2 then goes back to a-1 playing take-3, which a-1 does not hold. It is copied
    // again as take-4 and is not matched with take-1.
    const auto got = apply_clip_ops(a, {op::Audio{"a-1", "clip-1", "a-2"}, op::Audio{"a-1", "clip-2", "a-2"},
                                        op::Audio{"a-2", "clip-2", "a-1", 20.0}});
    ASSERT_TRUE(got) << got.error();
    const AudioTrack& two = a.audio_tracks[1];
    ASSERT_EQ(two.takes.size(), 2u);
    Take want = a.audio_tracks[0].takes[0];
    want.id = "take-3";
    EXPECT_EQ(two.takes[1], want) << "every field of the take is kept";
    EXPECT_EQ(clips_text(two.clips), "clip-1@0+4");
    EXPECT_EQ(two.clips[0].take, "take-3");
    ASSERT_EQ(a.audio_tracks[0].clips.size(), 1u);
    EXPECT_EQ(a.audio_tracks[0].clips[0].take, "take-4") << "moved back, the copy is copied in its turn";
    // take-1 stays on the track although no clip plays it any more: moving clips away does not
    // remove takes.
    EXPECT_EQ(a.audio_tracks[0].takes.size(), 2u);
    // clip-2 was moved twice but is listed once, on the track where it ended up.
    EXPECT_EQ(refs_text(*got), "audio:a-2:clip-1 audio:a-1:clip-2");
}

TEST(ClipOps, KeepMusicAndReversedClips) {
    struct Case {
        const char* name;
        bool reversed;
        ClipOp op;
        double start, offset, length;
    };
    // clip-2 covers 10 to 14. Keeping the music holds the end at 14, so a start of 9 gives length
    // 5, and a forward clip reads from 9. A reversed clip sounds the end of its range first, so
    // the extra second is read above 14 and the offset stays 10. Lengthening a reversed clip at
    // its end works the other way: the added second is read below 10, which moves the offset to 9.
    const Case cases[] = {
        {"earlier start, music kept", false, op::Audio{"a-1", "clip-2", {}, 9.0, {}, true}, 9, 9, 5},
        {"later start, music kept", false, op::Audio{"a-1", "clip-2", {}, 11.0, {}, true}, 11, 11, 3},
        {"reversed keeps its offset", true, op::Audio{"a-1", "clip-2", {}, 9.0, {}, true}, 9, 10, 5},
        {"reversed, longer", true, op::Audio{"a-1", "clip-2", {}, {}, 5.0}, 10, 9, 5},
        {"plain, shorter", false, op::Audio{"a-1", "clip-2", {}, {}, 3.0}, 10, 10, 3},
        {"negative start is 0", false, op::Audio{"a-1", "clip-2", {}, -3.0}, 4, 10, 4},
    };
    for (const Case& c : cases) {
        Arrangement a = sample();
        a.audio_tracks[0].clips[1].reversed = c.reversed;
        // Leaves clip-2 alone on the track, so the lookup by back() finds it even when it lands at
        // 0.
        if (c.name == std::string("negative start is 0")) a.audio_tracks[0].clips.erase(a.audio_tracks[0].clips.begin());
        const auto got = apply_clip_ops(a, {c.op});
        ASSERT_TRUE(got) << c.name << ": " << got.error();
        // In the other rows clip-2 starts at 9 or later, behind clip-1 at 0, so the sorted track
        // has it last.
        const AudioClip& clip = a.audio_tracks[0].clips.back();
        if (c.name == std::string("negative start is 0")) {
            EXPECT_EQ(clip.start, 0) << c.name;
            continue;
        }
        EXPECT_EQ(clip.start, c.start) << c.name;
        EXPECT_EQ(clip.offset, c.offset) << c.name;
        EXPECT_EQ(clip.length, c.length) << c.name;
    }
}

TEST(ClipOps, FadesAreFittedToTheNewLength) {
    Arrangement a = sample();
    // The fades of 0.5 and 0.5 no longer fit into 0.75 s. The fade-in is kept whole and the
    // fade-out gets what is left, 0.75 - 0.5 = 0.25.
    const auto got = apply_clip_ops(a, {op::Audio{"a-1", "clip-1", {}, {}, 0.75}});
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(a.audio_tracks[0].clips[0].fade_in, 0.5);
    EXPECT_EQ(a.audio_tracks[0].clips[0].fade_out, 0.25);
}

TEST(ClipOps, SplitsDeletesAndClears) {
    Arrangement a = sample();
    // The split of clip-1 at 0.00005 and the split of mc-1 at its end, 8, are passed over without
    // an error and add no reference, unlike split_clip_op, which refuses a cut at the margin. The
    // clear from 1 to 2 leaves clip-1 as 0 to 1 and a new part from 2 to 4. That part is clip-4
    // although clip-3 was deleted just before, so a number given out in a batch is not used again
    // in it. A clear from 3 to 3 is empty and changes nothing.
    const auto got = apply_clip_ops(a, {op::SplitAudio{"a-1", "clip-2", 12}, op::SplitAudio{"a-1", "clip-1", 0.00005},
                                        op::SplitMidi{"mc-1", 8}, op::SplitMidi{"mc-1", 4},
                                        op::DeleteAudio{"a-1", "clip-3"}, op::ClearAudio{"a-1", 1, 2},
                                        op::ClearAudio{"a-1", 3, 3}});
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(clips_text(a.audio_tracks[0].clips), "clip-1@0+1 clip-4@2+2 clip-2@10+2");
    EXPECT_EQ(clips_text(a.midi_tracks[0].clips), "mc-1@0+4 mc-2@4+4");
    EXPECT_EQ(refs_text(*got), "audio:a-1:clip-2 midi:m-1:mc-1 midi:m-1:mc-2")
        << "the split's two parts in order, the deleted part dropped, clears add none";
    ASSERT_EQ(a.midi_tracks[0].clips[0].notes.size(), 1u);
    EXPECT_EQ(a.midi_tracks[0].clips[0].notes[0].length, 2);
    ASSERT_EQ(a.midi_tracks[0].clips[1].notes.size(), 1u);
    // The note stood at 6 in the whole clip; the second part starts at 4, so its place becomes 6 -
    // 4 = 2.
    EXPECT_EQ(a.midi_tracks[0].clips[1].notes[0].at, 2);
}

TEST(ClipOps, MidiMovesKeepTheMusicAndJoinsAnswerTheJoinedClip) {
    Arrangement a = sample();
    // The end stays at 8, so a start of 2 leaves a length of 6, and the note at 6 moves to 4 to
    // sound at the same time. The note at 1 lasts until 3 and so reaches past the new start, yet
    // it is dropped and not shortened, because it begins before it.
    const auto got = apply_clip_ops(a, {op::Midi{"mc-1", "m-2", 2.0, {}, true}});
    ASSERT_TRUE(got) << got.error();
    ASSERT_TRUE(a.midi_tracks[0].clips.empty());
    const MidiClip& moved = a.midi_tracks[1].clips.at(0);
    EXPECT_EQ(moved.start, 2);
    EXPECT_EQ(moved.length, 6);
    ASSERT_EQ(moved.notes.size(), 1u) << "the note before the new start is gone";
    EXPECT_EQ(moved.notes[0].at, 4);
    EXPECT_EQ(refs_text(*got), "midi:m-2:mc-1");

    Arrangement b = sample();
    b.midi_tracks[0].clips.push_back(midi_clip("mc-2", 10, 2));
    // The move brings mc-2 to 8, right behind mc-1, which ends there; the join already sees it at
    // its new place. The joined clip takes the id listed first, mc-2, and the start of the
    // earliest clip, 0.
    const auto joined = apply_clip_ops(b, {op::Midi{"mc-2", {}, 8.0}, op::JoinMidi{{"mc-2", "mc-1"}}});
    ASSERT_TRUE(joined) << joined.error();
    EXPECT_EQ(clips_text(b.midi_tracks[0].clips), "mc-2@0+10");
    EXPECT_EQ(refs_text(*joined), "midi:m-1:mc-2 midi:m-1:mc-2") << "the move's reference, then the join's";
}

// The clips a batch leaves, in order, whatever way the batch keeps track of them meanwhile:
// clips landing before ones that stayed, a track holding an id twice, a clip moved again after
// a split, and a track the batch left alone but found out of order.
TEST(ClipOps, TheClipsABatchLeavesInOrder) {
    struct Case {
        const char* name;
        std::vector<AudioClip> clips;  // of a-1
        std::vector<ClipOp> ops;
        const char* after;  // a-1, then " | " and a-2
        const char* refs;
    };
    // Offset and start are the same, so every clip reads its own second of take-1 and stays inside
    // its 30 s.
    const auto one = [](const char* id, double start) { return audio_clip(id, start, 1, 0, 0, "take-1", start); };
    // The answer follows the operations and not the timeline. A clip named again by a later move
    // is listed at that last mention, which is why clip-10 comes before clip-1 in the split row. A
    // move takes the first clip with the id and leaves its twin, while a delete takes both. In the
    // clear row, 2 to 3 removes clip-2 whole, so clip-1 can come back to 2 with nothing there to
    // cut.
    const Case cases[] = {
        {"moved clips land between the others",
         {one("clip-1", 0), one("clip-2", 2), one("clip-3", 4), one("clip-4", 6)},
         {op::Audio{"a-1", "clip-4", {}, 1.0}, op::Audio{"a-1", "clip-3", {}, 3.0}},
         "clip-1@0+1 clip-4@1+1 clip-2@2+1 clip-3@3+1 | clip-8@1+1 clip-9@5+1", "audio:a-1:clip-4 audio:a-1:clip-3"},
        {"each moved clip lands in its own gap",
         {one("clip-1", 0), one("clip-2", 2), one("clip-3", 4)},
         {op::Audio{"a-1", "clip-1", {}, 0.5}, op::Audio{"a-1", "clip-3", {}, 5.5}},
         "clip-1@0.5+1 clip-2@2+1 clip-3@5.5+1 | clip-8@1+1 clip-9@5+1", "audio:a-1:clip-1 audio:a-1:clip-3"},
        {"the first of two clips with one id moves",
         {one("x", 0), one("x", 2), one("clip-3", 4)},
         {op::Audio{"a-1", "x", {}, 6.0}},
         "x@2+1 clip-3@4+1 x@6+1 | clip-8@1+1 clip-9@5+1", "audio:a-1:x"},
        {"a delete takes every clip with the id",
         {one("x", 0), one("x", 2), one("clip-3", 4)},
         {op::DeleteAudio{"a-1", "x"}, op::Audio{"a-1", "clip-3", {}, 0.0}},
         "clip-3@0+1 | clip-8@1+1 clip-9@5+1", "audio:a-1:clip-3"},
        {"a clip moved, split and moved again",
         {one("clip-1", 0), one("clip-2", 2)},
         {op::Audio{"a-1", "clip-1", {}, 6.0}, op::SplitAudio{"a-1", "clip-1", 6.5}, op::Audio{"a-1", "clip-1", {}, 8.0}},
         "clip-2@2+1 clip-10@6.5+0.5 clip-1@8+0.5 | clip-8@1+1 clip-9@5+1", "audio:a-1:clip-10 audio:a-1:clip-1"},
        {"a moved clip comes back after a clear",
         {one("clip-1", 0), one("clip-2", 2), one("clip-3", 4)},
         {op::Audio{"a-1", "clip-1", {}, 6.0}, op::ClearAudio{"a-1", 2, 3}, op::Audio{"a-1", "clip-1", {}, 2.0}},
         "clip-1@2+1 clip-3@4+1 | clip-8@1+1 clip-9@5+1", "audio:a-1:clip-1"},
    };
    for (const Case& c : cases) {
        Arrangement a = sample();
        a.audio_tracks[0].clips = c.clips;
        // Given out of order, 5 before 1, on a track that no row touches; the expected texts show
        // it sorted all the same. clip-9 also makes clip-10 the next free id.
        a.audio_tracks[1].clips = {audio_clip("clip-9", 5, 1, 0, 0, "take-2"), audio_clip("clip-8", 1, 1, 0, 0, "take-2")};
        const auto got = apply_clip_ops(a, c.ops);
        ASSERT_TRUE(got) << c.name << ": " << got.error();
        EXPECT_EQ(clips_text(a.audio_tracks[0].clips) + " | " + clips_text(a.audio_tracks[1].clips), c.after) << c.name;
        EXPECT_EQ(refs_text(*got), c.refs) << c.name;
    }
}

TEST(ClipOps, OnlyTheChangedTracksAreChecked) {
    Arrangement a = sample();
    // The two clips cover 0 to 4 and 1 to 5. The assertion below confirms that the full check
    // objects to them, without which the first batch would prove nothing.
    a.audio_tracks[1].clips = {audio_clip("clip-5", 0, 4, 0, 0, "take-2"), audio_clip("clip-6", 1, 4, 0, 0, "take-2")};
    ASSERT_FALSE(check_clips(a).empty());
    const auto got = apply_clip_ops(a, {op::DeleteAudio{"a-1", "clip-1"}});
    ASSERT_TRUE(got) << "a broken track the batch leaves alone does not refuse it: " << got.error();
    const auto mended = apply_clip_ops(a, {op::DeleteAudio{"a-2", "clip-6"}});
    ASSERT_TRUE(mended) << "the broken track can be repaired by a batch: " << mended.error();
    // The batches of this test build on each other: a-2 now holds just clip-5. It goes to 12 to 16
    // and clip-2 arrives at 13 to 17, and two placed clips that overlap are refused even though
    // the track was in order before.
    const auto refused = apply_clip_ops(a, {op::Audio{"a-2", "clip-5", {}, 12.0}, op::Audio{"a-1", "clip-2", "a-2", 13.0}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Those clips would land on each other.");
}

TEST(ClipOps, OtherProblemsAreJoined) {
    Arrangement a = sample();
    a.audio_tracks[0].clips[0].take = "take-9";
    a.audio_tracks[0].clips[1].length = -1;
    // No clip lies between 28 and 29, so the clear alters none of them, but naming a-1 is enough
    // to have the track checked. Its two faults are then reported in one sentence, in clip order
    // with a space between. An overlap of placed clips has a wording of its own, while these come
    // through as the check words them.
    const auto got = apply_clip_ops(a, {op::ClearAudio{"a-1", 28, 29}});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "a-1: clip clip-1 plays missing take take-9 a-1: clip clip-2 has a bad length or fades");
}

}  // namespace
}  // namespace ortle::project

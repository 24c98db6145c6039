// Single-clip edits of an audio track: split, delete and update, with the check they end in.
#include "ortle/project/clips/clip_edits.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "clip_builders.hpp"

namespace ortle::project {
namespace {

using testing::audio_clip;
using testing::take_of;


// One audio track "a-1" holding take-1 (20 s) and the given clips; a second track "a-2" with
// a clip of its own, so that ids count across tracks.
Arrangement two_tracks_with(std::vector<AudioClip> clips) {
    Arrangement a;
    AudioTrack t;
    t.id = "a-1";
    t.takes = {take_of("take-1", 20)};
    t.clips = std::move(clips);
    AudioTrack other;
    other.id = "a-2";
    other.takes = {take_of("take-2", 5)};
    // The highest clip number sits on the other track, so a split on a-1 has to name its new part
    // clip-10. Numbering by a-1 alone would give clip-2 and the split test would fail.
    other.clips = {audio_clip("clip-9", 0, 1, 0, 0, "take-2")};
    a.audio_tracks = {t, other};
    return a;
}

TEST(SplitClip, CutsAtThePointWithTheFadesOnTheOuterEdges) {
    // The clip covers 2 to 8 on the timeline and reads the take from 1 to 7. A cut at 5 lies 3 s
    // into it, so the first part reads 1 to 4 and the second starts its reading at 1 + 3 = 4. The
    // cut edges get a fade of 0, and each outer fade stays with the part that holds its edge.
    Arrangement a = two_tracks_with({audio_clip("clip-1", 2, 6, 0.5, 0.75, "take-1", 1)});
    ASSERT_TRUE(split_clip_op(a, "a-1", "clip-1", 5));
    const auto& clips = a.audio_tracks[0].clips;
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].id, "clip-1");
    EXPECT_EQ(clips[0].length, 3);
    EXPECT_EQ(clips[0].offset, 1);
    EXPECT_EQ(clips[0].fade_in, 0.5);
    EXPECT_EQ(clips[0].fade_out, 0);
    EXPECT_EQ(clips[1].id, "clip-10") << "the next number over every track's clips";
    EXPECT_EQ(clips[1].start, 5);
    EXPECT_EQ(clips[1].offset, 4);
    EXPECT_EQ(clips[1].length, 3);
    EXPECT_EQ(clips[1].fade_in, 0);
    EXPECT_EQ(clips[1].fade_out, 0.75);
}

TEST(SplitClip, AReversedClipsPartsReadTheOtherEnds) {
    // Played backwards, the clip reads 2 to 8 of the take from the far end, so its timeline start
    // sounds take time 8. The cut at 11.5 is 1.5 s in: the first part reads 6.5 to 8, giving
    // offset 2 + 6 - 1.5 = 6.5, and the second keeps offset 2 with the remaining 4.5 s.
    AudioClip c = audio_clip("clip-1", 10, 6, 0.25, 0.25, "take-1", 2);
    c.reversed = true;
    Arrangement a = two_tracks_with({c});
    ASSERT_TRUE(split_clip_op(a, "a-1", "clip-1", 11.5));
    const auto& clips = a.audio_tracks[0].clips;
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].offset, 6.5);
    EXPECT_EQ(clips[0].length, 1.5);
    EXPECT_EQ(clips[0].fade_in, 0.25);
    EXPECT_EQ(clips[0].fade_out, 0);
    EXPECT_EQ(clips[1].offset, 2);
    EXPECT_EQ(clips[1].length, 4.5);
    EXPECT_EQ(clips[1].fade_in, 0);
    EXPECT_EQ(clips[1].fade_out, 0.25);
    EXPECT_TRUE(clips[1].reversed);
}

// A refusal can come from the lookup, from the split margin or from the check of the edited track.
// In the last case the change has been worked out by then, so the whole arrangement is compared to
// show that none of it stays behind.
TEST(ClipEdits, RefusalsLeaveTheArrangementAsItWas) {
    struct Case {
        const char* name;
        std::function<base::Result<void>(Arrangement&)> edit;
        const char* sentence;
    };
    ClipPatch zero_length;
    zero_length.length = 0;
    ClipPatch past_take;
    // The clip keeps its length of 6 because the patch leaves that unset, so it would read up to
    // 15 + 6 = 21 in a take of 20 s.
    past_take.offset = 15;
    // The clip spans 2 to 8, so the two margin rows cut 0.0001 s inside its ends and are still
    // refused. clip-9 does exist, but on a-2: the lookup stays within the named track. An empty
    // track id is looked up like any other, which leaves the gap in its sentence.
    const Case cases[] = {
        {"split: no track", [](Arrangement& a) { return split_clip_op(a, "a-7", "clip-1", 3); }, "No audio track a-7."},
        {"split: no clip", [](Arrangement& a) { return split_clip_op(a, "a-1", "clip-9", 3); }, "No clip clip-9."},
        {"split at the start margin", [](Arrangement& a) { return split_clip_op(a, "a-1", "clip-1", 2.0001); },
         "Split inside the clip."},
        {"split at the end margin", [](Arrangement& a) { return split_clip_op(a, "a-1", "clip-1", 7.9999); },
         "Split inside the clip."},
        {"split outside", [](Arrangement& a) { return split_clip_op(a, "a-1", "clip-1", 1); }, "Split inside the clip."},
        {"delete: no clip", [](Arrangement& a) { return delete_clip_op(a, "a-1", "clip-4"); }, "No clip clip-4."},
        {"delete: no track", [](Arrangement& a) { return delete_clip_op(a, "", "clip-1"); }, "No audio track ."},
        {"update: zero length", [=](Arrangement& a) { return update_clip_op(a, "a-1", "clip-1", zero_length); },
         "a-1: clip clip-1 has a bad length or fades"},
        {"update: past the take", [=](Arrangement& a) { return update_clip_op(a, "a-1", "clip-1", past_take); },
         "a-1: clip clip-1 reads outside take take-1"},
        {"update: no clip", [=](Arrangement& a) { return update_clip_op(a, "a-1", "clip-2", past_take); },
         "No clip clip-2."},
    };
    for (const Case& c : cases) {
        // Each row gets its own arrangement, so an edit that did go through could not disturb the
        // rows after it.
        Arrangement a = two_tracks_with({audio_clip("clip-1", 2, 6)});
        const Arrangement before = a;
        const auto result = c.edit(a);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.sentence) << c.name;
        EXPECT_EQ(a, before) << c.name;
    }
}

TEST(ClipEdits, AnEditOnABrokenTrackIsRefusedWithItsProblem) {
    // The clips cover 0 to 4 and 2 to 6, so the track is broken before the edit. The check looks
    // at the track as the edit leaves it, which lets a delete repair it.
    Arrangement a = two_tracks_with({audio_clip("clip-1", 0, 4), audio_clip("clip-2", 2, 4)});
    const auto result = delete_clip_op(a, "a-1", "clip-1");
    ASSERT_TRUE(result) << "deleting one of the two mends the overlap";
    // Here the deleted clip has no part in the overlap of clip-1 and clip-2. The delete itself
    // would work, yet the problem that remains on the track refuses it.
    Arrangement b = two_tracks_with({audio_clip("clip-1", 0, 4), audio_clip("clip-2", 2, 4), audio_clip("clip-3", 10, 1)});
    const auto refused = delete_clip_op(b, "a-1", "clip-3");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "a-1: clips clip-1 and clip-2 overlap");
}

TEST(ClipEdits, DeleteRemovesEveryClipWithTheId) {
    Arrangement a = two_tracks_with({audio_clip("clip-1", 0, 1), audio_clip("clip-2", 2, 1), audio_clip("clip-1", 4, 1)});
    ASSERT_TRUE(delete_clip_op(a, "a-1", "clip-1"));
    ASSERT_EQ(a.audio_tracks[0].clips.size(), 1u);
    EXPECT_EQ(a.audio_tracks[0].clips[0].id, "clip-2");
    EXPECT_EQ(a.audio_tracks[1].clips.size(), 1u) << "only the named track changes";
}

TEST(UpdateClip, ClampsAndSortsTheTrack) {
    struct Case {
        const char* name;
        ClipPatch patch;
        double start, fade_in, fade_out;
        float gain;
        bool muted;
    };
    // Starts from an empty patch and lets the row set just the fields it is about; the update
    // leaves unset fields as they are.
    const auto patch = [](auto fill) {
        ClipPatch p;
        fill(p);
        return p;
    };
    const Case cases[] = {
        {"gain above 24", patch([](ClipPatch& p) { p.gain_db = 40; }), 6, 0, 0, 24, false},
        {"gain below -60", patch([](ClipPatch& p) { p.gain_db = -100; }), 6, 0, 0, -60, false},
        {"negative start", patch([](ClipPatch& p) { p.start = -2; }), 0, 0, 0, 0, false},
        {"negative fades", patch([](ClipPatch& p) { p.fade_in = -1; p.fade_out = -3; }), 6, 0, 0, 0, false},
        {"muted alone", patch([](ClipPatch& p) { p.muted = true; }), 6, 0, 0, 0, true},
        {"fades", patch([](ClipPatch& p) { p.fade_in = 0.5; p.fade_out = 0.25; }), 6, 0.5, 0.25, 0, false},
        {"an empty patch", ClipPatch{}, 6, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        // The clips are given out of order, 6 before 3, so even the empty patch has to sort the
        // track to pass.
        Arrangement a = two_tracks_with({audio_clip("clip-1", 6, 2), audio_clip("clip-2", 3, 1)});
        ASSERT_TRUE(update_clip_op(a, "a-1", "clip-1", c.patch)) << c.name;
        const auto& clips = a.audio_tracks[0].clips;
        // Sorting moves the edited clip, so it is found by id. It comes first just in the row that
        // clamps its start from -2 to 0; in the others it stays at 6, behind clip-2 at 3.
        const AudioClip& got = clips[0].id == "clip-1" ? clips[0] : clips[1];
        EXPECT_EQ(got.start, c.start) << c.name;
        EXPECT_EQ(got.fade_in, c.fade_in) << c.name;
        EXPECT_EQ(got.fade_out, c.fade_out) << c.name;
        EXPECT_EQ(got.gain_db, c.gain) << c.name;
        EXPECT_EQ(got.muted, c.muted) << c.name;
        EXPECT_LE(clips[0].start, clips[1].start) << c.name << ": sorted by start";
    }
}

TEST(ClipEdits, TrackCopyEqualityAndTakeIds) {
    Arrangement a = two_tracks_with({audio_clip("clip-1", 0, 1)});
    AudioTrack copy = clone_audio_track(a.audio_tracks[0]);
    EXPECT_TRUE(audio_track_eq(copy, a.audio_tracks[0]));
    // A NaN differs from itself, so the copy no longer equals even its own copy. A comparison of
    // raw bytes would call the two equal.
    copy.clips[0].length = std::nan("");
    AudioTrack again = copy;
    EXPECT_FALSE(audio_track_eq(copy, again)) << "a NaN is never equal";
    EXPECT_EQ(next_take_id("take-", a.audio_tracks), "take-3");
    // The number after the prefix may carry a plus sign: this id counts as 12 and makes the next
    // one take-13. The id take-x below has no number and is passed over.
    a.audio_tracks[1].takes.push_back(take_of("take-+12", 1));
    a.audio_tracks[0].takes.push_back(take_of("take-x", 1));
    EXPECT_EQ(next_take_id("take-", a.audio_tracks), "take-13");
    EXPECT_EQ(next_take_id("take-", {}), "take-1");
}

}  // namespace
}  // namespace ortle::project

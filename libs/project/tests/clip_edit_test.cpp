// Snapping, nudging, reversing, crossfading and normalising audio clips: the grid of a song's
// tempo map, each edit's changes and refusals, and a refusal leaving the arrangement as it was.
#include "ortle/project/clips/clip_edit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "clip_builders.hpp"
#include "song_builder.hpp"

namespace ortle::project {
namespace {

using testing::audio_clip;
using testing::take_of;


// "a-1" holds take-1 (20 s) and take-2 (20 s) with the given clips.
Arrangement arrangement_with(std::vector<AudioClip> clips) {
    Arrangement a;
    AudioTrack t;
    t.id = "a-1";
    t.takes = {take_of("take-1", 20, 1000), take_of("take-2", 20, 1000)};
    t.clips = std::move(clips);
    a.audio_tracks = {t};
    return a;
}

// Finds a clip by id, because edits sort the clips again and an index taken before an edit may
// point at another clip. The reference is into the arrangement passed in. A missing id throws,
// which fails the test at once.
const AudioClip& clip_named(const Arrangement& a, const std::string& id) {
    for (const AudioClip& c : a.audio_tracks[0].clips)
        if (c.id == id) return c;
    throw std::runtime_error("no clip " + id);
}

TEST(GridTimes, FollowsTheTempoMapUpToThePlayedLength) {
    // Four bars of 16 spaces at 120 BPM: a line every quarter (0.5 s), 0 to 8 s.
    const core::Song constant = core::testing::SongBuilder().bars(4, 16).guitar().tempo(120).build();
    const std::vector<double> grid = grid_times(constant, 4).value();
    // The song has 4 * 16 = 64 spaces, so a step of 4 gives 16 intervals and 17 lines: the end of
    // the song has a line too.
    ASSERT_EQ(grid.size(), 17u);
    for (std::size_t i = 0; i < grid.size(); ++i) EXPECT_DOUBLE_EQ(grid[i], 0.5 * double(i)) << i;
    EXPECT_EQ(grid_times(constant, 0).value().size(), grid_times(constant, -3).value().size())
        << "both count as 0.01 space";
    // At the smallest step of 0.01 the 64 spaces give 6,400 intervals, and the closing line makes
    // 6,401.
    EXPECT_EQ(grid_times(constant, 0).value().size(), 6401u);

    // 60 BPM from the second bar: lines every 8 spaces are 1 s apart, then 2 s apart.
    core::testing::SongBuilder slower;
    slower.bars(4, 16).guitar().tempo(120).effect(0, 16, core::EffectKind::Tempo, 60);
    const std::vector<double> changed = grid_times(slower.build(), 8).value();
    // 64 / 8 = 8 intervals and 9 lines. The first bar has two intervals of 1 s, the three slower
    // bars have six of 2 s, so the last line is at 2 + 12 = 14 s.
    ASSERT_EQ(changed.size(), 9u);
    EXPECT_DOUBLE_EQ(changed[1], 1.0);
    EXPECT_DOUBLE_EQ(changed[2], 2.0);
    EXPECT_DOUBLE_EQ(changed[3], 4.0);
    EXPECT_DOUBLE_EQ(changed[8], 14.0);
}

TEST(GridTimes, ALineCountPastTheLimitIsRefused) {
    // 1,024 bars played four times: 65,536 spaces, 6.5 million lines a hundredth of a space apart.
    core::testing::SongBuilder builder;
    // The repeat is closed on the last bar, index 1023. One pass is 16,384 spaces, and four passes
    // make the 65,536 that the grid has to cover.
    builder.bars(1024, 16).bar_marks(1023, core::kBarCloseRepeat, 3).guitar();
    const core::Song song = builder.build();
    const auto fine = grid_times(song, 0.01);
    ASSERT_FALSE(fine);
    EXPECT_EQ(fine.error(), "That grid is too fine for a song this long; choose a coarser grid.");
    const auto spaces = grid_times(song, 1);
    ASSERT_TRUE(spaces);
    // The same song passes at a step of one space, with one line for each space and one for the
    // end, so the refusal depends on the number of lines and not on the song's length alone.
    EXPECT_EQ(spaces->size(), 65537u);
}

// One edit on a fresh arrangement with its expected outcome. When a refusal is given, `check` is
// not run and can be left empty.
struct EditCase {
    const char* name;
    std::vector<AudioClip> clips;
    std::function<base::Result<void>(Arrangement&)> edit;
    std::string refusal;  // empty: the edit succeeds
    std::function<void(const Arrangement&)> check;
};

void run_cases(const std::vector<EditCase>& cases) {
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        Arrangement a = arrangement_with(c.clips);
        // The copy is what proves that an edit is all or nothing: one that fails halfway, say at
        // the second of two clips, must not leave the first one changed.
        const Arrangement before = a;
        const auto result = c.edit(a);
        if (!c.refusal.empty()) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), c.refusal);
            EXPECT_EQ(a, before) << "a refusal changes nothing";
            continue;
        }
        // A failed assertion returns from this function, so the cases after it in the list are not
        // run; the trace names the case that stopped it.
        ASSERT_TRUE(result) << result.error();
        if (c.check) c.check(a);
    }
}

// The last line is at 2 s, which is where a clip starting later than that ends up when it is
// snapped.
const std::vector<double> kHalfSeconds = {0, 0.5, 1.0, 1.5, 2.0};

TEST(ClipEdit, SnapNudgeReverse) {
    using V = std::vector<std::string>;
    // With lines every 0.5 s, 1.26 is nearer to 1.5, while 1.25 is a tie and goes back to 1.0.
    // Starts of 0.9 and 1.1 both land on 1.0, so the overlap check has to run on the result. An
    // empty grid is reported before the unknown track. A nudge that ends 5e-10 s below zero counts
    // as rounding and stores exactly 0. Moving clip-1 twice puts it on top of clip-2 after the
    // first step, so overlaps are judged after the last move.
    run_cases({
        {"snap to the nearer line", {audio_clip("clip-1", 1.25, 0.1), audio_clip("clip-2", 1.26, 0.1, 0, 0, "take-2")},
         [](Arrangement& a) { return snap_clips_op(a, "a-1", V{"clip-2"}, kHalfSeconds); }, "",
         [](const Arrangement& a) { EXPECT_EQ(clip_named(a, "clip-2").start, 1.5); }},
        {"halfway goes to the earlier line", {audio_clip("clip-1", 1.25, 0.1)},
         [](Arrangement& a) { return snap_clips_op(a, "a-1", V{"clip-1"}, kHalfSeconds); }, "",
         [](const Arrangement& a) { EXPECT_EQ(clip_named(a, "clip-1").start, 1.0); }},
        {"past the last line", {audio_clip("clip-1", 7, 0.1)},
         [](Arrangement& a) { return snap_clips_op(a, "a-1", V{"clip-1"}, kHalfSeconds); }, "",
         [](const Arrangement& a) { EXPECT_EQ(clip_named(a, "clip-1").start, 2.0); }},
        {"snapped onto each other", {audio_clip("clip-1", 0.9, 0.3), audio_clip("clip-2", 1.1, 0.3, 0, 0, "take-2")},
         [](Arrangement& a) { return snap_clips_op(a, "a-1", V{"clip-1", "clip-2"}, kHalfSeconds); },
         "a-1: clips clip-1 and clip-2 overlap", {}},
        {"no grid", {audio_clip("clip-1", 1, 1)}, [](Arrangement& a) { return snap_clips_op(a, "a-9", V{"clip-1"}, {}); },
         "There's no grid to snap to.", {}},
        {"snap on no track", {}, [](Arrangement& a) { return snap_clips_op(a, "a-9", V{}, kHalfSeconds); },
         "No audio track a-9.", {}},
        {"nudge to just under 0 stores 0", {audio_clip("clip-1", 0.5, 1)},
         [](Arrangement& a) { return nudge_clips_op(a, "a-1", V{"clip-1"}, -0.5 - 5e-10); }, "",
         [](const Arrangement& a) { EXPECT_EQ(clip_named(a, "clip-1").start, 0.0); }},
        {"nudge before the start", {audio_clip("clip-1", 0.5, 1)},
         [](Arrangement& a) { return nudge_clips_op(a, "a-1", V{"clip-1"}, -0.6); },
         "That would move a clip before the song's start.", {}},
        {"a clip named twice moves twice and the clips are sorted",
         {audio_clip("clip-1", 0.5, 1), audio_clip("clip-2", 2, 1, 0, 0, "take-2")},
         [](Arrangement& a) { return nudge_clips_op(a, "a-1", V{"clip-1", "clip-1"}, 1.5); }, "",
         [](const Arrangement& a) {
             // clip-1 has gone from 0.5 to 0.5 + 1.5 + 1.5 = 3.5, past clip-2 at 2, so the order
             // in the track has changed.
             EXPECT_EQ(a.audio_tracks[0].clips[0].id, "clip-2");
             EXPECT_EQ(a.audio_tracks[0].clips[1].start, 3.5);
         }},
        {"nudge an unknown clip", {audio_clip("clip-1", 0.5, 1)},
         [](Arrangement& a) { return nudge_clips_op(a, "a-1", V{"clip-1", "clip-4"}, 1); }, "No clip clip-4.", {}},
        {"reverse keeps the range", {audio_clip("clip-1", 0.5, 1, 0.1, 0.2, "take-1", 3)},
         [](Arrangement& a) { return reverse_clips_op(a, "a-1", V{"clip-1"}); }, "",
         [](const Arrangement& a) {
             AudioClip expected = audio_clip("clip-1", 0.5, 1, 0.1, 0.2, "take-1", 3);
             // Reversing changes this flag alone: start, length, offset and both fades stay as
             // they were.
             expected.reversed = true;
             EXPECT_EQ(clip_named(a, "clip-1"), expected);
         }},
        {"reversed twice", {audio_clip("clip-1", 0.5, 1)},
         [](Arrangement& a) { return reverse_clips_op(a, "a-1", V{"clip-1", "clip-1"}); }, "",
         [](const Arrangement& a) { EXPECT_FALSE(clip_named(a, "clip-1").reversed); }},
    });
}

// clip-1 plays take-1 from `left_offset` for 2 s from 0; clip-2 plays take-2 from `right_offset`
// for 2 s from `right_start`.
std::vector<AudioClip> pair(double left_offset, double right_start, double right_offset) {
    // The takes are 20 s long, so a left offset of 18 uses the left take to its end, and a right
    // offset of 0 leaves nothing before the right clip. These two values decide which side has
    // spare audio for a crossfade.
    return {audio_clip("clip-1", 0, 2, 0, 0, "take-1", left_offset),
            audio_clip("clip-2", right_start, 2, 0, 0, "take-2", right_offset)};
}

// Crossfading lengthens the clips over the join, half the length on each side where the takes have
// audio to spare, and sets both fades to match. A gap under about a millisecond still counts as
// touching; the overlap then comes out shorter by the gap, 0.02 - 0.0005 = 0.0195 s. However long
// the request, each side stops 1 ms short of the 2 s neighbour, so 10 s becomes 1.999 + 1.999.
TEST(ClipEdit, Crossfade) {
    const auto fade = [](double length) {
        // The length is captured by value because the returned function runs later, after the call
        // to `fade` has ended.
        return [length](Arrangement& a) { return crossfade_clips_op(a, "a-1", "clip-1", "clip-2", length); };
    };
    // The shared time runs from the right clip's start to the left clip's end. It is compared with
    // a small tolerance because it is a difference of rounded sums.
    const auto overlap_of = [](const Arrangement& a) {
        const AudioClip& l = clip_named(a, "clip-1");
        const AudioClip& r = clip_named(a, "clip-2");
        return l.start + l.length - r.start;
    };
    run_cases({
        {"around the join", pair(0, 2, 5), fade(0.02), "",
         [&](const Arrangement& a) {
             const AudioClip& l = clip_named(a, "clip-1");
             const AudioClip& r = clip_named(a, "clip-2");
             // Half of 0.02 goes to each side of the join at 2: the left clip ends at 2.01 and the
             // right one starts at 1.99.
             EXPECT_DOUBLE_EQ(l.length, 2.01);
             EXPECT_DOUBLE_EQ(r.start, 1.99);
             // The offset moves back by the same 0.01 as the start, so the audio already in the
             // right clip stays at the same time in the song.
             EXPECT_DOUBLE_EQ(r.offset, 4.99);
             EXPECT_NEAR(overlap_of(a), 0.02, 1e-12);
             EXPECT_DOUBLE_EQ(l.fade_out, 0.02);
             EXPECT_DOUBLE_EQ(r.fade_in, 0.02);
         }},
        {"an overlap is cut back to its middle first", pair(0, 1.8, 5), fade(0.02), "",
         [&](const Arrangement& a) {
             // The clips overlap from 1.8 to 2, so the join is put at 1.9 and the fade laid around
             // it: the left clip ends at 1.91 and the right one starts at 1.89.
             EXPECT_DOUBLE_EQ(clip_named(a, "clip-1").length, 1.91);
             EXPECT_DOUBLE_EQ(clip_named(a, "clip-2").start, 1.89);
             // The start moves from 1.8 to 1.89 in all, and the offset follows it by 0.09, from 5
             // to 5.09.
             EXPECT_DOUBLE_EQ(clip_named(a, "clip-2").offset, 5.09);
             EXPECT_NEAR(overlap_of(a), 0.02, 1e-12);
         }},
        {"only the left take has audio past the join", pair(0, 2, 0), fade(0.04), "",
         [&](const Arrangement& a) {
             // The right take has nothing before its offset of 0, so that clip cannot start
             // earlier. Its share is not handed to the left side, which still adds just 0.02 of
             // the 0.04.
             EXPECT_DOUBLE_EQ(clip_named(a, "clip-2").start, 2.0);
             EXPECT_NEAR(overlap_of(a), 0.02, 1e-12) << "half the length, all after the join";
         }},
        {"a gap of half a millisecond touches", pair(0, 2.0005, 5), fade(0.02), "",
         [&](const Arrangement& a) { EXPECT_NEAR(overlap_of(a), 0.0195, 1e-12); }},
        {"a gap of 1.5 ms", pair(0, 2.0015, 5), fade(0.02),
         "Crossfades join clips that touch: move them together first.", {}},
        {"no audio on either side", pair(18, 2, 0), fade(0.02), "Neither take has audio past the join to crossfade with.",
         {}},
        {"reversed clips take their spare audio from the other ends",
         [] {
             // These are the offsets that were refused in the case before. Played backwards, a
             // clip goes on into the audio before its offset, so 18 s are free on the left and, on
             // the right, the audio after the clip's range.
             std::vector<AudioClip> c = pair(18, 2, 0);
             c[0].reversed = true;
             c[1].reversed = true;
             return c;
         }(),
         fade(0.02), "",
         [&](const Arrangement& a) {
             // The left clip gets longer at its end, which for reversed audio lies at the low end
             // of the range, so the offset drops by 0.01.
             EXPECT_DOUBLE_EQ(clip_named(a, "clip-1").offset, 17.99);
             // The right clip gets its extra audio at the high end of the range, so its length
             // grows while the offset stays at 0.
             EXPECT_DOUBLE_EQ(clip_named(a, "clip-2").offset, 0.0);
             EXPECT_NEAR(overlap_of(a), 0.02, 1e-12);
         }},
        {"the longest", pair(0, 2, 5), fade(10), "",
         [&](const Arrangement& a) { EXPECT_DOUBLE_EQ(overlap_of(a), 1.999 + 1.999); }},
        {"too short", pair(0, 2, 5), fade(0.0019), "Choose a crossfade from 2 ms to 10 s.", {}},
        {"not a number", pair(0, 2, 5), fade(std::nan("")), "Choose a crossfade from 2 ms to 10 s.", {}},
        {"the wrong order", pair(0, 2, 5),
         [](Arrangement& a) { return crossfade_clips_op(a, "a-1", "clip-2", "clip-1", 0.02); },
         "The first clip must come before the second.", {}},
        {"no right clip", pair(0, 2, 5),
         [](Arrangement& a) { return crossfade_clips_op(a, "a-1", "clip-1", "clip-7", 0.02); }, "No clip clip-7.", {}},
    });
}

// A reader whose files give each stretch the peak listed for its offset (0 when none is), and
// that counts its reads.
struct FakeReader {
    // Peaks are looked up by file name and then by exact offset, so tests should use offsets a
    // double holds exactly or repeats unchanged. The length of a stretch plays no part.
    std::map<std::string, std::map<double, float>> files;
    std::map<std::string, int> reads;
    std::vector<TakeStretch> asked;
    // The returned function refers back to this object, so the FakeReader has to outlive each use
    // of it.
    TakePeakReader reader() {
        return [this](const std::filesystem::path& path, const std::vector<TakeStretch>& stretches)
                   -> base::Result<std::vector<float>> {
            // The read is counted before the file is looked up, so a failed read counts as well.
            ++reads[path.filename().string()];
            asked.insert(asked.end(), stretches.begin(), stretches.end());
            const auto at = files.find(path.filename().string());
            if (at == files.end()) return base::fail("Could not read " + path.string() + ": gone");
            std::vector<float> peaks;
            for (const TakeStretch& s : stretches) {
                const auto peak = at->second.find(s.offset);
                peaks.push_back(peak == at->second.end() ? 0.0f : peak->second);
            }
            // The peaks go back in the order of the stretches, one for each, which is how the
            // caller matches them to its clips.
            return peaks;
        };
    }
};

TEST(ClipEdit, Normalise) {
    FakeReader fake;
    // A peak of 0.5 is about -6.02 dB, 0.1 is -20 dB and 1e-5 is -100 dB.
    fake.files["take-1.wav"] = {{0.0, 0.5f}, {1.0, 0.1f}, {2.5, 1e-5f}};
    fake.files["take-2.wav"] = {};
    // The ids and the target are captured by value, since the function runs after this call
    // returns; `fake` is shared by reference so that its counts can be read afterwards.
    const auto normalise = [&](std::vector<std::string> ids, float target) {
        return [&, ids, target](Arrangement& a) { return normalise_clips_op(a, "a-1", ids, "/m", target, fake.reader()); };
    };
    run_cases({
        {"to -0.3 dBFS",
         {audio_clip("clip-1", 0, 1), audio_clip("clip-2", 1, 1, 0, 0, "take-1", 1.0),
          audio_clip("clip-3", 3, 1, 0, 0, "take-1", 2.5)},
         normalise({"clip-1", "clip-2", "clip-3"}, -0.3f), "",
         [&](const Arrangement& a) {
             // The gain is the target less the peak in dB: -0.3 - (-6.0206) = 5.7206.
             EXPECT_NEAR(clip_named(a, "clip-1").gain_db, -0.3 + 6.0206, 1e-4) << "a peak of 0.5";
             EXPECT_NEAR(clip_named(a, "clip-2").gain_db, -0.3 + 20.0, 1e-4);
             // The target would need -0.3 + 100 = 99.7 dB, which the upper limit cuts to 24.
             EXPECT_EQ(clip_named(a, "clip-3").gain_db, 24.0f) << "+100 dB is held at +24";
         }},
        {"silence keeps its gain",
         [] {
             // "take-2.wav" lists no peaks, so the reader answers 0. No gain can bring silence up
             // to a target, so the clip's own -4 dB must stay.
             std::vector<AudioClip> c = {audio_clip("clip-1", 0, 1, 0, 0, "take-2")};
             c[0].gain_db = -4;
             return c;
         }(),
         normalise({"clip-1"}, 0.0f), "", [](const Arrangement& a) { EXPECT_EQ(clip_named(a, "clip-1").gain_db, -4.0f); }},
        {"-30 is accepted", {audio_clip("clip-1", 0, 1)}, normalise({"clip-1"}, -30.0f), "",
         [](const Arrangement& a) { EXPECT_NEAR(clip_named(a, "clip-1").gain_db, -30 + 6.0206, 1e-4); }},
        {"below -30", {audio_clip("clip-1", 0, 1)}, normalise({"clip-1"}, -30.5f), "Normalise to between \u221230 and 0 dBFS.",
         {}},
        {"above 0", {audio_clip("clip-1", 0, 1)}, normalise({"clip-1"}, 0.5f), "Normalise to between \u221230 and 0 dBFS.",
         {}},
        {"NaN", {audio_clip("clip-1", 0, 1)}, normalise({"clip-1"}, std::nanf("")),
         "Normalise to between \u221230 and 0 dBFS.", {}},
        {"no take", {audio_clip("clip-1", 0, 1, 0, 0, "take-8")}, normalise({"clip-1"}, 0.0f), "Clip clip-1 has no take.", {}},
        {"an unknown clip after a measured one", {audio_clip("clip-1", 0, 1)}, normalise({"clip-1", "clip-5"}, 0.0f),
         "No clip clip-5.", {}},
    });

    // Two takes, clips of each named in turn (one twice): each take is read once, for all its clips.
    fake.reads.clear();
    // The cases above used the same reader, so its records are cleared before the reads are
    // counted.
    fake.asked.clear();
    Arrangement both = arrangement_with({audio_clip("clip-1", 0, 1), audio_clip("clip-2", 1, 1, 0, 0, "take-2"),
                                         audio_clip("clip-3", 2, 1, 0, 0, "take-1", 1.0)});
    // clip-1 is named twice, and the clips of take-1 are named on either side of take-2's clip, so
    // reading file by file in the order of the names would open take-1 more than once.
    ASSERT_TRUE(normalise_clips_op(both, "a-1", {"clip-1", "clip-2", "clip-3", "clip-1"}, "/m", 0.0f, fake.reader()));
    EXPECT_EQ(fake.reads["take-1.wav"], 1);
    EXPECT_EQ(fake.reads["take-2.wav"], 1);
    ASSERT_EQ(fake.asked.size(), 3u) << "clip-1 is measured once";
    // The second stretch asked for is clip-3's, although clip-2 is named before it: both stretches
    // of take-1 go into one read before take-2 is opened.
    EXPECT_EQ(fake.asked[1].offset, 1.0);
    // A peak of 0.1 needs 20 dB to reach the target of 0, which is still below the limit of 24.
    EXPECT_NEAR(clip_named(both, "clip-3").gain_db, 20.0, 1e-4);

    Arrangement a = arrangement_with({audio_clip("clip-1", 0, 1)});
    // The path is made from the folder given and the file stored in the take, so the reader is
    // asked for a name it does not have.
    a.audio_tracks[0].takes[0].file = "gone.wav";
    const auto unreadable = normalise_clips_op(a, "a-1", {"clip-1"}, "/m", 0.0f, fake.reader());
    ASSERT_FALSE(unreadable);
    // The reader's message is passed on word for word, so whoever reads it sees which file failed.
    EXPECT_EQ(unreadable.error(), "Could not read /m/gone.wav: gone");
}

}  // namespace
}  // namespace ortle::project

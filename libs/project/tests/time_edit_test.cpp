// Shifting the arrangement for a time edit, and the clip pieces and range clears it is built from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clip_builders.hpp"
#include "ortle/project/clips/clip_pieces.hpp"
#include "ortle/project/clips/time_edit.hpp"

using namespace ortle::project;

namespace {

using ortle::project::testing::audio_clip;
using ortle::project::testing::midi_clip;


// "id@start+length" for each clip, in order.
template <class Clip>
std::string clip_spans_text(const std::vector<Clip>& clips) {
    std::string out;
    for (const Clip& c : clips) {
        if (!out.empty()) out += " ";
        // %g keeps six significant digits, so a start of 12.0000005 prints as 12. The expected
        // texts therefore can't show shifts as small as the tolerance some cases rely on.
        char buf[96];
        std::snprintf(buf, sizeof buf, "%s@%g+%g", c.id.c_str(), c.start, c.length);
        out += buf;
    }
    return out;
}

std::vector<std::uint32_t> section_spaces(const Arrangement& a) {
    std::vector<std::uint32_t> out;
    for (const Section& s : a.sections) out.push_back(s.space);
    return out;
}

Arrangement with_sections(std::vector<std::uint32_t> spaces) {
    Arrangement a;
    for (std::uint32_t s : spaces) a.sections.push_back(Section{"S" + std::to_string(s), s, {}, {}});
    return a;
}

}  // namespace

TEST(ClipIds, FollowTheLargestNumberInUse) {
    struct Case {
        std::vector<std::string> ids;
        const char* audio;
        const char* midi;
    };
    // Numbers are counted separately for the two prefixes, and ids without a number are passed
    // over. In the last case the largest 64-bit number has no successor, so it is left out and the
    // new id follows clip-1.
    const Case cases[] = {
        {{}, "clip-1", "mc-1"},
        {{"clip-3", "clip-10", "mc-2", "x"}, "clip-11", "mc-3"},
        {{"clip-+7", "clip-007", "clip-a"}, "clip-8", "mc-1"},
        {{"clip-18446744073709551615", "clip-1"}, "clip-2", "mc-1"},
    };
    for (const Case& c : cases) {
        auto ids = c.ids;
        EXPECT_EQ(next_audio_clip_id(ids), c.audio);
        EXPECT_EQ(ids.back(), c.audio) << "the new id is in use from then on";
        // A fresh copy is needed because the first call added its new id to `ids`.
        auto more = c.ids;
        EXPECT_EQ(next_midi_clip_id(more), c.midi);
    }
}

TEST(ClipPieces, CutEdgesLoseTheirFades) {
    // The clip plays from 10 to 14 and reads its take from 1. Piece bounds count from the clip's
    // start, so the piece from 2 to 4 starts at 12 and reads from 1 + 2 = 3. Each piece keeps only
    // the fade at the edge it shares with the whole clip.
    const AudioClip clip = audio_clip("clip-1", 10, 4, 1, 1.5, "take-1", 1.0);
    const AudioClip left = audio_clip_piece(clip, 0, 2, "clip-1");
    EXPECT_EQ(left.start, 10);
    EXPECT_EQ(left.offset, 1);
    EXPECT_EQ(left.length, 2);
    EXPECT_EQ(left.fade_in, 1);
    EXPECT_EQ(left.fade_out, 0);
    const AudioClip right = audio_clip_piece(clip, 2, 4, "clip-2");
    EXPECT_EQ(right.start, 12);
    EXPECT_EQ(right.offset, 3);
    EXPECT_EQ(right.fade_in, 0);
    EXPECT_EQ(right.fade_out, 1.5);
    AudioClip reversed = clip;
    reversed.reversed = true;
    // The clip covers 1 to 5 of the take and plays it backwards, so its first second is the
    // stretch from 4 to 5.
    EXPECT_EQ(audio_clip_piece(reversed, 0, 1, "r").offset, 1 + 4 - 1) << "a reversed clip reads from the other end";
    // Two fades of 3 don't fit in a length of 4: the fade-in stays whole and the fade-out gets the
    // remaining 1.
    const AudioClip tiny = audio_clip_piece(audio_clip("c", 0, 4, 3, 3, "take-1", 1.0), 0, 4, "c");
    EXPECT_EQ(tiny.fade_in, 3);
    EXPECT_EQ(tiny.fade_out, 1) << "fades fitted to the length";

    const MidiClip notes = midi_clip("mc-1", 4, 8, {{0, 6, 60, 90}, {3, 1, 62, 90}, {5, 1, 64, 90}});
    // The note at 0 lasts until 6, past the cut at 3, but it is dropped because it starts before
    // the piece. The notes at 3 and 5 move to 0 and 2, counted from the new start.
    const MidiClip part = midi_clip_piece(notes, 3, 8, "mc-2");
    EXPECT_EQ(clip_spans_text(std::vector{part}), "mc-2@7+5");
    ASSERT_EQ(part.notes.size(), 2u);
    EXPECT_EQ(part.notes[0].at, 0);
    EXPECT_EQ(part.notes[1].at, 2);
}

TEST(ClipRanges, ClearCutsAroundAndKeepsExemptClips) {
    AudioTrack track;
    track.clips = {audio_clip("clip-1", 0, 10), audio_clip("clip-2", 3, 2), audio_clip("clip-5", 20, 2),
                   audio_clip("clip-3", 4, 1)};
    std::vector<std::string> ids = audio_clip_ids({track});
    // Clearing 2 to 6 splits clip-1 into 0 to 2 and 6 to 10; the second part gets clip-6, as 5 is
    // the largest number in use. Clip-2 lies inside and goes, while clip-3 lies inside but is
    // exempt. The track ends up in order of start, though it was not so before.
    clear_audio_range(track, 2, 6, {"clip-3"}, ids);
    EXPECT_EQ(clip_spans_text(track.clips), "clip-1@0+2 clip-3@4+1 clip-6@6+4 clip-5@20+2");

    MidiTrack midi;
    midi.clips = {midi_clip("mc-1", 0, 16, {{2, 8, 60, 90}, {6, 1, 61, 90}, {12, 2, 62, 90}})};
    std::vector<std::string> midi_ids = {"mc-1"};
    // The note at 2 sounds until 10 but belongs to the first part alone, the one at 6 falls in the
    // cleared stretch and goes, and the one at 12 becomes 12 - 8 = 4 in the second part.
    clear_midi_range(midi, 4, 8, {}, midi_ids);
    ASSERT_EQ(clip_spans_text(midi.clips), "mc-1@0+4 mc-2@8+8");
    ASSERT_EQ(midi.clips[0].notes.size(), 1u);
    EXPECT_EQ(midi.clips[0].notes[0].length, 8) << "the part before keeps full note lengths";
    ASSERT_EQ(midi.clips[1].notes.size(), 1u);
    EXPECT_EQ(midi.clips[1].notes[0].at, 4);
}

TEST(TimeEdit, AudioSideMovesInSeconds) {
    struct Case {
        const char* name;
        std::vector<AudioClip> clips;
        // The values are, in order, the point and length in spaces, the point and length in
        // seconds, and whether the stretch is removed. Audio clips follow the seconds, and MIDI
        // clips follow the spaces.
        TimeEdit edit;
        const char* want;
    };
    // A clip edge within 0.0000005 of the point counts as lying on it, so no sliver is split off.
    // Deleting 8 to 10 from a clip of 7 to 11 leaves 7 to 8 and moves 10 to 11 back to 8 under a
    // new id. In the last case 0.5 to 3.5 is deleted: clip-1 goes whole, and clip-2 keeps its id
    // because only its end from 3.5 to 4 is left.
    const Case cases[] = {
        {"insert splits the crossing clip", {audio_clip("clip-1", 8, 4), audio_clip("clip-2", 20, 1)},
         {0, 4, 10, 2, false}, "clip-1@8+2 clip-3@12+2 clip-2@22+1"},
        {"a clip at the point moves whole", {audio_clip("clip-1", 10.0000005, 4)}, {0, 4, 10, 2, false},
         "clip-1@12+4"},
        {"a clip ending at the point stays", {audio_clip("clip-1", 6, 4.0000005)}, {0, 4, 10, 2, false},
         "clip-1@6+4"},
        {"every crossing clip splits (a crossfade overlap)", {audio_clip("clip-1", 8, 4), audio_clip("clip-2", 9, 4)},
         {0, 4, 10, 2, false}, "clip-1@8+2 clip-2@9+1 clip-3@12+2 clip-4@12+3"},
        {"delete cuts the stretch", {audio_clip("clip-1", 7, 4), audio_clip("clip-2", 12, 1)}, {0, 4, 8, 2, true},
         "clip-1@7+1 clip-3@8+1 clip-2@10+1"},
        {"a deletion of 0 seconds splits instead", {audio_clip("clip-1", 8, 4)}, {0, 4, 10, 0, true},
         "clip-1@8+2 clip-2@10+2"},
        {"a clip cut at its start keeps its id", {audio_clip("clip-1", 0.5, 1), audio_clip("clip-2", 3, 1)}, {0, 4, 0.5, 3, true},
         "clip-2@0.5+0.5"},
    };
    for (const Case& c : cases) {
        Arrangement a;
        a.audio_tracks.push_back(AudioTrack{});
        a.audio_tracks[0].clips = c.clips;
        shift_clips_for_time_edit(a, c.edit);
        EXPECT_EQ(clip_spans_text(a.audio_tracks[0].clips), c.want) << c.name;
    }

    Arrangement a;
    a.audio_tracks.push_back(AudioTrack{});
    a.buses.push_back(Bus{});
    // Deleting 8 to 10 drops the first three points, 7.9999995 included since it counts as 8. The
    // point at 10 is just past the stretch and moves to 8, and 11 moves to 9. The same rule must
    // hold for track, effect, bus and master automation.
    for (double at : {7.9999995, 8.0, 9.0, 10.0, 11.0}) {
        a.audio_tracks[0].automation.push_back(AudioAutomationPoint{at, "gain", 0, false});
        a.audio_tracks[0].fx_automation.push_back(BusAutomationPoint{at, "fx-1", "mix", 0, false});
        a.buses[0].automation.push_back(BusAutomationPoint{at, "mix", "gain", 0, false});
        a.master.automation.push_back(BusAutomationPoint{at, "mix", "gain", 0, false});
    }
    shift_clips_for_time_edit(a, {0, 4, 8, 2, true});
    const std::vector<double> want = {8, 9};
    const auto times = [](const auto& points) {
        std::vector<double> out;
        for (const auto& p : points) out.push_back(p.at);
        return out;
    };
    EXPECT_EQ(times(a.audio_tracks[0].automation), want);
    EXPECT_EQ(times(a.audio_tracks[0].fx_automation), want);
    EXPECT_EQ(times(a.buses[0].automation), want);
    EXPECT_EQ(times(a.master.automation), want);
}

TEST(TimeEdit, MidiSideMovesInSpaces) {
    Arrangement a;
    a.midi_tracks.push_back(MidiTrack{});
    // This clip runs from 10 to 20, so inserting 16 spaces at 16 cuts it into 6 and 4. The first
    // note would last until 18 and is shortened to end at the split. The second starts at 17,
    // which is 1 into the new part, and keeps its length of 4 although the part ends sooner.
    a.midi_tracks[0].clips = {midi_clip("mc-4", 10, 10, {{0, 8, 60, 90}, {7, 4, 62, 90}}), midi_clip("mc-1", 30, 2)};
    a.midi_tracks.push_back(MidiTrack{});
    a.midi_tracks[1].clips = {midi_clip("mc-2", 0, 2)};
    for (std::uint32_t s : {15u, 16u, 40u}) a.midi_tracks[0].automation.push_back(AutomationPoint{s, "mix", "volume", 0, false});
    shift_clips_for_time_edit(a, {16, 16, 4, 2, false});
    EXPECT_EQ(clip_spans_text(a.midi_tracks[0].clips), "mc-4@10+6 mc-5@32+4 mc-1@46+2");
    ASSERT_EQ(a.midi_tracks[0].clips[0].notes.size(), 1u);
    EXPECT_EQ(a.midi_tracks[0].clips[0].notes[0].length, 6) << "notes end at the split";
    ASSERT_EQ(a.midi_tracks[0].clips[1].notes.size(), 1u);
    EXPECT_EQ(a.midi_tracks[0].clips[1].notes[0].at, 1);
    EXPECT_EQ(a.midi_tracks[0].clips[1].notes[0].length, 4) << "the part after keeps its lengths";
    EXPECT_EQ(clip_spans_text(a.midi_tracks[1].clips), "mc-2@0+2");
    std::vector<std::uint32_t> spaces;
    for (const auto& p : a.midi_tracks[0].automation) spaces.push_back(p.space);
    // A point before 16 stays, while the one exactly at 16 moves with what follows.
    EXPECT_EQ(spaces, (std::vector<std::uint32_t>{15, 32, 56}));

    // Deleting 4 spaces at 16: a point at 16..19 goes, one exactly at 20 moves back to 16.
    Arrangement d;
    d.midi_tracks.push_back(MidiTrack{});
    for (std::uint32_t s : {15u, 16u, 19u, 20u, 30u}) d.midi_tracks[0].automation.push_back(AutomationPoint{s, "mix", "volume", 0, false});
    // The first clip runs from 14 to 18 and loses its last 2 spaces; nothing of it is left after
    // the stretch, so no new id is made. The second only moves back by 4.
    d.midi_tracks[0].clips = {midi_clip("mc-1", 14, 4), midi_clip("mc-2", 22, 2)};
    shift_clips_for_time_edit(d, {16, 4, 8, 2, true});
    spaces.clear();
    for (const auto& p : d.midi_tracks[0].automation) spaces.push_back(p.space);
    EXPECT_EQ(spaces, (std::vector<std::uint32_t>{15, 16, 26}));
    EXPECT_EQ(clip_spans_text(d.midi_tracks[0].clips), "mc-1@14+2 mc-2@18+2");
}

TEST(TimeEdit, SectionsChaptersAndPolymetersFollowTheWholeSpaces) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> sections;
        TimeEdit edit;
        std::vector<std::uint32_t> want;
    };
    // Point and length are rounded before use: 3.5 and 1.5 act as 4 and 2, so 4 becomes 6 and 8
    // becomes 10. In the last case 2.5 must become 3, which leaves the section at 2 alone; rounded
    // to 2, the deletion would remove it.
    const Case cases[] = {
        {"delete 16..31", {8, 16, 20, 32}, {16, 16, 0, 0, true}, {8, 16}},
        {"insert 16 at 16", {8, 16, 40}, {16, 16, 0, 0, false}, {8, 32, 56}},
        {"equal spaces keep the first", {4, 8, 8}, {0, 1, 0, 0, false}, {5, 9}},
        {"rounded to whole spaces", {4, 8}, {3.5, 1.5, 0, 0, false}, {6, 10}},
        {"a fraction rounds away from zero", {2}, {2.5, 1, 0, 0, true}, {2}},
    };
    for (const Case& c : cases) {
        Arrangement a = with_sections(c.sections);
        a.lessons.push_back(Lesson{"v", "t", {}});
        for (std::uint32_t s : c.sections) a.lessons[0].chapters.push_back(LessonChapter{s, 1.5});
        shift_clips_for_time_edit(a, c.edit);
        EXPECT_EQ(section_spaces(a), c.want) << c.name;
        std::vector<std::uint32_t> chapters;
        for (const auto& ch : a.lessons[0].chapters) chapters.push_back(ch.space);
        std::vector<std::uint32_t> want_chapters;
        // Works out the expected chapters from the same rule without joining equal spaces. For {4,
        // 8, 8} the sections end as 5 and 9, but the chapters as 5, 9 and 9.
        for (std::uint32_t s : c.sections) {
            const std::int64_t a0 = static_cast<std::int64_t>(std::round(c.edit.at));
            const std::int64_t l = static_cast<std::int64_t>(std::round(c.edit.length));
            if (s < a0) want_chapters.push_back(s);
            else if (!c.edit.remove) want_chapters.push_back(static_cast<std::uint32_t>(s + l));
            else if (s >= a0 + l) want_chapters.push_back(static_cast<std::uint32_t>(s - l));
        }
        EXPECT_EQ(chapters, want_chapters) << c.name << ": chapters keep equal spaces";
    }

    Arrangement p;
    p.polymeters = {Polymeter{8, 20, {}}, Polymeter{0, 8, {}}, Polymeter{40, 48, {}}};
    Arrangement q = p;
    // The passage from 8 to 20 ends inside the deleted stretch of 16 to 32 and is dropped whole,
    // not shortened. The one from 40 to 48 moves back by 16.
    shift_clips_for_time_edit(p, {16, 16, 0, 0, true});
    ASSERT_EQ(p.polymeters.size(), 2u);
    EXPECT_EQ(p.polymeters[0], (Polymeter{0, 8, {}}));
    EXPECT_EQ(p.polymeters[1], (Polymeter{24, 32, {}}));
    // The first passage spans the insertion point and is neither moved, split nor lengthened; the
    // second starts exactly at the point, so both its ends move by 16.
    q.polymeters = {Polymeter{8, 24, {}}, Polymeter{16, 20, {}}};
    shift_clips_for_time_edit(q, {16, 16, 0, 0, false});
    EXPECT_EQ(q.polymeters[0], (Polymeter{8, 24, {}})) << "a passage reaching past the point stays";
    EXPECT_EQ(q.polymeters[1], (Polymeter{32, 36, {}}));
}

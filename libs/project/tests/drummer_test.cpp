// The drum part writers: the basic beat of a beat lane and the drummer's styles, fills, blues
// grid, kick following, crash and stretch rules, compared as (at, key, velocity) lists.
#include "ortle/project/midi/drummer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "song_builder.hpp"

using namespace ortle;
using namespace ortle::project;

namespace {

// "at:key:velocity" of every note, space-separated; `at` with up to three decimals.
std::string notes_text(const std::vector<MidiNote>& notes) {
    std::ostringstream out;
    for (const MidiNote& n : notes) {
        if (out.tellp() > 0) out << ' ';
        // Rounding gives thirds of a beat a stable text, 4/3 as 1.333. The int conversions print
        // numbers where a byte-sized type would print a character.
        out << std::round(n.at * 1000) / 1000 << ':' << int{n.key} << ':' << int{n.velocity};
    }
    return out.str();
}

MidiClip empty_clip(double start, double length) {
    MidiClip c;
    c.id = "mc-1";
    c.start = start;
    c.length = length;
    return c;
}

// Gives back the notes or the refusal as one string, so a table row can expect either. The length
// is checked here because notes_text leaves it out.
std::string drum(std::vector<std::uint32_t> lines, MidiClip clip, DrumSection section) {
    auto written = write_drum_section(clip, lines, section);
    if (!written) return written.error();
    for (const MidiNote& n : clip.notes)
        if (n.length != 1.0) return "a note not 1 space long";
    return notes_text(clip.notes);
}

}  // namespace

// The lines are bar starts and the last one closes the last bar, so {0} has no bar and gives no
// notes. Kick (36) and snare (38) alternate on beats of 4 and begin again with the kick in each
// bar. In {32, 36, 42} places count from 32, so the second bar has its kick at 4 and its snare at
// 8.
TEST(BasicBeat, BarsOfEveryLength) {
    struct Case {
        std::vector<std::uint32_t> lines;
        std::string notes;
    };
    const Case cases[] = {
        {{0, 16},
         "0:36:100 0:42:100 2:42:75 4:38:100 4:42:100 6:42:75 8:36:100 8:42:100 10:42:75 12:38:100 12:42:100 14:42:75"},
        {{0, 12}, "0:36:100 0:42:100 2:42:75 4:38:100 4:42:100 6:42:75 8:36:100 8:42:100 10:42:75"},
        {{0, 7}, "0:36:100 0:42:100 2:42:75 4:38:100 4:42:100 6:42:75"},
        {{32, 36, 42}, "0:36:100 0:42:100 2:42:75 4:36:100 4:42:100 6:42:75 8:38:100 8:42:100"},
        {{0}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(notes_text(basic_beat_notes(c.lines)), c.notes);
    const auto three = basic_beat_notes(std::vector<std::uint32_t>{0, 16, 28, 44});
    // A bar of 16 has 4 drum hits and 8 hi-hats, a bar of 12 has 3 and 6. So the second bar begins
    // at index 12 and the third at 12 + 9 = 21.
    EXPECT_EQ(three.size(), 12u + 9u + 12u);
    EXPECT_EQ(three[12].at, 16);
    EXPECT_EQ(three[21].at, 28);
}

TEST(Drummer, StyleTable) {
    std::string ids;
    for (const DrummerStyle& s : drummer_style_table()) ids += std::string(s.id) + "=" + std::string(s.label) + ";";
    // The order is fixed as well as the texts. Ids match by exact case, so the label "Rock" is not
    // an id.
    EXPECT_EQ(ids, "rock=Rock;halftime=Half-time;shuffle=Shuffle;funk=Funk;ballad=Ballad;punk=Punk;metal=Metal;blues=12/8 blues;");
    EXPECT_FALSE(is_drummer_style("Rock"));
}

// The crash (49:110) sounds at the stretch's start and replaces a cymbal hit at that place. A fill
// takes the last 4 spaces of its bar at intensity 0 and the last 8 at 1 or 2. With rock 1 on 16
// spaces it starts at 16 - 8 = 8, where the kick stays, while the style's kick at 10 goes.
TEST(Drummer, PatternsFillsAndTheCrash) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> lines;
        MidiClip clip;
        // Start and end count in song spaces and the end is left out: the stretch from 0 to 6 has
        // no hi-hat at 6. A null last member means the kick follows nothing.
        DrumSection section;
        std::string notes;
    };
    const std::vector<std::uint32_t> one{0, 16};
    const Case cases[] = {
        {"rock 1", one, empty_clip(0, 16), {0, 16, "rock", 1, false, nullptr},
         "0:36:100 0:49:110 2:42:75 4:38:100 4:42:100 6:42:75 8:36:100 8:42:100 10:36:90 10:42:75 12:38:100 12:42:100 14:42:75"},
        {"rock 1 with a fill", one, empty_clip(0, 16), {0, 16, "rock", 1, true, nullptr},
         "0:36:100 0:49:110 2:42:75 4:38:100 4:42:100 6:42:75 8:36:100 8:38:90 9:38:95 10:38:100 11:38:105 12:50:105 "
         "13:50:100 14:47:105 15:45:110"},
        {"a 3/4 bar fills from step 4 at intensity 2", {0, 12}, empty_clip(0, 12), {0, 12, "halftime", 2, true, nullptr},
         "0:36:105 0:49:110 1:42:60 2:42:80 3:42:60 4:38:90 5:38:95 6:38:100 7:38:105 8:50:105 9:50:100 10:47:105 11:45:110"},
        {"a 7-space bar never fills", {0, 7}, empty_clip(0, 7), {0, 7, "punk", 0, true, nullptr},
         "0:36:105 0:49:110 2:42:75 4:38:105 4:42:100 6:42:75"},
        {"the fill goes in the bar before a stretch's end inside a bar", {0, 8, 16}, empty_clip(0, 16),
         {0, 12, "rock", 0, true, nullptr}, "0:36:100 0:49:110 2:42:75 4:38:95 5:38:90 6:50:100 7:45:105 8:36:100 8:42:100 10:42:75"},
        {"a stretch ending in its first bar gets no fill", one, empty_clip(0, 16), {0, 6, "rock", 0, true, nullptr},
         "0:36:100 0:49:110 2:42:75 4:38:100 4:42:100"},
        {"mid-bar start keeps the bar's grid, the crash at S", one, empty_clip(0, 16), {5.5, 11, "funk", 0, false, nullptr},
         "5.5:49:110 6:42:80 7:42:60 8:42:100 9:42:60 10:36:95 10:42:80"},
        {"metal 2 plays the crash cymbal as its beat", {0, 8}, empty_clip(0, 8), {0, 8, "metal", 2, false, nullptr},
         "0:36:105 0:49:95 1:36:95 2:36:105 3:36:95 4:36:105 4:38:110 4:49:95 5:36:95 6:36:105 7:36:95"},
        {"ballad 0 at intensities above 2 counts as 2", {0, 16}, empty_clip(0, 16), {0, 16, "ballad", 9, false, nullptr},
         "0:36:95 0:49:110 2:42:75 4:38:85 4:42:100 6:42:75 8:42:100 10:36:85 10:42:75 12:38:85 12:42:100 14:36:75 14:42:75"},
        {"shuffle 2 rides", {0, 8}, empty_clip(0, 8), {0, 8, "shuffle", 2, false, nullptr},
         "0:36:100 0:49:110 3:51:70 4:38:100 4:51:100 7:51:70"},
        {"past the song's end bars of its last length", {0, 12}, empty_clip(0, 24), {12, 24, "rock", 0, false, nullptr},
         "12:36:100 12:49:110 14:42:75 16:38:100 16:42:100 18:42:75 20:36:100 20:42:100 22:42:75"},
        {"a song without bars counts bars of 16", {0}, empty_clip(16, 4), {0, 100, "rock", 0, false, nullptr},
         "0:36:100 0:49:110 2:42:75"},
    };
    // In the last row the stretch 0 to 100 is cut to the clip, which covers 16 to 20. Notes count
    // from the clip's start, so only places 0 and 2 remain.
    for (const Case& c : cases) EXPECT_EQ(drum(c.lines, c.clip, c.section), c.notes) << c.name;
}

// Each beat splits in three: a bar of 24 has beats of 6 with thirds at 2 and 4, a bar of 16 has
// thirds 4/3 apart. Intensity 0 leaves out the middle third. The fill takes the last beat at
// intensity 0 and the last two at 1, one hit a third, each 3 louder: 92, 95, 98.
TEST(Drummer, BluesGrid) {
    const std::vector<std::uint32_t> bar{0, 24};
    struct Case {
        const char* name;
        std::vector<std::uint32_t> lines;
        DrumSection section;
        std::string notes;
    };
    const Case cases[] = {
        {"12/8 at intensity 0", bar, {0, 24, "blues", 0, false, nullptr},
         "0:36:100 0:49:110 4:42:70 6:38:100 6:42:100 10:42:70 12:36:100 12:42:100 16:42:70 18:38:100 18:42:100 22:42:70"},
        {"with its fill", bar, {0, 24, "blues", 0, true, nullptr},
         "0:36:100 0:49:110 4:42:70 6:38:100 6:42:100 10:42:70 12:36:100 12:42:100 16:42:70 18:50:92 20:47:95 22:45:98"},
        {"intensity 1 with its fill", bar, {0, 24, "blues", 1, true, nullptr},
         "0:36:100 0:49:110 2:42:70 4:42:70 6:38:100 6:42:100 8:42:70 10:42:70 12:36:100 12:38:92 14:38:95 16:38:98 "
         "18:50:101 20:47:104 22:45:107"},
        {"a 16-space bar in beats of 4", {0, 16}, {0, 16, "blues", 2, false, nullptr},
         "0:36:100 0:49:110 1.333:51:70 2.667:51:70 4:38:100 4:51:100 5.333:51:70 6.667:38:45 6.667:51:70 8:36:100 8:51:100 "
         "9.333:51:70 10.667:36:80 10.667:51:70 12:38:100 12:51:100 13.333:51:70 14.667:38:45 14.667:51:70"},
    };
    for (const Case& c : cases) EXPECT_EQ(drum(c.lines, empty_clip(0, c.lines.back()), c.section), c.notes) << c.name;
}

// Each hit is a place and a weight. A bar with usable hits gets kicks on the heaviest of them
// instead of the style's own, which are 0 and 8 at intensity 0.
TEST(Drummer, KickFollowing) {
    const std::vector<std::uint32_t> lines{0, 16, 32};
    struct Case {
        const char* name;
        std::vector<FollowHit> follow;
        std::uint8_t intensity;
        bool fill;
        std::string kicks;  // the kicks of both bars
    };
    // In the second row 3 shuts out 1 and 2, which are nearer than 3.99. In the third, 4 wins a
    // place and shuts out 6, but the snare sounds there, so no kick is written and only 14 is
    // left. In the fourth, 0.5 is too near its neighbours and 11 would be a ninth. In the last,
    // the fill starts at 24, so 29 is passed over despite its weight.
    const Case cases[] = {
        {"bar 2 plays nothing: its style kicks stay", {{1, 1}, {5, 3}, {9, 2}}, 0, false, "5 9 16 24"},
        {"at most two, 3.99 apart; the beat counts", {{1, 1}, {2, 1.2}, {3, 1.6}, {8, 1.2}}, 0, false, "3 8 16 24"},
        {"the place on a strong snare goes to nobody", {{4, 5}, {6, 1}, {14, 0.5}}, 0, false, "14 16 24"},
        {"intensity 2 takes up to eight a space apart", {{0, 1}, {0.5, 1}, {1, 1}, {2, 1}, {3, 1}, {5, 1}, {6, 1}, {7, 1}, {9, 1}, {11, 1}},
         2, false, "0 1 2 3 5 6 7 9 16 22 24 26"},
        {"kicks in the fill stay, candidates there do not count", {{17, 1}, {29, 5}}, 1, true, "0 8 10 17 24"},
    };
    for (const Case& c : cases) {
        MidiClip clip = empty_clip(0, 32);
        ASSERT_TRUE(write_drum_section(clip, lines, {0, 32, "rock", c.intensity, c.fill, &c.follow})) << c.name;
        std::ostringstream kicks;
        for (const MidiNote& n : clip.notes)
            if (n.key == 36) kicks << (kicks.tellp() > 0 ? " " : "") << n.at;
        EXPECT_EQ(kicks.str(), c.kicks) << c.name;
    }
}

TEST(Drummer, StretchRulesAndOtherNotes) {
    // The clip covers song spaces 8 to 24 while its notes count from its own start, so the stretch
    // 11 to 24 is 3 to 16 in note places.
    MidiClip clip = empty_clip(8, 16);
    clip.notes = {{0, 2, 60, 90}, {3, 1, 61, 90}, {10, 1, 62, 90}};
    const std::vector<std::uint32_t> lines{0, 16, 32};
    // The stretch 0 to 8 only touches the clip's start, and 20 to 20 is empty.
    EXPECT_EQ(write_drum_section(clip, lines, {0, 8, "rock", 0, false, nullptr}).error(), "That section isn't inside this clip.");
    EXPECT_EQ(write_drum_section(clip, lines, {20, 20, "rock", 0, false, nullptr}).error(), "That section isn't inside this clip.");
    EXPECT_EQ(write_drum_section(clip, lines, {8, 9, "Rock", 0, false, nullptr}).error(), "There is no drummer style \"Rock\".");
    // A refused call leaves the notes as they were.
    ASSERT_EQ(clip.notes.size(), 3u);
    // Notes before the stretch stay; those in it go; the pattern comes from the bar line at 0.
    ASSERT_TRUE(write_drum_section(clip, lines, {11, 24, "punk", 1, false, nullptr}));
    // The bar line at song space 16 lands at 16 - 8 = 8, where the pattern starts its next bar.
    EXPECT_EQ(notes_text(clip.notes), "0:60:90 3:49:110 4:36:100 4:38:105 4:42:100 6:42:75 8:36:105 8:42:100 10:42:75 "
                                      "12:36:100 12:38:105 12:42:100 14:42:75");
    const std::vector<MidiNote> once = clip.notes;
    // Writing the stretch again replaces the notes of the first call, so nothing doubles, the
    // crash included.
    ASSERT_TRUE(write_drum_section(clip, lines, {11, 24, "punk", 1, false, nullptr}));
    EXPECT_EQ(clip.notes, once);
}

TEST(Drummer, BoundedStretch) {
    // A clip far longer than the song: bars past its end count, and the count is bounded.
    const std::vector<std::uint32_t> lines{0, 1};
    MidiClip clip = empty_clip(0, 4294967295.0);
    EXPECT_EQ(write_drum_section(clip, lines, {0, 4294967295.0, "rock", 2, true, nullptr}).error(), kDrummerStretchTooLong);
    EXPECT_EQ(write_drum_section(clip, lines, {0, 65536, "rock", 2, true, nullptr}).error(), kDrummerStretchTooLong);
    // The fill is on, but a bar of 1 space is too short for one, so the count below stays at two
    // notes a bar.
    ASSERT_TRUE(write_drum_section(clip, lines, {0, 65535, "rock", 2, true, nullptr}));
    EXPECT_EQ(clip.notes.size(), 65535u * 2);  // a kick and a hi-hat a bar, the crash in the first one's place
    const std::vector<std::uint32_t> long_bars{0, 64};
    // The limit counts bars begun, not spaces: one space past 65535 bars opens another and is
    // refused.
    EXPECT_EQ(write_drum_section(clip, long_bars, {0, 65535.0 * 64 + 1, "rock", 0, false, nullptr}).error(), kDrummerStretchTooLong);
}

TEST(Drummer, FollowHitsOfATrack) {
    using core::testing::SongBuilder;
    // Strings counted from the lowest: 0 is the low E (40), 3 the G (55), 4 the B (59), 5 the high E (64).
    const core::Song song = SongBuilder()
                                .bars(1, 16)
                                .guitar()
                                .fret(0, 0, 5, 0)
                                .fret(0, 0, 4, 2)
                                .cell(0, 4, 3, core::NoteValue::Muted{})
                                .fret(0, 8, 0, 12)
                                .track(core::InstrumentKind::Drums{})
                                .guitar()
                                .build();
    // Tracks are passed counting from 0 but named from 1 in the message.
    EXPECT_EQ(follow_hits(song, 3).error(), "No track 4.");
    EXPECT_EQ(follow_hits(song, 1).error(), "The kick follows a guitar or bass track, not drums.");
    EXPECT_EQ(follow_hits(song, 2).error(), "That track has no notes to follow.");
    // At 0 the notes are 64 and 59 + 2 = 61, both above 52 + 5 = 57, so they give 1 + 1 = 2.0. The
    // muted note gives 0.5 + 1 = 1.5, and the E gives 1 + 1 = 2.0.
    const auto hits = follow_hits(song, 0);
    ASSERT_TRUE(hits) << hits.error();
    // The lowest note is the E at 8 (52): it and the muted G (55) lie within five semitones and
    // gain 1; the muted note counts half; the high chord at 0 counts its two notes only.
    EXPECT_EQ(*hits, (std::vector<FollowHit>{{0, 2.0}, {4, 1.5}, {8, 2.0}}));
}

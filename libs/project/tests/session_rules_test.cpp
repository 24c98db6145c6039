/*
 * Exercises the rules of a Session held in memory: which rows the scene grid has, how clips get
 * ids, and what may be placed, moved or removed. Most tests change a Session through the checked
 * operations and then compare its tracks and scenes. Some write straight into those lists to build
 * states the operations would refuse, as a stored file might hold. Rows count from 0, while names
 * and messages shown to the user count from 1. Exact error sentences are compared, so the order in
 * which rules are checked is part of what is tested.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ortle/project/session/session.hpp"

using namespace ortle;
using namespace ortle::project;

namespace {

// The id is a marker: set_slot_clip replaces it with one of its own, so "ignored" must not show up
// in results. Tests that push a clip straight into a track set the id or row themselves when it
// matters.
SlotClip midi_clip(double length = 16, std::vector<MidiNote> notes = {}) {
    SlotClip c;
    c.id = "ignored";
    c.length = length;
    c.content = MidiContent{std::move(notes), {}};
    return c;
}

Section section(std::string name, std::uint32_t space, std::optional<std::string> color = {}) {
    return Section{std::move(name), space, std::move(color), {}};
}

// Writes each clip as "id@row" in the order track_slot_clips gives them, so one comparison covers
// ids, rows and sorting.
std::vector<std::string> ids_of(const Session& s, std::string_view track) {
    std::vector<std::string> out;
    for (const SlotClip& c : track_slot_clips(s, track)) out.push_back(c.id + "@" + std::to_string(c.row));
    return out;
}

}  // namespace

TEST(SessionRows, SectionRangesAndRowCount) {
    std::vector<Section> sections = {section("Intro", 0), section("Verse", 16), section("Chorus", 48),
                                     section("Past", 64)};
    // A range runs from one section's start to the next start, and the last one ends at the given
    // length. The section at 64 starts where the arrangement ends, so it gets no range.
    EXPECT_EQ(section_ranges(sections, 64), (std::vector<SectionRange>{{0, 16}, {16, 48}, {48, 64}}));
    // A second section on start 16 adds no row: sections that share a start share one range.
    sections.push_back(section("Verse again", 16));
    EXPECT_EQ(section_ranges(sections, 64).size(), 3u);

    Session s;
    EXPECT_EQ(scene_row_count(s, {}, 64), 0u);
    EXPECT_EQ(scene_row_count(s, sections, 64), 3u);
    // The count is the highest used row plus one, so a single clip on row 5 gives 6 rows. Scene
    // settings on row 5 do the same below.
    ASSERT_TRUE(set_slot_clip(s, "m-1", 5, midi_clip()));
    EXPECT_EQ(scene_row_count(s, {}, 64), 6u);
    Session t;
    ASSERT_TRUE(set_scene_settings(t, SceneSettings{5, "Drop", {}, {}, {}}));
    EXPECT_EQ(scene_row_count(t, {}, 64), 6u);
}

TEST(SessionRows, SceneListNamesAndColours) {
    // The sections are stored out of order on purpose, since rows follow their starts. With length
    // 32 the ranges are 0 to 16 and 16 to 32, and the settings on row 3 stretch the list to four
    // rows.
    const std::vector<Section> sections = {section("Verse", 16, "red"), section("Intro", 0),
                                           section("Second verse", 16, "blue")};
    Session s;
    // These settings carry no name or colour, so row 1 must still show those of its section beside
    // its own tempo and meter.
    ASSERT_TRUE(set_scene_settings(s, SceneSettings{1, {}, {}, 120.0, SceneMeter{7, 8}}));
    ASSERT_TRUE(set_scene_settings(s, SceneSettings{3, {}, "green", {}, {}}));
    const auto rows = scene_list(s, sections, 32);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].name, "Intro");
    EXPECT_EQ(rows[0].color, std::nullopt);
    EXPECT_EQ(rows[1].name, "Verse");  // the first of two sections on one start, in stored order
    EXPECT_EQ(rows[1].color, "red");
    EXPECT_EQ(rows[1].tempo, 120.0);
    EXPECT_EQ(rows[1].time_signature, (SceneMeter{7, 8}));
    EXPECT_EQ(rows[1].section, (SectionRange{16, 32}));
    // Row 2 has neither settings nor a section, so its name is made from the row number plus one.
    EXPECT_EQ(rows[2].name, "Scene 3");
    EXPECT_EQ(rows[2].section, std::nullopt);
    EXPECT_EQ(rows[3].color, "green");
    EXPECT_EQ(scene_list(Session{}, {}, 0).size(), 0u);
}

TEST(SessionRows, SceneRowInfoAppendsTheAskedRows) {
    const Section intro = section("Intro", 0);
    const Section verse = section("Verse", 64, "red");
    // The two lists run in parallel: entry n of each belongs to row n. The second holds pointers,
    // so the sections must outlive the call.
    const std::vector<SectionRange> ranges = {{0, 64}, {64, 256}};
    const std::vector<const Section*> opening = {&intro, &verse};
    Session s;
    // A stored file may hold two settings for one row: the first in the list is used.
    s.scenes = {SceneSettings{1, "Drop", {}, {}, {}}, SceneSettings{1, "Other", "blue", {}, {}},
                SceneSettings{0, {}, {}, 90.0, {}}};
    std::vector<SceneRow> rows = {SceneRow{}};
    // The row bounds are half-open: 0 to 3 adds rows 0, 1 and 2 after the entry already in the
    // list.
    scene_row_info(s, ranges, opening, 0, 3, rows);
    ASSERT_EQ(rows.size(), 4u);  // appended after what the list held
    EXPECT_EQ(rows[1].name, "Intro");  // tempo only: the section's name stays
    EXPECT_EQ(rows[1].tempo, 90.0);
    EXPECT_EQ(rows[1].section, (SectionRange{0, 64}));
    EXPECT_EQ(rows[2].name, "Drop");
    EXPECT_EQ(rows[2].color, "red");  // the first settings set no colour: the section's
    EXPECT_EQ(rows[2].section, (SectionRange{64, 256}));
    EXPECT_EQ(rows[3].row, 2u);
    EXPECT_EQ(rows[3].name, "Scene 3");
    EXPECT_EQ(rows[3].section, std::nullopt);

    std::vector<SceneRow> tail;
    scene_row_info(Session{}, ranges, opening, 1, 2, tail);
    ASSERT_EQ(tail.size(), 1u);
    EXPECT_EQ(tail[0].row, 1u);
    EXPECT_EQ(tail[0].name, "Verse");
    // Equal bounds are an empty range and add nothing.
    scene_row_info(Session{}, ranges, opening, 2, 2, tail);
    EXPECT_EQ(tail.size(), 1u);
}

TEST(SessionRows, RemoveSceneSettingsDropsEveryEntryOfTheRow) {
    std::vector<SceneSettings> scenes = {SceneSettings{1, "A", {}, {}, {}}, SceneSettings{2, "B", {}, {}, {}},
                                         SceneSettings{1, "C", {}, {}, {}}, SceneSettings{3, "D", {}, {}, {}}};
    remove_scene_settings(scenes, 1);
    EXPECT_EQ(scenes, (std::vector<SceneSettings>{SceneSettings{2, "B", {}, {}, {}}, SceneSettings{3, "D", {}, {}, {}}}));
    remove_scene_settings(scenes, 7);
    EXPECT_EQ(scenes.size(), 2u);

    // Clearing all four settings of a row leaves no entry for it, even one stored twice.
    Session s;
    s.scenes = {SceneSettings{4, "X", {}, {}, {}}, SceneSettings{4, "Y", {}, {}, {}}};
    // Settings with no name, colour, tempo or meter are a request to clear the row, not an entry
    // to store.
    ASSERT_TRUE(set_scene_settings(s, SceneSettings{4, {}, {}, {}, {}}));
    EXPECT_TRUE(s.scenes.empty());
}

TEST(SessionRows, RowsPastTheCapAreNotCounted) {
    // A file may name any row; the grid never grows past the cap.
    Session s;
    // The highest 32-bit row is used because adding one to it would wrap round to 0. The clip and
    // the scene settings are pushed in directly, since the checked operations would refuse them.
    SlotClip far = midi_clip();
    far.row = std::numeric_limits<std::uint32_t>::max();
    s.tracks.push_back(TrackSlots{"m-1", {far}, {}});
    s.scenes.push_back(SceneSettings{std::numeric_limits<std::uint32_t>::max(), "Far", {}, {}, {}});
    EXPECT_EQ(scene_row_count(s, {}, 0), 0u);
    EXPECT_TRUE(scene_list(s, {}, 0).empty());
    // The last valid row is max_scene_rows - 1. It counts in full even though the two far entries
    // are still in the session and stay ignored.
    s.scenes.push_back(SceneSettings{max_scene_rows - 1, "Last", {}, {}, {}});
    EXPECT_EQ(scene_row_count(s, {}, 0), max_scene_rows);

    // The changing operations refuse such rows.
    Session t;
    const char* message = "A session has at most 10000 scenes.";
    auto put = set_slot_clip(t, "m-1", max_scene_rows, midi_clip());
    ASSERT_FALSE(put);
    EXPECT_EQ(put.error(), message);
    ASSERT_TRUE(set_slot_clip(t, "m-1", max_scene_rows - 1, midi_clip()));
    // The target row is held to the same cap when a clip is moved, even though its source slot is
    // valid and filled.
    const auto moved = relocate_slot_clip(t, "m-1", max_scene_rows - 1, "m-1", std::numeric_limits<std::uint32_t>::max());
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), message);
    const auto scene = set_scene_settings(t, SceneSettings{max_scene_rows, "x", {}, {}, {}});
    ASSERT_FALSE(scene);
    EXPECT_EQ(scene.error(), message);
    EXPECT_EQ(t.scenes.size(), 0u);
}

TEST(SessionIds, NextIdAndSixtyFourBits) {
    Session s;
    EXPECT_EQ(next_slot_clip_id(s), "sc-1");
    SlotClip a = midi_clip(), b = midi_clip(), c = midi_clip();
    a.id = "sc-3";
    b.id = "sc-10";
    c.id = "clip-7";
    s.tracks.push_back(TrackSlots{"m-1", {a}, {}});
    s.tracks.push_back(TrackSlots{"a-1", {b, c}, {}});
    // The next id is one above the highest number found over all tracks. Numbers are compared as
    // numbers, so 10 beats 3, and "clip-7" is passed over because it lacks the "sc-" prefix.
    EXPECT_EQ(next_slot_clip_id(s), "sc-11");
    s.tracks[0].clips[0].id = "sc-+4294967296";  // past 32 bits, with the allowed plus sign
    EXPECT_EQ(next_slot_clip_id(s), "sc-4294967297");
    // An id whose number does not fit is ignored rather than cut down, so the highest is 10 again
    // and the answer returns to 11.
    s.tracks[0].clips[0].id = "sc-18446744073709551616";  // past 64 bits: not a number
    EXPECT_EQ(next_slot_clip_id(s), "sc-11");
    // One more than this number would overflow, so the search turns to the lowest unused number. 1
    // is taken by the clip renamed on the next line, which leaves 2.
    s.tracks[0].clips[0].id = "sc-18446744073709551615";  // the highest cannot grow: the lowest free one
    s.tracks[1].clips[1].id = "sc-1";
    EXPECT_EQ(next_slot_clip_id(s), "sc-2");

    const auto id = set_slot_clip(s, "m-2", 0, midi_clip());
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, "sc-2");
    EXPECT_EQ(ids_of(s, "m-2"), (std::vector<std::string>{"sc-2@0"}));
}

TEST(SessionRules, PutChecksClipBeforeTheSlot) {
    Session s;
    ASSERT_TRUE(set_slot_clip(s, "m-1", 0, midi_clip()));
    // Two rules are broken at once: the length is 0 and the slot is taken. The length is reported,
    // so the clip is checked before its place.
    auto r = set_slot_clip(s, "m-1", 0, midi_clip(0));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "A clip's length must be more than nothing.");
    r = set_slot_clip(s, "m-1", 0, midi_clip());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Scene 1 already has a clip on that track.");
    // Row 7 is filled before row 2, so ids follow the order of placing (sc-2, then sc-3) while the
    // list is sorted by row. The two refused calls above used up no id.
    ASSERT_TRUE(set_slot_clip(s, "m-1", 7, midi_clip()));
    ASSERT_TRUE(set_slot_clip(s, "m-1", 2, midi_clip()));
    EXPECT_EQ(ids_of(s, "m-1"), (std::vector<std::string>{"sc-1@0", "sc-3@2", "sc-2@7"}));
}

TEST(SessionRules, ClipRules) {
    // A null message means that the clip must be accepted.
    struct Case {
        SlotClip clip;
        const char* message;
    };
    // The values in the table are, in order, loop count, what follows the loops, speed and
    // count-in. An empty loop count or speed means not set.
    const auto with_practice = [](SlotPractice p) {
        SlotClip c = midi_clip();
        c.practice = p;
        return c;
    };
    const auto content = [](SlotContent k) {
        SlotClip c = midi_clip(4);
        c.content = std::move(k);
        return c;
    };
    const char* loops = "A clip's loop count is 1 to 8 (or none: it loops until stopped).";
    const char* speed = "A clip's speed is 50% to 150%.";
    const char* count_in = "A clip's count-in is off, 1 bar or 2 bars.";
    const char* note = "A note lies outside the clip or out of range.";
    const double inf = std::numeric_limits<double>::infinity();
    // Most limits are tried on both sides: 1 and 8 loops pass while 0 and 9 fail, and 50 and 150
    // percent pass while 49.9 and 150.5 fail. NaN and infinity have their own cases because plain
    // comparisons can let them through. A note must start before the clip's end, so start 4 in a
    // clip of length 4 is refused.
    const Case cases[] = {
        {midi_clip(-1), "A clip's length must be more than nothing."},
        {midi_clip(inf), "A clip's length must be more than nothing."},
        {with_practice({0, AfterLoops::Stop, {}, 0}), loops},
        {with_practice({9, AfterLoops::Stop, {}, 0}), loops},
        {with_practice({1, AfterLoops::Next, 50.0, 2}), nullptr},
        {with_practice({8, AfterLoops::Stop, 150.0, 0}), nullptr},
        {with_practice({{}, AfterLoops::Stop, 49.9, 0}), speed},
        {with_practice({{}, AfterLoops::Stop, 150.5, 0}), speed},
        {with_practice({{}, AfterLoops::Stop, std::numeric_limits<double>::quiet_NaN(), 0}), speed},
        {with_practice({{}, AfterLoops::Stop, {}, 3}), count_in},
        {with_practice({0, AfterLoops::Stop, 10.0, 3}), loops},  // the first broken rule
        {midi_clip(4, {{4, 1, 60, 100}}), note},
        {midi_clip(4, {{0, 10, 60, 100}}), nullptr},  // may end after the clip
        {midi_clip(4, {{0, 1, 60, 0}}), note},
        {midi_clip(4, {{0, 1, 128, 1}}), note},
        {midi_clip(4, {{-0.5, 1, 60, 1}}), note},
        {midi_clip(4, {{1, 0, 60, 1}}), note},
        {content(AudioContent{"take-1", -0.1, 0, {}}), "A clip can't start before its take."},
        {content(AudioContent{"take-1", 0, 0, {}}), nullptr},
        {content(TabContent{8, 8}), "A tab clip needs at least one space."},
        {content(TabContent{8, 9}), nullptr},
    };
    // Every case is judged by check_slot_clip alone, so no session or slot can affect the result.
    for (const Case& c : cases) {
        const auto r = check_slot_clip(c.clip);
        if (c.message) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), c.message);
        } else {
            EXPECT_TRUE(r) << r.error();
        }
    }
}

TEST(SessionRules, MoveAndRemove) {
    Session s;
    ASSERT_TRUE(set_slot_clip(s, "m-1", 0, midi_clip()));
    ASSERT_TRUE(set_slot_clip(s, "m-2", 1, midi_clip()));
    const Session before = s;

    // Moving a clip onto its own slot succeeds without any change. This must be settled before the
    // target is checked, or the clip would block itself.
    EXPECT_TRUE(relocate_slot_clip(s, "m-1", 0, "m-1", 0));
    EXPECT_TRUE(relocate_slot_clip(s, "m-9", 4, "m-9", 4));  // empty, same slot: no change
    EXPECT_EQ(s, before);
    // The source is empty and the target is taken. The taken target is reported first; the empty
    // source only shows once the target is free, as in the next call.
    auto r = relocate_slot_clip(s, "m-9", 4, "m-2", 1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "That slot already has a clip.");
    r = relocate_slot_clip(s, "m-9", 4, "m-2", 2);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "That slot is empty.");
    EXPECT_EQ(s, before);

    // Moving the only clip of m-1 to m-1 row 3: the entry goes and comes back at the end.
    ASSERT_TRUE(relocate_slot_clip(s, "m-1", 0, "m-1", 3));
    ASSERT_EQ(s.tracks.size(), 2u);
    EXPECT_EQ(s.tracks[0].track, "m-2");
    EXPECT_EQ(ids_of(s, "m-1"), (std::vector<std::string>{"sc-1@3"}));
    // The clip keeps its id when it changes track, and m-1 disappears because it holds nothing
    // more.
    ASSERT_TRUE(relocate_slot_clip(s, "m-1", 3, "m-2", 0));
    EXPECT_EQ(ids_of(s, "m-2"), (std::vector<std::string>{"sc-1@0", "sc-2@1"}));
    EXPECT_EQ(s.tracks.size(), 1u);

    // Removing one of two keeps the entry; the last one removes it unless it has section slots.
    auto taken = remove_slot_clip(s, "m-2", 1);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->id, "sc-2");
    EXPECT_EQ(s.tracks.size(), 1u);
    ASSERT_TRUE(discard_slot_clip(s, "m-2", 0));
    EXPECT_TRUE(s.tracks.empty());
    const auto empty = discard_slot_clip(s, "m-2", 0);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "That slot is empty.");

    ASSERT_TRUE(set_slot_clip(s, "t-1", 0, midi_clip()));
    // A stored section slot also counts as content, so the entry of t-1 outlives its last clip.
    // The push works on the session itself because find_track_slots gives access to the stored
    // entry.
    find_track_slots(s, "t-1").sections.push_back(SectionSlot{16, LaunchMode::Gate, {}, {}, {}});
    ASSERT_TRUE(discard_slot_clip(s, "t-1", 0));
    EXPECT_EQ(s.tracks.size(), 1u);
    // Removing the track's slots drops the whole entry, section slots included.
    remove_track_slots(s, "t-1");
    EXPECT_TRUE(s.tracks.empty());
}

TEST(SessionRules, SceneSettings) {
    struct Case {
        std::optional<double> tempo;
        std::optional<SceneMeter> meter;
        const char* message;
    };
    const char* tempo = "A scene's tempo is 20 to 999 BPM.";
    const char* meter = "A scene's time signature is 1 to 32 beats of 1, 2, 4, 8 or 16.";
    // Both ends of each range are tried. The last case breaks the tempo and the meter rule
    // together and expects the tempo message, which fixes the order of the checks.
    const Case cases[] = {
        {20.0, {}, nullptr},          {999.0, {}, nullptr},         {19.99, {}, tempo},
        {1000.0, {}, tempo},          {std::numeric_limits<double>::quiet_NaN(), {}, tempo},
        {{}, SceneMeter{7, 8}, nullptr}, {{}, SceneMeter{32, 16}, nullptr}, {{}, SceneMeter{4, 3}, meter},
        {{}, SceneMeter{0, 4}, meter},   {{}, SceneMeter{33, 4}, meter},    {1000.0, SceneMeter{0, 4}, tempo},
    };
    for (const Case& c : cases) {
        Session s;
        const auto r = set_scene_settings(s, SceneSettings{2, {}, {}, c.tempo, c.meter});
        if (c.message) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), c.message);
            // A refused change must leave no entry behind.
            EXPECT_TRUE(s.scenes.empty());
        } else {
            EXPECT_TRUE(r) << r.error();
            EXPECT_EQ(s.scenes.size(), 1u);
        }
    }
    Session s;
    ASSERT_TRUE(set_scene_settings(s, SceneSettings{4, "D", {}, {}, {}}));
    ASSERT_TRUE(set_scene_settings(s, SceneSettings{1, "A", {}, {}, {}}));
    // New settings replace the row's entry as a whole and are not merged: the name "D" is gone
    // once only a colour is given. Entries stay sorted by row although row 4 was stored before row
    // 1.
    ASSERT_TRUE(set_scene_settings(s, SceneSettings{4, {}, "red", {}, {}}));
    ASSERT_EQ(s.scenes.size(), 2u);
    EXPECT_EQ(s.scenes[0].row, 1u);
    EXPECT_EQ(s.scenes[1], (SceneSettings{4, {}, "red", {}, {}}));
    ASSERT_TRUE(set_scene_settings(s, SceneSettings{4, {}, {}, {}, {}}));
    EXPECT_EQ(s.scenes.size(), 1u);
}

TEST(SessionSlots, StateSectionSlotAndPractice) {
    const std::vector<Section> sections = {section("A", 0), section("B", 16)};
    Session s;
    SlotClip clip = midi_clip();
    clip.practice.count_in = 1;
    // Row 1 now has both a clip and section B, so the checks below show which of them wins.
    ASSERT_TRUE(set_slot_clip(s, "t-1", 1, clip));
    // The first value is the section's start, not a row: start 0 ties these settings to section A.
    SectionSlot stored{0, LaunchMode::Toggle, Quantise::Quarter, SlotPractice{2, AfterLoops::Next, {}, 0}, {}};
    find_track_slots(s, "t-1").sections.push_back(stored);

    // A clip wins over the section on its row. Without a clip, the flag decides: with true, row 0
    // gives its section's range, and with false it is empty although section A is there. Row 2
    // lies past both sections.
    EXPECT_TRUE(std::holds_alternative<SlotClip>(slot_state_at(s, "t-1", true, 1, sections, 32)));
    EXPECT_EQ(std::get<SectionRange>(slot_state_at(s, "t-1", true, 0, sections, 32)), (SectionRange{0, 16}));
    EXPECT_TRUE(std::holds_alternative<EmptySlot>(slot_state_at(s, "m-1", false, 0, sections, 32)));
    EXPECT_TRUE(std::holds_alternative<EmptySlot>(slot_state_at(s, "t-1", true, 2, sections, 32)));

    EXPECT_EQ(section_slot_at(s, "t-1", 0, sections, 32), stored);
    // Nothing is stored for start 16, so a slot with default settings is made up for section B.
    // The clip on that row does not matter here.
    const auto fresh = section_slot_at(s, "t-1", 1, sections, 32);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(*fresh, (SectionSlot{16, LaunchMode::Trigger, {}, {}, {}}));
    EXPECT_TRUE(slot_settings_are_default(*fresh));
    EXPECT_FALSE(slot_settings_are_default(stored));
    EXPECT_EQ(section_slot_at(s, "t-1", 2, sections, 32), std::nullopt);

    // Practice settings come from the clip if the row has one, then from the section slot, and
    // otherwise are the defaults, as on row 5.
    EXPECT_EQ(slot_practice_at(s, "t-1", 1, sections, 32).count_in, 1);
    EXPECT_EQ(slot_practice_at(s, "t-1", 0, sections, 32), stored.practice);
    EXPECT_EQ(slot_practice_at(s, "t-1", 5, sections, 32), SlotPractice{});
    // Only clips are found by session_slot, so the section slot on row 0 does not count.
    EXPECT_EQ(session_slot(s, "t-1", 0), nullptr);
    EXPECT_TRUE(track_slot_clips(s, "nobody").empty());
}

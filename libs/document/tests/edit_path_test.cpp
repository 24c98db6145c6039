// The edit path on the open document: the EditJson entry's bound, and the project's set-ups,
// lanes, sections, chapters, MIDI clips and time regions following the edits.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "document_rig.hpp"
#include "ortle/core/editjson/edit_json.hpp"
#include "ortle/document/apply_edit_json.hpp"
#include "ortle/document/edit_path.hpp"
#include "ortle/project/upkeep/upkeep.hpp"

using namespace ortle;
using namespace ortle::document;
using namespace ortle::document::testing;

TEST(EditCommand, OutsideCallersAreBounded) {
    DocumentRig f;
    f.open(small_song(), small_project());
    // One operation more than the bound, all of them valid, so that only the number of operations
    // can be the reason for the refusal.
    std::vector<core::editjson::EditJson> ops(kMaxOutsideEditOps + 1, core::editjson::SetTempo{100});
    auto refused = apply_edit_json(f.docs, ops, {.max_ops = kMaxOutsideEditOps});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "An edit holds at most 10,000 operations.");
    // The sentence takes its number from the argument and groups the digits in threes, however
    // many groups there are.
    EXPECT_EQ(too_many_ops_sentence(kMaxEditOps), "An edit holds at most 1,048,576 operations.");
    // With one operation removed the list is exactly at the bound, which is still allowed: the
    // check refuses "more than", not "as many as".
    ops.pop_back();
    EXPECT_TRUE(apply_edit_json(f.docs, ops, {.max_ops = kMaxOutsideEditOps}));
    EXPECT_EQ(f.with([](OpenDocument& d) { return d.song().tempo; }), 100);
}

TEST(EditPath, SetUpsFollowTheEdits) {
    struct Case {
        const char* name;
        std::vector<core::Edit> edits;
        // Spaces expected after the edits, for track 0's three lists and for track 1's lyrics. The
        // last list shows that an edit reaches only the tracks it names.
        std::vector<std::uint32_t> lyrics0, chords0, automation0, lyrics1;
    };
    using E = core::Edit;
    // Inserting 4 at 8 moves everything from 8 on: 8 becomes 12, 10 becomes 14, and the chord at 7
    // stays. Deleting 4 at 8 drops what lies on 8 to 11 and moves automation at 13 back to 9.
    // Clearing with effects removes the automation at 9 but keeps lyrics and chords; if the clear
    // finds nothing to change in the song, that automation stays too.
    const Case cases[] = {
        {"insert at 8 on track 0", {E::InsertSpaces{{0}, 8, 4}}, {2, 12, 14}, {7, 14}, {13, 17}, {8, 10}},
        {"delete 4 at 8 on track 0", {E::DeleteSpaces{{0}, 8, 4}}, {2}, {7}, {9}, {8, 10}},
        {"clear with effects", {E::Clear{{0}, 0, 10, true}}, {2, 8, 10}, {7, 10}, {13}, {8, 10}},
        {"a clear that changes nothing leaves the project", {E::Clear{{0}, 8, 10, true}}, {2, 8, 10}, {7, 10}, {9, 13}, {8, 10}},
        {"clear without effects", {E::Clear{{0}, 0, 10, false}}, {2, 8, 10}, {7, 10}, {9, 13}, {8, 10}},
        {"insert on track 1 alone", {E::InsertSpaces{{1}, 0, 1}}, {2, 8, 10}, {7, 10}, {9, 13}, {9, 11}},
    };
    for (const Case& k : cases) {
        // A new rig for each case, so that the positions always start from the lists set below.
        DocumentRig f;
        project::Project p = small_project();
        p.tracks[0].lyrics = {{2, "a"}, {8, "b"}, {10, "c"}};
        p.tracks[0].chords = {{7, "C"}, {10, "G"}};
        p.tracks[0].automation = {{9, "mix", "volume", 1, false}, {13, "mix", "volume", 1, false}};
        p.tracks[1].lyrics = {{8, "x"}, {10, "y"}};
        f.open(small_song(), p);
        auto applied = f.with([&](OpenDocument& d) { return apply_edits(d, k.edits, false); });
        ASSERT_TRUE(applied) << k.name << ": " << applied.error();
        f.with([&](OpenDocument& d) {
            // The three lists hold different types that share a space member, so a generic lambda
            // reads them all and the checks compare plain numbers.
            const auto spaces = [](const auto& list) {
                std::vector<std::uint32_t> out;
                for (const auto& e : list) out.push_back(e.space);
                return out;
            };
            EXPECT_EQ(spaces(d.project.tracks[0].lyrics), k.lyrics0) << k.name;
            EXPECT_EQ(spaces(d.project.tracks[0].chords), k.chords0) << k.name;
            EXPECT_EQ(spaces(d.project.tracks[0].automation), k.automation0) << k.name;
            EXPECT_EQ(spaces(d.project.tracks[1].lyrics), k.lyrics1) << k.name;
        });
    }
}

TEST(EditPath, TracksAddedMovedAndDeletedKeepTheirSetUps) {
    DocumentRig f;
    project::Project p = small_project();
    p.arrangement.buses.push_back(project::Bus{.id = "b-1"});
    // The bus lane is placed between tab lanes on purpose, so that finding it last at the end
    // shows the lanes were put in order again.
    p.arrangement.lanes = {project::TabLane{"t-1"}, project::BusLane{"b-1"}, project::TabLane{"t-2"}, project::TabLane{"t-3"}};
    f.open(small_song(), p);
    const auto ids = [&] { return f.with([](OpenDocument& d) { return project::track_setup_ids(d.project); }); };
    // Adding after track 0 puts the new set-up at position 1. It gets t-4, an id not in use, and
    // the set-ups behind it keep theirs, so ids do not follow positions.
    ASSERT_TRUE(f.with([](OpenDocument& d) { return apply_edits(d, {{core::Edit::AddTrack{core::InstrumentKind::Bass{4}, 0}}}, false); }));
    EXPECT_EQ(ids(), (std::vector<std::string>{"t-1", "t-4", "t-2", "t-3"}));
    // Without a position the track goes to the end.
    ASSERT_TRUE(f.with([](OpenDocument& d) { return apply_edits(d, {{core::Edit::AddTrack{core::InstrumentKind::Banjo{}, {}}}}, false); }));
    EXPECT_EQ(ids(), (std::vector<std::string>{"t-1", "t-4", "t-2", "t-3", "t-5"}));
    // Position 1 now holds t-4, the track added first, so its set-up goes and the others close up
    // with their ids unchanged.
    ASSERT_TRUE(f.with([](OpenDocument& d) { return apply_edits(d, {{core::Edit::DeleteTrack{1}}}, false); }));
    EXPECT_EQ(ids(), (std::vector<std::string>{"t-1", "t-2", "t-3", "t-5"}));
    // Target 9 lies past the four tracks and is taken as the last place, so t-1 ends up behind
    // t-5.
    ASSERT_TRUE(f.with([](OpenDocument& d) { return apply_edits(d, {{core::Edit::MoveTrack{0, 9}}}, false); }));
    EXPECT_EQ(ids(), (std::vector<std::string>{"t-2", "t-3", "t-5", "t-1"}));
    const auto lanes = f.with([](OpenDocument& d) { return d.project.arrangement.lanes; });
    // Calling front or back on an empty vector is undefined, so the test must stop here if there
    // are no lanes.
    ASSERT_FALSE(lanes.empty());
    EXPECT_TRUE(std::holds_alternative<project::BusLane>(lanes.back())) << "bus lanes stay last";
    EXPECT_EQ(std::get<project::TabLane>(lanes.front()).id, "t-2") << "lanes follow the new track order";
}

// Shortening the first bar by 4 moves the later bar lines, and sections and clips go with them: 16
// to 12, 32 to 28, 18 to 14, 34 to 30. Removing the bar line at 32 leaves section B without a bar
// of its own, so only the section at 16 remains, while the clips keep their places. Adding a bar
// moves nothing here.
TEST(EditPath, SectionsChaptersAndMidiClipsFollowTheBars) {
    using E = core::Edit;
    struct Case {
        const char* name;
        std::vector<core::Edit> edits;
        // Also used as the expected chapter positions, since each chapter starts where a section
        // does.
        std::vector<std::uint32_t> sections;
        std::vector<double> clip_starts;  // track 0's clips, in order
    };
    // Bar starts 0, 16, 32, 48 (3/4), 60; sections at 16 and 32; clips at 18 and 34 (2 long).
    const Case cases[] = {
        {"a bar shortened on every track", {E::DeleteSpaces{{0, 1, 2}, 0, 4}, E::ShiftBarLines{0, -4}}, {12, 28}, {14, 30}},
        {"a bar line removed between two sections", {E::RemoveBarLine{32}}, {16}, {18, 34}},
        {"a bar added changes the count", {E::AddBars{1, 16}}, {16, 32}, {18, 34}},
        {"clips that would collide stay", {E::DeleteSpaces{{0, 1, 2}, 16, 15}, E::ShiftBarLines{16, -15}}, {16, 17}, {18, 34}},
    };
    for (const Case& k : cases) {
        DocumentRig f;
        project::Project p = small_project();
        p.arrangement.sections = {{"A", 16, {}, {}}, {"B", 32, {}, {}}};
        p.arrangement.lessons = {{"vid", "L", {{16, 3.5}, {32, 7.0}}}};
        project::MidiTrack m;
        m.id = "m-1";
        m.clips = {project::MidiClip{"mc-1", 18, 2, {}, {}, false}, project::MidiClip{"mc-2", 34, 2, {}, {}, false}};
        // Moves the second clip to 31.5, into the bar from 16 to 32 that this case shrinks to a
        // single space. Two clips of length 2 cannot both fit there, so both keep their starts.
        // The case is picked by its name here and again below, so the name must be changed in all
        // three places together.
        if (std::string(k.name) == "clips that would collide stay") m.clips[1].start = 31.5;
        p.arrangement.midi_tracks = {m};
        f.open(small_song(), p);
        auto applied = f.with([&](OpenDocument& d) { return apply_edits(d, k.edits, false); });
        ASSERT_TRUE(applied) << k.name << ": " << applied.error();
        f.with([&](OpenDocument& d) {
            std::vector<std::uint32_t> sections, chapters;
            for (const auto& s : d.project.arrangement.sections) sections.push_back(s.space);
            for (const auto& ch : d.project.arrangement.lessons[0].chapters) chapters.push_back(ch.space);
            EXPECT_EQ(sections, k.sections) << k.name;
            EXPECT_EQ(chapters, k.sections) << k.name << ": chapters follow as sections do";
            // Only the chapter's space follows the bars; its at value is left alone.
            EXPECT_EQ(d.project.arrangement.lessons[0].chapters[0].at, 3.5) << k.name;
            std::vector<double> starts;
            for (const auto& clip : d.project.arrangement.midi_tracks[0].clips) starts.push_back(clip.start);
            std::vector<double> want = k.clip_starts;
            // Replaces the table's starts for this case, because the second clip began at 31.5 and
            // not at 34.
            if (std::string(k.name) == "clips that would collide stay") want = {18, 31.5};
            EXPECT_EQ(starts, want) << k.name;
        });
    }
}

TEST(EditPath, TimeRegionsRetimeAndTheEndTrims) {
    DocumentRig f;
    project::Project p = small_project();
    // Track 1: the plain spaces 0..5 become nine spaces of 160 ticks; a lyric at 3 (tick 720)
    // lands on 5 (tick 800, the first at or after it), one at 6 (tick 1440) on 9; one past the
    // track's end keeps the end's time, which is now the end of a longer track, and is trimmed.
    p.tracks[1].lyrics = {{3, "a"}, {6, "b"}, {70, "c"}, {200, "past"}};
    // The region grows from 6 to 9 spaces, so what lies behind it moves on by 3: this chord goes
    // from 40 to 43.
    p.tracks[1].chords = {{40, "E"}};
    f.open(small_song(), p);
    auto applied = f.with([](OpenDocument& d) {
        // Six spaces from space 0 on track 1 are set to 3 in the time of 2, and 6 × 3 / 2 gives
        // the nine spaces. The total time is unchanged: 6 × 240 and 9 × 160 are both 1440 ticks.
        return apply_edits(d, {{core::Edit::SetTimeRegion{1, 0, 6, 3, 2}}}, false);
    });
    ASSERT_TRUE(applied) << applied.error();
    f.with([](OpenDocument& d) {
        std::vector<std::uint32_t> spaces;
        for (const auto& w : d.project.tracks[1].lyrics) spaces.push_back(w.space);
        // Inside the region a lyric goes by its time (3 to 5, 6 to 9); behind it by the 3 added
        // spaces (70 to 73). The one at 200 lay past the end and is gone, so three of four remain.
        EXPECT_EQ(spaces, (std::vector<std::uint32_t>{5, 9, 73})) << "the lyric past the track's end is trimmed";
        ASSERT_EQ(d.project.tracks[1].chords.size(), 1u);
        EXPECT_EQ(d.project.tracks[1].chords[0].space, 43u);
        EXPECT_EQ(d.project.tracks[0].lyrics.size(), 0u);
    });
}

// Edits that make their own undo step with an arrangement replaced beside them (a polymeter or a
// time insert): the arrangement's readers must learn that it changed, though the step was taken
// before the arrangement was put in.
TEST(EditPath, AnArrangementPutInBesideRecordedEditsMovesItsRevision) {
    DocumentRig f;
    f.open(small_song(), small_project());
    // Reads both revisions in one access, so that the two numbers belong to the same state of the
    // document.
    const auto revisions = [&] {
        return f.with([](OpenDocument& d) { return std::pair{d.arrangement_revision, d.session_revision}; });
    };
    const auto before = revisions();
    auto done = f.with([](OpenDocument& d) {
        // The change is made on a copy and handed over whole; the document's own arrangement stays
        // as it was until the call puts the new one in.
        project::Arrangement a = d.project.arrangement;
        a.sections.push_back(project::Section{"Passage", 0, std::nullopt, {}});
        // The tempo must differ from the present one, or the edit would change nothing in the song
        // and the case would no longer test a recorded edit. At 100 it becomes 101, otherwise 100.
        const std::vector<core::Edit> edits{core::Edit::SetTempo{d.song().tempo == 100 ? std::uint16_t{101} : std::uint16_t{100}}};
        return apply_edits_with_arrangement(d, edits, std::move(a));
    });
    ASSERT_TRUE(done) << done.error();
    const auto after = revisions();
    // The check asks only that each revision moved, not by how much, so extra steps in between do
    // not break it.
    EXPECT_NE(after.first, before.first);
    EXPECT_NE(after.second, before.second);
    EXPECT_EQ(f.with([](OpenDocument& d) { return d.project.arrangement.sections.back().name; }), "Passage");
}

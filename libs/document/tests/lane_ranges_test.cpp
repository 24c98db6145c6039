// Stretches of every kind of lane replaced through the edit's lane reference: the window's points
// removed and the written points stored (an effect lane's values clamped by the catalogue, tab and
// MIDI positions rounded to spaces), a list of edits as one undo step; each kind's refusals with
// its own sentence and in its own order, and a refused edit anywhere in the list changing nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "document_rig.hpp"
#include "ortle/document/history.hpp"
#include "ortle/document/lane_ranges.hpp"

namespace lane_ranges_test {

using namespace ortle;
using namespace ortle::document;
using namespace ortle::document::testing;
using project::LaneRef;
using project::RangeEdit;
using project::WrittenPoint;

namespace {

// A lane's points as (position, value), positions in spaces or seconds.
using Points = std::vector<std::pair<double, float>>;

template <class List>
Points points_of(const List& list) {
    Points out;
    for (const auto& p : list) {
        if constexpr (requires { p.space; }) out.emplace_back(static_cast<double>(p.space), p.value);
        else out.emplace_back(p.at, p.value);
    }
    return out;
}

base::Result<DocumentView> replace(DocumentRig& f, std::vector<RangeEdit> edits) {
    return replace_lane_ranges(f.docs, edits);
}

RangeEdit range(LaneRef lane, double from, double to, std::vector<WrittenPoint> points) {
    return RangeEdit{std::move(lane), from, to, std::move(points)};
}

struct Case {
    const char* name;
    LaneRef lane;
    float big;     // a value past the lane's top
    float stored;  // as the lane keeps it
    std::function<Points(const project::Project&)> lane_points;
    LaneRef missing;               // the same lane of an owner not there
    const char* missing_sentence;  // none: the lane cannot miss
    const char* unchecked_sentence;  // the refusal of an empty catalogue; none: no catalogue check
    const char* past_end;            // the refusal of a point at 1e9; none: the lane has no end
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"tab track", LaneRef(project::TrackLaneRef{0, "fx-d", "mix"}), 5, 1,
         [](const project::Project& p) { return points_of(p.tracks[0].automation); },
         LaneRef(project::TrackLaneRef{3, "fx-d", "mix"}), "No track 4.", "Unknown effect.",
         "That position is past the end of the track."},
        {"MIDI track", LaneRef(project::MidiLaneRef{"m-1", "fx-d", "mix"}), 5, 1,
         [](const project::Project& p) { return points_of(p.arrangement.midi_tracks[0].automation); },
         LaneRef(project::MidiLaneRef{"m-9", "fx-d", "mix"}), "No MIDI track m-9.", "Unknown effect.",
         "That position is past the end of the song."},
        {"audio track's effect", LaneRef(project::AudioLaneRef{"a-1", "fx-d", "mix"}), 5, 1,
         [](const project::Project& p) { return points_of(p.arrangement.audio_tracks[0].fx_automation); },
         LaneRef(project::AudioLaneRef{"a-9", "fx-d", "mix"}), "No audio track a-9.", "Unknown effect.", nullptr},
        {"audio track's own gain", LaneRef(project::AudioLaneRef{"a-1", std::nullopt, "gain"}), 30, 12,
         [](const project::Project& p) { return points_of(p.arrangement.audio_tracks[0].automation); },
         LaneRef(project::AudioLaneRef{"a-9", std::nullopt, "gain"}), "No audio track a-9.", nullptr, nullptr},
        {"bus", LaneRef(project::BusLaneRef{"b-1", "fx-d", "mix"}), 5, 1,
         [](const project::Project& p) { return points_of(p.arrangement.buses[0].automation); },
         LaneRef(project::BusLaneRef{"b-9", "fx-d", "mix"}), "No bus b-9.", "Unknown effect.", nullptr},
        {"master", LaneRef(project::MasterLaneRef{"fx-d", "mix"}), 5, 1,
         [](const project::Project& p) { return points_of(p.arrangement.master.automation); },
         LaneRef(project::MasterLaneRef{"fx-d", "mix"}), nullptr, "Unknown effect.", nullptr},
        {"send", LaneRef(project::SendLaneRef{"t-1", "b-1"}), 40, 12,
         [](const project::Project& p) { return points_of(p.tracks[0].routing.sends[0].automation); },
         LaneRef(project::SendLaneRef{"t-1", "b-9"}), "t-1 has no send to b-9.", nullptr, nullptr},
    };
    return all;
}

}  // namespace

// A window replaced: the points inside it go, the written ones stay with the catalogue's clamp,
// the points outside it are kept; each replacement one step, one undo taking it back.
TEST(LaneRanges, EveryKindReplacesItsWindowAsOneStep) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        DocumentRig f;
        f.catalogue = delay_catalogue();
        f.open(small_song(), lanes_project());
        const project::Project before = project_of(f);

        ASSERT_EQ(error_of(replace(f, {range(c.lane, 0, 8, {{3, 0.25f, false}, {7, 0.5f, true}})})), "ok");
        EXPECT_EQ(c.lane_points(project_of(f)), (Points{{3, 0.25f}, {7, 0.5f}}));
        EXPECT_EQ(f.undo_steps(), 1u);
        const project::Project written = project_of(f);

        ASSERT_EQ(error_of(replace(f, {range(c.lane, 2, 6, {{4, c.big, false}})})), "ok");
        EXPECT_EQ(c.lane_points(project_of(f)), (Points{{4, c.stored}, {7, 0.5f}}));
        EXPECT_EQ(f.undo_steps(), 2u);

        ASSERT_TRUE(undo(f.docs));
        EXPECT_EQ(project_of(f), written) << "the window undone";
        ASSERT_TRUE(undo(f.docs));
        EXPECT_EQ(project_of(f), before) << "the first pass undone";
    }
}

TEST(LaneRanges, EveryKindRefusesWithItsOwnSentenceAndChangesNothing) {
    const float nan = std::nanf("");
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        DocumentRig f;
        f.catalogue = delay_catalogue();
        f.open(small_song(), lanes_project());
        const project::Project before = project_of(f);
        const std::size_t pushes = f.audio.names().size();
        const auto refused = [&](std::vector<RangeEdit> edits, const char* sentence) {
            EXPECT_EQ(error_of(replace(f, std::move(edits))), sentence);
            EXPECT_EQ(project_of(f), before);
            EXPECT_EQ(f.undo_steps(), 0u);
            EXPECT_EQ(f.audio.names().size(), pushes) << "a refusal pushes nothing";
        };

        if (c.missing_sentence) refused({range(c.missing, 0, 1, {})}, c.missing_sentence);
        refused({range(c.lane, 4, 2, {})}, "An automation range must run forwards.");
        refused({range(c.lane, 0, INFINITY, {})}, "An automation range must run forwards.");
        refused({range(c.lane, nan, 1, {})}, "An automation range must run forwards.");
        refused({range(c.lane, 0, 8, {{-1, 0.25f, false}})}, "That position is before the start of the song.");
        refused({range(c.lane, 0, 8, {{1, nan, false}})}, "Automation values must be numbers.");
        if (c.past_end) refused({range(c.lane, 0, 8, {{1e9, 0.25f, false}})}, c.past_end);
        else EXPECT_EQ(error_of(replace(f, {range(c.lane, 0, 8, {{1e9, 0.25f, false}})})), "ok");
    }
}

// The engine's catalogue decides an effect lane's values: without the delay's entry they are refused.
TEST(LaneRanges, EffectLanesAreCheckedAgainstTheCatalogue) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        DocumentRig f;
        f.open(small_song(), lanes_project());
        const project::Project before = project_of(f);
        const base::Result<DocumentView> r = replace(f, {range(c.lane, 0, 8, {{3, 0.25f, false}})});
        if (c.unchecked_sentence) {
            EXPECT_EQ(error_of(r), c.unchecked_sentence);
            EXPECT_EQ(project_of(f), before);
        } else {
            EXPECT_EQ(error_of(r), "ok");
            EXPECT_EQ(c.lane_points(project_of(f)), (Points{{3, 0.25f}}));
        }
    }
}

// The order of the checks when several refusals apply.
TEST(LaneRanges, RefusalsComeInEachKindsOrder) {
    const float nan = std::nanf("");
    struct Order {
        const char* name;
        RangeEdit edit;
        const char* sentence;
    };
    const std::vector<Order> orders = {
        {"a backwards range before the missing owner", range(project::MidiLaneRef{"m-9", "fx-d", "mix"}, 4, 2, {}),
         "An automation range must run forwards."},
        {"tab: the missing track before the points", range(project::TrackLaneRef{3, "fx-d", "mix"}, 0, 1, {{-1, nan, false}}),
         "No track 4."},
        {"tab: the value before the position", range(project::TrackLaneRef{0, "fx-d", "mix"}, 0, 1, {{-1, nan, false}}),
         "Automation values must be numbers."},
        {"tab: the position before the track's end", range(project::TrackLaneRef{0, "fx-d", "mix"}, 0, 1, {{-1, 0.5f, false}}),
         "That position is before the start of the song."},
        {"MIDI: the missing track before the points", range(project::MidiLaneRef{"m-9", "fx-d", "mix"}, 0, 1, {{-1, nan, false}}),
         "No MIDI track m-9."},
        {"MIDI: the position before the value", range(project::MidiLaneRef{"m-1", "fx-d", "mix"}, 0, 1, {{-1, nan, false}}),
         "That position is before the start of the song."},
        {"MIDI: the value before the song's end", range(project::MidiLaneRef{"m-1", "fx-d", "mix"}, 0, 1, {{1e9, nan, false}}),
         "Automation values must be numbers."},
        {"bus: the missing bus before the points", range(project::BusLaneRef{"b-9", "fx-d", "mix"}, 0, 1, {{-1, nan, false}}),
         "No bus b-9."},
        {"send: the missing send before the points", range(project::SendLaneRef{"t-1", "b-9"}, 0, 1, {{-1, nan, false}}),
         "t-1 has no send to b-9."},
        {"the first point's refusal before a later one's", range(project::BusLaneRef{"b-1", "fx-d", "mix"}, 0, 1,
                                                                {{1, nan, false}, {-1, 0.5f, false}}),
         "Automation values must be numbers."},
    };
    for (const Order& o : orders) {
        SCOPED_TRACE(o.name);
        DocumentRig f;
        f.catalogue = delay_catalogue();
        f.open(small_song(), lanes_project());
        EXPECT_EQ(error_of(replace(f, {o.edit})), o.sentence);
        EXPECT_EQ(f.undo_steps(), 0u);
    }
}

// A list over several kinds is one step; a refusal in its third edit leaves the first two unwritten.
TEST(LaneRanges, AListIsOneStepOrNone) {
    DocumentRig f;
    f.catalogue = delay_catalogue();
    f.open(small_song(), lanes_project());
    const project::Project before = project_of(f);
    const RangeEdit bus = range(project::BusLaneRef{"b-1", "fx-d", "mix"}, 0, 5, {{1, 0.5f, false}});
    const RangeEdit tab = range(project::TrackLaneRef{0, "fx-d", "mix"}, 0, 5, {{2, 0.5f, false}});

    EXPECT_EQ(error_of(replace(f, {bus, tab, range(project::SendLaneRef{"t-1", "b-9"}, 0, 5, {})})),
              "t-1 has no send to b-9.");
    EXPECT_EQ(project_of(f), before);
    EXPECT_EQ(f.undo_steps(), 0u);

    const std::size_t calls = f.audio.names().size();
    ASSERT_EQ(error_of(replace(f, {bus, tab})), "ok");
    EXPECT_EQ(points_of(project_of(f).arrangement.buses[0].automation), (Points{{1, 0.5f}}));
    EXPECT_EQ(points_of(project_of(f).tracks[0].automation), (Points{{2, 0.5f}}));
    EXPECT_EQ(f.undo_steps(), 1u);
    EXPECT_GT(f.audio.names().size(), calls) << "the engine push follows";
    ASSERT_TRUE(undo(f.docs));
    EXPECT_EQ(project_of(f), before);

    // No edits: no step, the same view.
    ASSERT_EQ(error_of(replace(f, {})), "ok");
    EXPECT_EQ(f.undo_steps(), 0u);
}

// Tab and MIDI positions are rounded to whole spaces, halves away from zero.
TEST(LaneRanges, SpaceLanesRoundTheirPositions) {
    for (const LaneRef& lane : {LaneRef(project::TrackLaneRef{0, "fx-d", "mix"}),
                                LaneRef(project::MidiLaneRef{"m-1", "fx-d", "mix"})}) {
        DocumentRig f;
        f.catalogue = delay_catalogue();
        f.open(small_song(), lanes_project());
        ASSERT_EQ(error_of(replace(f, {range(lane, 0, 8, {{3.5, 0.1f, false}, {2.5, 0.2f, false}, {0.4, 0.3f, false}})})),
                  "ok");
        const project::Project p = project_of(f);
        const Points got = std::holds_alternative<project::TrackLaneRef>(lane)
                               ? points_of(p.tracks[0].automation)
                               : points_of(p.arrangement.midi_tracks[0].automation);
        EXPECT_EQ(got, (Points{{0, 0.3f}, {3, 0.2f}, {4, 0.1f}}));
    }
}

// No song open: the document's own refusal.
TEST(LaneRanges, NoSongOpen) {
    DocumentRig f;
    EXPECT_EQ(error_of(replace_lane_ranges(f.docs, {})), "No song is open.");
}

}  // namespace lane_ranges_test

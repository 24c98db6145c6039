// One point set and removed on every kind of lane through its reference: the point stored (an
// effect lane's value clamped by the catalogue), one undo step each and one undo taking it back;
// each kind's refusals with its own sentence, in its own order, with nothing changed and no step;
// and a position of the other form than the lane's refused.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "document_rig.hpp"
#include "ortle/document/history.hpp"
#include "ortle/document/lane_points.hpp"

namespace lane_points_test {

using namespace ortle;
using namespace ortle::document;
using namespace ortle::document::testing;
using project::LaneRef;

namespace {

template <class Points>
std::vector<float> values_of(const Points& points) {
    std::vector<float> out;
    for (const auto& p : points) out.push_back(p.value);
    return out;
}

struct Case {
    const char* name;
    LaneRef lane;
    LanePosition at;
    float value;
    float stored;                                                     // as the lane keeps it
    std::function<std::vector<float>(const project::Project&)> lane_values;  // the lane's points' values
    LaneRef missing;                                                  // the same lane of an owner not there
    const char* missing_sentence;                                     // none: the lane cannot miss
    const char* unchecked_sentence;  // the refusal of an empty catalogue; none: no catalogue check
    const char* wrong_form;          // the refusal of a position of the other form
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"tab track", LaneRef(project::TrackLaneRef{0, "fx-d", "mix"}), LaneSpace{8}, 5, 1,
         [](const project::Project& p) { return values_of(p.tracks[0].automation); },
         LaneRef(project::TrackLaneRef{3, "fx-d", "mix"}), "No track 4.", "Unknown effect.",
         "Tab and MIDI lanes are placed by space."},
        {"MIDI track", LaneRef(project::MidiLaneRef{"m-1", "fx-d", "mix"}), LaneSpace{4}, 5, 1,
         [](const project::Project& p) { return values_of(p.arrangement.midi_tracks[0].automation); },
         LaneRef(project::MidiLaneRef{"m-9", "fx-d", "mix"}), "No MIDI track m-9.", "Unknown effect.",
         "Tab and MIDI lanes are placed by space."},
        {"audio track's effect", LaneRef(project::AudioLaneRef{"a-1", "fx-d", "mix"}), LaneTime{1.5}, 5, 1,
         [](const project::Project& p) { return values_of(p.arrangement.audio_tracks[0].fx_automation); },
         LaneRef(project::AudioLaneRef{"a-9", "fx-d", "mix"}), "No audio track a-9.", "Unknown effect.",
         "This lane is placed by time."},
        {"audio track's own gain", LaneRef(project::AudioLaneRef{"a-1", std::nullopt, "gain"}), LaneTime{1.5}, 30, 12,
         [](const project::Project& p) { return values_of(p.arrangement.audio_tracks[0].automation); },
         LaneRef(project::AudioLaneRef{"a-9", std::nullopt, "gain"}), "No audio track a-9.", nullptr,
         "This lane is placed by time."},
        {"bus", LaneRef(project::BusLaneRef{"b-1", "fx-d", "mix"}), LaneTime{1.5}, 5, 1,
         [](const project::Project& p) { return values_of(p.arrangement.buses[0].automation); },
         LaneRef(project::BusLaneRef{"b-9", "fx-d", "mix"}), "No bus b-9.", "Unknown effect.",
         "This lane is placed by time."},
        {"master", LaneRef(project::MasterLaneRef{"fx-d", "mix"}), LaneTime{1.5}, 5, 1,
         [](const project::Project& p) { return values_of(p.arrangement.master.automation); },
         LaneRef(project::MasterLaneRef{"fx-d", "mix"}), nullptr, "Unknown effect.", "This lane is placed by time."},
        {"send", LaneRef(project::SendLaneRef{"t-1", "b-1"}), LaneTime{1.5}, 40, 12,
         [](const project::Project& p) { return values_of(p.tracks[0].routing.sends[0].automation); },
         LaneRef(project::SendLaneRef{"t-1", "b-9"}), "t-1 has no send to b-9.", nullptr,
         "This lane is placed by time."},
    };
    return all;
}

// The position of the other form than the case's.
LanePosition other_form(const LanePosition& at) {
    if (std::holds_alternative<LaneSpace>(at)) return LaneTime{1};
    return LaneSpace{1};
}

}  // namespace

TEST(LanePoints, EveryKindSetsAndRemovesAPointAsOneStepEach) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        DocumentRig f;
        f.catalogue = delay_catalogue();
        f.open(small_song(), lanes_project());
        const project::Project before = project_of(f);

        ASSERT_EQ(error_of(set_lane_point(f.docs, c.lane, c.at, c.value, false)), "ok");
        EXPECT_EQ(c.lane_values(project_of(f)), std::vector<float>{c.stored});
        EXPECT_EQ(f.undo_steps(), 1u);

        ASSERT_EQ(error_of(remove_lane_point(f.docs, c.lane, c.at)), "ok");
        EXPECT_TRUE(c.lane_values(project_of(f)).empty());
        EXPECT_EQ(f.undo_steps(), 2u);

        ASSERT_TRUE(undo(f.docs));
        EXPECT_EQ(c.lane_values(project_of(f)), std::vector<float>{c.stored}) << "the removal undone";
        ASSERT_TRUE(undo(f.docs));
        EXPECT_EQ(project_of(f), before) << "the point undone";
    }
}

TEST(LanePoints, EveryKindRefusesWithItsOwnSentenceAndChangesNothing) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        DocumentRig f;
        f.catalogue = delay_catalogue();
        f.open(small_song(), lanes_project());
        const project::Project before = project_of(f);
        const auto unchanged = [&] {
            EXPECT_EQ(project_of(f), before);
            EXPECT_EQ(f.undo_steps(), 0u);
        };

        if (c.missing_sentence) {
            EXPECT_EQ(error_of(set_lane_point(f.docs, c.missing, c.at, c.value, false)), c.missing_sentence);
            unchanged();
            EXPECT_EQ(error_of(remove_lane_point(f.docs, c.missing, c.at)), c.missing_sentence);
            unchanged();
        }
        EXPECT_EQ(error_of(set_lane_point(f.docs, c.lane, other_form(c.at), c.value, false)), c.wrong_form);
        EXPECT_EQ(error_of(set_lane_point(f.docs, c.lane, c.at, c.value, false, other_form(c.at))), c.wrong_form);
        EXPECT_EQ(error_of(remove_lane_point(f.docs, c.lane, other_form(c.at))), c.wrong_form);
        unchanged();

        // The engine's catalogue decides an effect lane's value: without the delay's entry it is refused.
        f.catalogue.clear();
        const base::Result<DocumentView> r = set_lane_point(f.docs, c.lane, c.at, c.value, false);
        if (c.unchecked_sentence) {
            EXPECT_EQ(error_of(r), c.unchecked_sentence);
            unchanged();
        } else {
            EXPECT_EQ(error_of(r), "ok");
            EXPECT_EQ(c.lane_values(project_of(f)), std::vector<float>{c.stored});
        }
    }
}

// The order of a lane's checks when several refusals apply.
TEST(LanePoints, RefusalsComeInEachKindsOrder) {
    const float nan = std::nanf("");
    struct Order {
        const char* name;
        bool song;  // a song is open
        LaneRef lane;
        LanePosition at;
        float value;
        const char* sentence;
    };
    const Order orders[] = {
        {"tab: the missing track before the value", true, LaneRef(project::TrackLaneRef{3, "fx-d", "mix"}),
         LaneSpace{9999}, nan, "No track 4."},
        {"tab: the value before the space", true, LaneRef(project::TrackLaneRef{0, "mix", "volume"}), LaneSpace{9999},
         nan, "Automation values must be numbers."},
        {"tab: past the track's end", true, LaneRef(project::TrackLaneRef{0, "mix", "volume"}), LaneSpace{9999}, 1,
         "That position is past the end of the track."},
        {"MIDI: the missing track before the song's end", true, LaneRef(project::MidiLaneRef{"m-9", "fx-d", "mix"}),
         LaneSpace{999999}, 1, "No MIDI track m-9."},
        {"MIDI: past the song's end", true, LaneRef(project::MidiLaneRef{"m-1", "fx-d", "mix"}), LaneSpace{999999}, 1,
         "That position is past the end of the song."},
        {"MIDI: no song before anything", false, LaneRef(project::MidiLaneRef{"m-9", "fx-d", "mix"}), LaneSpace{0},
         nan, "No song is open."},
        {"bus: the position before the missing bus", true, LaneRef(project::BusLaneRef{"b-9", "fx-d", "mix"}),
         LaneTime{-0.001}, 1, "That position is before the start of the song."},
    };
    for (const Order& o : orders) {
        SCOPED_TRACE(o.name);
        DocumentRig f;
        f.catalogue = delay_catalogue();
        if (o.song) f.open(small_song(), lanes_project());
        EXPECT_EQ(error_of(set_lane_point(f.docs, o.lane, o.at, o.value, false)), o.sentence);
        if (o.song) {
            EXPECT_EQ(f.undo_steps(), 0u);
        }
    }
}

// With a start, the point standing there is moved: removed, and the new one set.
TEST(LanePoints, AStartMovesThePoint) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        DocumentRig f;
        f.catalogue = delay_catalogue();
        f.open(small_song(), lanes_project());
        const bool by_space = std::holds_alternative<LaneSpace>(c.at);
        const LanePosition first = by_space ? LanePosition(LaneSpace{2}) : LanePosition(LaneTime{0.5});
        ASSERT_EQ(error_of(set_lane_point(f.docs, c.lane, first, 0, false)), "ok");
        ASSERT_EQ(error_of(set_lane_point(f.docs, c.lane, c.at, c.value, false, first)), "ok");
        EXPECT_EQ(c.lane_values(project_of(f)), std::vector<float>{c.stored}) << "the first point moved";
    }
}

}  // namespace lane_points_test

// The MIDI track commands' operations: adding after a tab track, removing with lanes and the
// launcher entry, and patches in their order of checks.
#include "ortle/project/midi/midi_track_ops.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ortle/project/arrangement/lane.hpp"
#include "ortle/project/midi/midi_ops.hpp"

using namespace ortle::project;

namespace {

MidiTrack keys_named(std::string id, std::string name = "Keys") {
    MidiTrack t;
    t.id = std::move(id);
    t.name = std::move(name);
    return t;
}

// The ids of the tab tracks are passed beside the arrangement, and the track to add after is
// checked against this list.
const std::vector<std::string> kTabs = {"t-1", "t-2"};

std::vector<std::string> lane_ids(const Arrangement& a) {
    std::vector<std::string> out;
    for (const Lane& l : a.lanes) out.push_back(lane_id(l));
    return out;
}

}  // namespace

TEST(MidiTrackOps, AddTakesTheNextNumberAndCountsTracksForTheName) {
    Arrangement a;
    // Numbers are compared as numbers: 9 is the highest, m-x does not count, and the next id is
    // m-10. The gaps at m-1 and m-3 are not filled.
    a.midi_tracks = {keys_named("m-2"), keys_named("m-9"), keys_named("m-x")};
    auto id = add_midi_track(a, kTabs, NewMidiTrack{"  ", 200, true, std::nullopt, std::nullopt});
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, "m-10");
    EXPECT_EQ(a.midi_tracks.back().name, "MIDI 4") << "three tracks before it";
    EXPECT_EQ(a.midi_tracks.back().program, 127) << "a program above 127 is stored as 127";
    EXPECT_TRUE(a.midi_tracks.back().drums);
}

TEST(MidiTrackOps, AddAfterATabTrack) {
    struct Case {
        const char* name;
        std::optional<std::string> after;
        std::vector<Lane> lanes;
        // The expected lane ids from top to bottom after the call.
        std::optional<std::vector<std::string>> order;  // none: refused
    };
    // An audio lane directly below the chosen tab track stays attached to it, so the new lane goes
    // below a-1 and not between t-1 and a-1. With an empty list, adding after a track first spells
    // out the default order, tabs and then audio, because there would be no place to insert
    // otherwise. Without a place to add after, the lane is simply appended, and a-1, which has no
    // lane in that list, is not added.
    const std::vector<Case> cases = {
        {"after t-1, below its audio lane", "t-1",
         {TabLane{"t-1"}, AudioLane{"a-1"}, TabLane{"t-2"}},
         std::vector<std::string>{"t-1", "a-1", "m-1", "t-2"}},
        {"no lane list yet: after t-2 and its audio lane", "t-2", {}, std::vector<std::string>{"t-1", "t-2", "a-1", "m-1"}},
        {"no after: appended to a lane list", std::nullopt, {TabLane{"t-2"}, TabLane{"t-1"}},
         std::vector<std::string>{"t-2", "t-1", "m-1"}},
        {"a MIDI track's id", "m-9", {}, std::nullopt},
        {"an unknown id", "t-7", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arrangement a;
        a.lanes = c.lanes;
        // The audio track exists in every case, also where no lane names it, which is what lets
        // the default order include a-1.
        a.audio_tracks.resize(1);
        a.audio_tracks[0].id = "a-1";
        const Arrangement before = a;
        const auto id = add_midi_track(a, kTabs, NewMidiTrack{"Pads", 3, false, c.after, BuiltIn{}});
        if (!c.order) {
            ASSERT_FALSE(id);
            EXPECT_EQ(id.error(), "That tab track doesn't exist.");
            // The whole arrangement is compared, so a track or lane added before the refusal would
            // show.
            EXPECT_EQ(a, before);
            continue;
        }
        ASSERT_TRUE(id) << id.error();
        EXPECT_EQ(lane_ids(a), *c.order);
    }
}

TEST(MidiTrackOps, RemoveTakesItsLanesAndLauncherEntry) {
    Arrangement a;
    a.midi_tracks = {keys_named("m-1"), keys_named("m-2")};
    a.lanes = {MidiLane{"m-2"}, TabLane{"t-1"}, MidiLane{"m-1"}};
    // The launcher entry is tied to its track by id alone. As ids are reused after a removal, an
    // entry left behind would hand its slot clips to the next track called m-2.
    a.session.tracks.push_back(TrackSlots{});
    a.session.tracks.back().track = "m-2";
    a.session.tracks.back().clips.resize(1);
    ASSERT_TRUE(remove_midi_track(a, "m-2"));
    // The lanes that remain keep their order; only the one of m-2 is gone.
    EXPECT_EQ(lane_ids(a), (std::vector<std::string>{"t-1", "m-1"}));
    EXPECT_TRUE(a.session.tracks.empty()) << "the removed track's slot clips go with it";
    // The freed id is handed out again, and the new track starts without slot clips.
    EXPECT_EQ(create_midi_track(a, "", 0, false), "m-2");
    EXPECT_TRUE(a.session.tracks.empty());

    const auto missing = remove_midi_track(a, "m-7");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No MIDI track m-7.");
}

TEST(MidiTrackOps, Patch) {
    using Check = std::function<void(const MidiTrack&)>;
    struct Case {
        const char* name;
        MidiTrackPatch patch;
        const char* refusal;  // nullptr: accepted
        Check check;
    };
    MidiEffect unnamed{"", "midi.chord", {}, false};
    MidiEffect named_one{"mfx-1", "midi.scale", {}, false};
    MidiEffect odd{"mfx-4", "midi.echo", {}, false};
    // Members not named in a patch stay empty and leave the track as it is. An empty colour is a
    // value of its own and clears the colour. A program above 127 is refused here, although
    // creating a track lowers it, and the name is checked before the program.
    const std::vector<Case> cases = {
        {"name trimmed", {.name = "  Lead  "}, nullptr, [](const MidiTrack& t) { EXPECT_EQ(t.name, "Lead"); }},
        {"blank name", {.name = " \t"}, "A MIDI track needs a name.", {}},
        {"empty colour removes it", {.color = ""}, nullptr, [](const MidiTrack& t) { EXPECT_FALSE(t.color); }},
        {"program 127", {.program = 127}, nullptr, [](const MidiTrack& t) { EXPECT_EQ(t.program, 127); }},
        {"program 200", {.program = 200}, "Programs run from 0 to 127.", {}},
        {"name then program: the name's refusal first", {.name = "", .program = 200}, "A MIDI track needs a name.", {}},
        {"effects drop the points of a removed effect",
         {.effects = std::vector<EffectSpec>{EffectSpec{"fx-1", "drive.boost", {}, false}}}, nullptr,
         [](const MidiTrack& t) {
             // Replacing the effects drops fx-3 and with it the point that refers to it. The point
             // on mix stays because mix names the track's own volume and pan, not an effect in the
             // list.
             ASSERT_EQ(t.automation.size(), 2u);
             EXPECT_EQ(t.automation[0].effect, "mix");
             EXPECT_EQ(t.automation[1].effect, "fx-1");
         }},
        {"MIDI effect ids: empty and repeated ones numbered",
         {.midi_effects = std::vector<MidiEffect>{unnamed, named_one}}, nullptr,
         [](const MidiTrack& t) {
             ASSERT_EQ(t.midi_effects.size(), 2u);
             // Ids are given out while walking the list. The unnamed effect comes first and takes
             // mfx-1, so the next effect, which brought mfx-1 itself, now counts as the repeat.
             // mfx-2 is passed over and it becomes mfx-3.
             EXPECT_EQ(t.midi_effects[0].id, "mfx-1");
             EXPECT_EQ(t.midi_effects[1].id, "mfx-3") << "mfx-2 is held by the track's earlier effect";
         }},
        {"an unknown MIDI effect refuses the whole patch",
         {.name = "Changed", .midi_effects = std::vector<MidiEffect>{named_one, odd}}, "Unknown MIDI effect midi.echo.", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arrangement a;
        a.midi_tracks = {keys_named("m-1")};
        MidiTrack& t = a.midi_tracks[0];
        t.color = "#abc";
        // The starting state that the cases rely on: two effects, one point for each of them and
        // one for the mix, and a MIDI effect that occupies mfx-2.
        t.effects = {EffectSpec{"fx-1", "drive.boost", {}, false}, EffectSpec{"fx-3", "amp.amp", {}, false}};
        t.automation = {AutomationPoint{0, "mix", "volume", 1, false}, AutomationPoint{0, "fx-3", "gain", 1, false},
                        AutomationPoint{4, "fx-1", "gain", 1, false}};
        t.midi_effects = {MidiEffect{"mfx-2", "midi.velocity", {}, false}};
        const auto done = patch_midi_track(a, "m-1", c.patch);
        if (c.refusal) {
            ASSERT_FALSE(done);
            EXPECT_EQ(done.error(), c.refusal);
            // The refused cases carry an empty check, and calling an empty std::function throws,
            // so they must not reach the call below.
            continue;
        }
        ASSERT_TRUE(done) << done.error();
        c.check(a.midi_tracks[0]);
    }
    Arrangement a;
    // The track is looked up even when the patch has nothing to change.
    const auto missing = patch_midi_track(a, "m-1", {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No MIDI track m-1.");
}

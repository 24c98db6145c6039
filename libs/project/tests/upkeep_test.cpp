/*
 * Builds small projects by hand, runs one upkeep function on each and compares the ids, lanes or
 * plugin states that result. Most of these functions change the project or arrangement they are
 * given, while sync_lanes returns a new list and leaves the stored one as it was. New ids continue
 * after the highest number in use, so an id that is still held is not given out again.
 */
#include "ortle/project/upkeep/upkeep.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace ortle::project {
namespace {

// Comparing lanes as JSON checks kind, id and order in one string.
std::string lanes_text(const std::vector<Lane>& lanes) { return json::write_compact(lanes); }

// Takes the ids as given, empty and repeated ones included, so that a test can start from a broken
// list.
Project with_setups(const std::vector<std::string>& ids) {
    Project p;
    for (const auto& id : ids) p.tracks.push_back(TrackSetup{.id = id});
    return p;
}

// The highest tab number is 7, so the empty id becomes t-8 and the second t-1 becomes t-9, while
// the first holder keeps t-1. Each list is judged alone: an audio track may be called t-1 although
// a tab has that id. The sender's a-9 makes the empty audio id a-10.
TEST(Upkeep, UniqueIdsPerList) {
    Project p = with_setups({"t-1", "", "t-1", "guitar", "t-7"});
    p.arrangement.buses = {Bus{.id = "b-2", .name = "first"}, Bus{.id = "b-2", .name = "second"}};
    p.arrangement.audio_tracks = {AudioTrack{.id = ""}, AudioTrack{.id = "t-1"}};
    AudioTrack sender;
    sender.id = "a-9";
    sender.routing.sends.push_back(BusSend{.bus = "b-2"});
    p.arrangement.audio_tracks.push_back(sender);
    ensure_unique_ids(p);
    EXPECT_EQ(track_setup_ids(p), (std::vector<std::string>{"t-1", "t-8", "t-9", "guitar", "t-7"}));
    EXPECT_EQ(p.arrangement.buses[0].id, "b-2");
    EXPECT_EQ(p.arrangement.buses[1].id, "b-3");
    EXPECT_EQ(p.arrangement.audio_tracks[2].routing.sends[0].bus, "b-2");  // still the first holder
    EXPECT_EQ(p.arrangement.audio_tracks[0].id, "a-10");
    EXPECT_EQ(p.arrangement.audio_tracks[1].id, "t-1");  // other prefixes are kept while unique

    Project plain = with_setups({"lead", ""});
    ensure_unique_ids(plain);
    EXPECT_EQ(track_setup_ids(plain), (std::vector<std::string>{"lead", "t-1"}));
}

// Numbering follows the highest id, not the count: after t-4 and t-2 come t-5 and t-6. Shrinking
// drops setups from the end.
TEST(Upkeep, ResizeTrackSetups) {
    Project p = with_setups({"t-4", "t-2"});
    p.tracks[0].capo = 3;
    resize_track_setups(p, 4);
    EXPECT_EQ(track_setup_ids(p), (std::vector<std::string>{"t-4", "t-2", "t-5", "t-6"}));
    EXPECT_EQ(p.tracks[0].capo, 3);
    EXPECT_EQ(p.tracks[3], TrackSetup{.id = "t-6"});
    resize_track_setups(p, 2);
    EXPECT_EQ(track_setup_ids(p), (std::vector<std::string>{"t-4", "t-2"}));
    resize_track_setups(p, 0);
    EXPECT_TRUE(p.tracks.empty());
}

// A lane stays only if a track of its own kind has the id: b-9 has no bus, and m-1 is a MIDI
// track, so its audio lane is replaced by a MIDI one. Missing lanes are appended as tabs, audio,
// MIDI, then buses.
TEST(Upkeep, SyncLanes) {
    Arrangement a;
    a.lanes = {BusLane{"b-9"}, TabLane{"t-1"}, AudioLane{"m-1"}};
    a.audio_tracks = {AudioTrack{.id = "a-1", .linked_track = "t-2"}};
    a.buses = {Bus{.id = "b-1"}};
    a.midi_tracks.push_back(MidiTrack{});
    a.midi_tracks.back().id = "m-1";
    EXPECT_EQ(lanes_text(sync_lanes(a, {"t-1", "t-2"})),
              R"([{"type":"tab","id":"t-1"},{"type":"tab","id":"t-2"},{"type":"audio","id":"a-1"},)"
              R"({"type":"midi","id":"m-1"},{"type":"bus","id":"b-1"}])");
    // The stored list is not changed, and stored duplicates stay.
    EXPECT_EQ(a.lanes.size(), 3u);
    a.lanes = {TabLane{"t-1"}, TabLane{"t-1"}};
    // Five lanes: the two stored t-1 entries plus a-1, m-1 and b-1.
    EXPECT_EQ(sync_lanes(a, {"t-1"}).size(), 5u);
}

// Lanes after a tab travel with it up to the next tab: t-2 takes keys and a-2 along, t-1 takes a-1
// and b-1. Lanes before the first tab, here a-0, stay in front.
TEST(Upkeep, ReorderLanes) {
    Arrangement a;
    a.lanes = {AudioLane{"a-0"}, TabLane{"t-1"}, AudioLane{"a-1"}, BusLane{"b-1"},
               TabLane{"t-2"},   MidiLane{"keys"}, AudioLane{"a-2"}};
    a.audio_tracks = {AudioTrack{.id = "a-0"}, AudioTrack{.id = "a-1"}, AudioTrack{.id = "a-2"}};
    a.midi_tracks.push_back(MidiTrack{});
    a.midi_tracks.back().id = "keys";
    a.buses = {Bus{.id = "b-1"}};
    reorder_lanes(a, {"t-1", "t-2"}, {"t-2", "t-1"});
    EXPECT_EQ(lanes_text(a.lanes),
              R"([{"type":"audio","id":"a-0"},{"type":"tab","id":"t-2"},{"type":"midi","id":"keys"},)"
              R"({"type":"audio","id":"a-2"},{"type":"tab","id":"t-1"},{"type":"audio","id":"a-1"},)"
              R"({"type":"bus","id":"b-1"}])");
    // An empty lane list stays empty; reordering does not add the lanes that sync_lanes would.
    Arrangement empty;
    empty.buses = {Bus{.id = "b-1"}};
    reorder_lanes(empty, {"t-1"}, {"t-1"});
    EXPECT_TRUE(empty.lanes.empty());
}

// Only "b" is both stored and referred to. "a" and "c" are removed, and the reference to "x" does
// not create an entry.
TEST(Upkeep, PrunePluginStates) {
    Project p = with_setups({"t-1"});
    EffectSpec fx;
    fx.kind = "plugin";
    fx.plugin = PluginRef{.state = "b"};
    p.tracks[0].effects.push_back(fx);
    p.arrangement.master.effects.push_back(EffectSpec{.plugin = PluginRef{.state = "x"}});
    p.arrangement.master.effects.push_back(EffectSpec{.plugin = PluginRef{}});
    p.plugin_states = {{"a", {1}}, {"b", {2}}, {"c", {3}}};
    prune_plugin_states(p);
    EXPECT_EQ(p.plugin_states, (PluginStates{{"b", {2}}}));
}

// Adds to the set it is given, so "kept" survives; effects without a plugin or without a state add
// nothing.
TEST(Upkeep, CollectPluginStates) {
    const std::vector<EffectSpec> effects{
        EffectSpec{.kind = "plugin", .plugin = PluginRef{.state = "s-2"}},
        EffectSpec{.kind = "amp.amp"},
        EffectSpec{.kind = "plugin", .plugin = PluginRef{}},
        EffectSpec{.kind = "plugin", .plugin = PluginRef{.state = "s-1"}},
        EffectSpec{.kind = "plugin", .plugin = PluginRef{.state = "s-2"}},
    };
    std::set<std::string> states{"kept"};
    collect_plugin_states(effects, states);
    EXPECT_EQ(states, (std::set<std::string>{"kept", "s-1", "s-2"}));
}

}  // namespace
}  // namespace ortle::project

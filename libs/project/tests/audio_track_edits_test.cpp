/*
 * Checks how audio tracks are added, how their lanes are placed and how a patch for an unknown
 * track is refused. Lane order is compared as one string of ids, so each expectation reads like
 * the lane list itself.
 */
#include "ortle/project/arrangement/audio_track_edits.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>


namespace ortle::project {
namespace {

std::string ids(const std::vector<Lane>& lanes) {
    std::string out;
    for (const Lane& l : lanes) out += (out.empty() ? "" : " ") + lane_id(l);
    return out;
}

AudioTrack track(std::string id, std::optional<std::string> linked = std::nullopt) {
    AudioTrack t;
    t.id = std::move(id);
    t.linked_track = std::move(linked);
    return t;
}

TEST(NewAudioTrack, IdsNamesAndLanes) {
    struct Case {
        const char* name;
        std::vector<AudioTrack> tracks;
        std::vector<Lane> lanes;
        std::optional<std::string> linked;
        std::string id, track_name, lanes_after;
    };
    // The id follows the largest number in use, but the default name follows the track count:
    // three tracks with a-+4 as the largest id give a-5 and Audio 4. An empty lane list stays
    // empty after the track is added.
    const Case cases[] = {
        {"a-1, a-3, a-x give a-4", {track("a-1"), track("a-3"), track("a-x")}, {}, {}, "a-4", "Audio 4", ""},
        {"a-+4 counts; a--4 and a- do not", {track("a-+4"), track("a--4"), track("a-")}, {}, {}, "a-5", "Audio 4", ""},
        {"none", {}, {}, {}, "a-1", "Audio 1", ""},
        {"unlinked at the end", {track("a-1")}, {TabLane{"t-1"}, BusLane{"b-1"}}, {}, "a-2", "Audio 2", "t-1 b-1 a-2"},
        {"linked after the last related lane", {track("a-1", "t-1")},
         {TabLane{"t-1"}, AudioLane{"a-1"}, TabLane{"t-2"}}, "t-1", "a-2", "Audio 2", "t-1 a-1 a-2 t-2"},
        {"linked, passing MIDI and bus lanes", {track("a-1", "t-2")},
         {TabLane{"t-1"}, MidiLane{"m-1"}, BusLane{"b-1"}}, "t-1", "a-2", "Audio 2", "t-1 a-2 m-1 b-1"},
        {"linked, nothing related", {}, {TabLane{"t-2"}}, "t-1", "a-1", "Audio 1", "t-2 a-1"},
    };
    for (const Case& c : cases) {
        Arrangement a;
        a.audio_tracks = c.tracks;
        a.lanes = c.lanes;
        // A name of blanks counts as no name, so the default one is used.
        EXPECT_EQ(new_audio_track(a, "  ", c.linked), c.id) << c.name;
        EXPECT_EQ(a.audio_tracks.back().name, c.track_name) << c.name;
        EXPECT_EQ(a.audio_tracks.back().linked_track, c.linked) << c.name;
        EXPECT_EQ(ids(a.lanes), c.lanes_after) << c.name;
    }
    Arrangement a;
    new_audio_track(a, " Vox\t", std::nullopt);
    EXPECT_EQ(a.audio_tracks[0].name, "Vox");
}

TEST(InsertTrackLane, AfterTheTabTracksGroup) {
    Arrangement a;
    a.audio_tracks = {track("a-1"), track("a-9")};
    a.midi_tracks = {MidiTrack{.id = "m-1"}};
    a.buses = {Bus{.id = "b-1"}};
    // The lane called gone has no track behind it, so it is missing from both results.
    a.lanes = {TabLane{"t-1"}, AudioLane{"a-1"}, MidiLane{"m-1"}, BusLane{"b-1"}, AudioLane{"gone"}, AudioLane{"a-9"}};
    // The lane is moved, not added twice. The group of t-1 runs through m-1, though nothing links
    // that MIDI track to it, and ends at the bus lane.
    insert_track_lane(a, AudioLane{"a-9"}, "t-1", {"t-1"});
    EXPECT_EQ(ids(a.lanes), "t-1 a-1 m-1 a-9 b-1");
    // Starts from the lanes the call before left, with a-9 ahead of b-1.
    insert_track_lane(a, AudioLane{"a-9"}, "t-7", {"t-1"});
    EXPECT_EQ(ids(a.lanes), "t-1 a-1 m-1 b-1 a-9") << "no such tab lane: at the end";
}

TEST(ApplyAudioTrackPatch, UnknownIdChangesNothing) {
    Arrangement a;
    a.audio_tracks = {track("a-1")};
    // A full copy, so that a change to any compared part of the arrangement shows, not only one to
    // the tracks.
    const Arrangement before = a;
    AudioTrackPatch patch;
    patch.name = "x";
    const auto r = apply_audio_track_patch(a, "a-2", patch);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No audio track a-2.");
    EXPECT_EQ(a, before);
}

}  // namespace
}  // namespace ortle::project

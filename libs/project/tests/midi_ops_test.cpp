// Making MIDI tracks and clips: ids, names, lanes, the program limit, and the placement rule.
#include "ortle/project/midi/midi_ops.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ortle/project/arrangement/lane.hpp"

using namespace ortle::project;

namespace {

MidiTrack named(std::string id, std::string name) {
    MidiTrack t;
    t.id = std::move(id);
    t.name = std::move(name);
    return t;
}

MidiClip clip(std::string id, double start, double length) {
    MidiClip c;
    c.id = std::move(id);
    c.start = start;
    c.length = length;
    return c;
}

}  // namespace

TEST(MidiOps, CreateMidiTrack) {
    Arrangement a;
    EXPECT_EQ(create_midi_track(a, "  Beat \t", 0, true), "m-1");
    // A name that is blank after trimming falls back to the track's place, here the second.
    // Program 200 is lowered to 127 instead of being refused.
    EXPECT_EQ(create_midi_track(a, " ", 200, false), "m-2");
    ASSERT_EQ(a.midi_tracks.size(), 2u);
    EXPECT_EQ(a.midi_tracks[0].name, "Beat");
    EXPECT_TRUE(a.midi_tracks[0].drums);
    EXPECT_EQ(a.midi_tracks[1].name, "MIDI 2");
    EXPECT_EQ(a.midi_tracks[1].program, 127);
    EXPECT_TRUE(a.lanes.empty());  // no lane list kept, none started

    // The id follows the highest number in use, 7, and m-x has no number to count. The name
    // follows the number of tracks instead, so the third track is m-8 but called MIDI 3.
    Arrangement b;
    b.midi_tracks = {named("m-7", "x"), named("m-x", "y")};
    // A lane list that already has entries must gain one for the new track. In the arrangement
    // above the list was empty and stayed so.
    b.lanes = {make_lane(LaneKind::Tab, "t-1")};
    EXPECT_EQ(create_midi_track(b, "", 0, false), "m-8");
    EXPECT_EQ(b.midi_tracks.back().name, "MIDI 3");
    EXPECT_EQ(b.lanes, (std::vector<Lane>{make_lane(LaneKind::Tab, "t-1"), make_lane(LaneKind::Midi, "m-8")}));
}

TEST(MidiOps, InsertMidiClip) {
    Arrangement a;
    EXPECT_EQ(insert_midi_clip(a, "m-1", 0, 16).error(), "No MIDI track m-1.");
    a.midi_tracks = {named("m-1", "Keys"), named("m-2", "Pads")};
    // The ids sit on the other track and in an order where comparing text would rank mc-3 above
    // mc-10. The next id has to be mc-11, counted as a number over both tracks.
    a.midi_tracks[1].clips = {clip("mc-3", 100, 4), clip("mc-10", 200, 4)};
    struct Case {
        double start, length;
        std::string reply;
    };
    const std::string place = "A clip needs a start at or after the song's start and a length.";
    // The cases share one arrangement and depend on their order, as each accepted clip blocks
    // later ones. mc-11 fills 0–16; a start at 15.9999995 overlaps it by 0.0000005 and passes as
    // rounding, while 15.9 overlaps by 0.1 and is refused. mc-12 then ends at 19.9999995, where
    // mc-13 may start.
    const Case cases[] = {
        {0, 16, "mc-11"},   {15.9999995, 4, "mc-12"}, {15.9, 4, "That overlaps clip mc-11 on Keys."},
        {19.5, 4, "That overlaps clip mc-12 on Keys."}, {19.9999995, 2, "mc-13"},
        {-1, 4, place},     {40, 0, place},    {40, -2, place},          {NAN, 4, place},
        {40, INFINITY, place},
    };
    for (const Case& c : cases) {
        auto id = insert_midi_clip(a, "m-1", c.start, c.length);
        EXPECT_EQ(id ? *id : id.error(), c.reply) << c.start << " " << c.length;
    }
    std::vector<double> starts;
    for (const MidiClip& c : a.midi_tracks[0].clips) starts.push_back(c.start);
    // Tolerated starts are stored as given, not moved to the neighbour's end.
    EXPECT_EQ(starts, (std::vector<double>{0, 15.9999995, 19.9999995}));
    EXPECT_TRUE(a.midi_tracks[0].clips[0].notes.empty());
    EXPECT_FALSE(a.midi_tracks[0].clips[0].muted);
    // The result points at the clip inside its track's list, so addresses are compared. Adding
    // clips to that track may leave such a pointer dangling.
    EXPECT_EQ(find_midi_clip(a, "mc-10"), &a.midi_tracks[1].clips[1]);
    EXPECT_EQ(find_midi_clip(a, "mc-99"), nullptr);
}

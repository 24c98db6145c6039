/*
 * Checks the validation of an arrangement and the queries over a whole project. Clip checks return
 * a list of messages, empty when all is well, and the tests compare the entire list, so the order
 * and the number of messages matter as much as the wording. Routing is checked by following each
 * bus's output until it ends or comes back. The queries collect the plugins and files a project
 * uses.
 */
#include "ortle/project/checks/checks.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "clip_builders.hpp"

namespace ortle::project {
namespace {

using ortle::project::testing::audio_clip;
using ortle::project::testing::midi_clip;


// Builds an arrangement whose single audio track "a-1" owns "take-1". With the default length of
// 100 s a clip can fail for other reasons without also running past its take.
Arrangement one_track(std::vector<AudioClip> clips, double take_length = 100) {
    Arrangement a;
    AudioTrack t;
    t.id = "a-1";
    t.takes.push_back(Take{.id = "take-1", .length = take_length});
    t.clips = std::move(clips);
    a.audio_tracks.push_back(std::move(t));
    return a;
}

TEST(CheckClips, AudioClipMessages) {
    struct Case {
        const char* what;
        std::vector<AudioClip> clips;
        std::vector<std::string> messages;
    };
    // Reading past the take's 10 s is forgiven for 0.0000005 s but not for 0.00001 s. Fades may
    // not add up to more than the clip: 0.6 + 0.5 is over 1. Clips may overlap when both fades
    // cover the overlap: from 3.5 to 4 that is 0.5 s, so fades of 1 or 0.5 pass, while 0.4 or 0.2
    // on either side fails. The clips are taken by start time, so clip-1 is named first even when
    // it is listed second.
    const std::vector<Case> cases = {
        {"within the take", {audio_clip("clip-1", 0, 10.0000005)}, {}},
        {"outside the take", {audio_clip("clip-1", 0, 10.00001)}, {"a-1: clip clip-1 reads outside take take-1"}},
        {"negative offset", {audio_clip("clip-1", 0, 1, 0, 0, "take-1", -0.5)}, {"a-1: clip clip-1 reads outside take take-1"}},
        {"missing take", {audio_clip("clip-1", 0, 1, 0, 0, "take-2")}, {"a-1: clip clip-1 plays missing take take-2"}},
        {"zero length", {audio_clip("clip-1", 0, 0)}, {"a-1: clip clip-1 has a bad length or fades"}},
        {"fades too long", {audio_clip("clip-1", 0, 1, 0.6, 0.5)}, {"a-1: clip clip-1 has a bad length or fades"}},
        {"crossfade", {audio_clip("clip-2", 3.5, 4, 1), audio_clip("clip-1", 0, 4, 0, 1)}, {}},
        {"short fade-in", {audio_clip("clip-2", 3.5, 4, 0.2), audio_clip("clip-1", 0, 4, 0, 1)}, {"a-1: clips clip-1 and clip-2 overlap"}},
        {"ends after the later", {audio_clip("clip-1", 0, 6, 0, 6), audio_clip("clip-2", 1, 2, 2)}, {"a-1: clips clip-1 and clip-2 overlap"}},
        {"crossfade of 0.5", {audio_clip("clip-1", 0, 4, 0, 0.5), audio_clip("clip-2", 3.5, 4, 0.5)}, {}},
        {"fade of 0.4", {audio_clip("clip-1", 0, 4, 0, 0.4), audio_clip("clip-2", 3.5, 4, 0.5)}, {"a-1: clips clip-1 and clip-2 overlap"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(check_clips(one_track(c.clips, 10)), c.messages);
    }
    // A take of another track does not count.
    Arrangement a = one_track({audio_clip("clip-1", 0, 1, 0, 0, "take-7")});
    // "take-7" exists, but on "a-2". A clip can play just the takes of its own track, so for "a-1"
    // it is missing.
    AudioTrack other;
    other.id = "a-2";
    other.takes.push_back(Take{.id = "take-7", .length = 10});
    a.audio_tracks.push_back(other);
    EXPECT_EQ(check_clips(a), (std::vector<std::string>{"a-1: clip clip-1 plays missing take take-7"}));
}

TEST(CheckClips, MidiClipMessages) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::vector<MidiClip> clips;
        std::vector<std::string> messages;
    };
    // A note must start before the clip's end, so a start of 16 in a clip of 16 is out. A clip
    // with two bad notes still gives one message, and a bad length is reported ahead of bad notes.
    // MIDI clips have no crossfade, so an overlap of 0.1 is refused, while one of 0.0000005 counts
    // as touching. Negative zero is an ordinary zero start.
    const std::vector<Case> cases = {
        {"fine", {midi_clip("mc-1", 0, 16, {{15.5, 0.5, 60, 100}}), midi_clip("mc-2", 16, 4)}, {}},
        {"note at the end", {midi_clip("mc-1", 0, 16, {{16, 1, 60, 100}})}, {"m-1: clip mc-1 has a note outside it or out of range"}},
        {"velocity 0", {midi_clip("mc-1", 0, 16, {{15.5, 1, 60, 0}})}, {"m-1: clip mc-1 has a note outside it or out of range"}},
        {"key 128, once", {midi_clip("mc-1", 0, 16, {{0, 1, 128, 1}, {0, 0, 60, 1}})}, {"m-1: clip mc-1 has a note outside it or out of range"}},
        {"length 0", {midi_clip("mc-1", 0, 0)}, {"m-1: clip mc-1 has a bad start or length"}},
        {"both", {midi_clip("mc-1", -1, 4, {{-1, 1, 60, 90}})},
         {"m-1: clip mc-1 has a bad start or length", "m-1: clip mc-1 has a note outside it or out of range"}},
        {"negative zero start", {midi_clip("mc-1", -0.0, 4)}, {}},
        {"infinite length", {midi_clip("mc-1", 0, inf)}, {"m-1: clip mc-1 has a bad start or length"}},
        {"NaN start", {midi_clip("mc-1", nan, 4)}, {"m-1: clip mc-1 has a bad start or length"}},
        {"NaN note passes", {midi_clip("mc-1", 0, 4, {{nan, nan, 60, 90}})}, {}},
        {"overlap", {midi_clip("mc-2", 3.9, 4), midi_clip("mc-1", 0, 4)}, {"m-1: clips mc-1 and mc-2 overlap"}},
        {"touching", {midi_clip("mc-1", 0, 4), midi_clip("mc-2", 3.9999995, 4)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Arrangement a;
        MidiTrack t;
        t.id = "m-1";
        t.clips = c.clips;
        a.midi_tracks.push_back(t);
        EXPECT_EQ(check_clips(a), c.messages);
    }
    // Audio tracks come first.
    Arrangement both = one_track({audio_clip("clip-1", 0, 0)});
    MidiTrack t;
    t.id = "m-1";
    t.clips = {midi_clip("mc-1", 0, 0)};
    both.midi_tracks.push_back(t);
    EXPECT_EQ(check_clips(both), (std::vector<std::string>{"a-1: clip clip-1 has a bad length or fades",
                                                           "m-1: clip mc-1 has a bad start or length"}));
}

// Makes a bus for each pair of id and output, in the order given. An empty optional leaves the bus
// without an output.
Arrangement buses(std::vector<std::pair<std::string, std::optional<std::string>>> list) {
    Arrangement a;
    for (auto& [id, output] : list) {
        Bus b;
        b.id = id;
        b.name = "Bus " + id;
        b.routing.output = output;
        a.buses.push_back(std::move(b));
    }
    return a;
}

TEST(RoutingLoop, FirstBusOfALoop) {
    using Buses = std::vector<std::pair<std::string, std::optional<std::string>>>;
    struct Case {
        const char* what;
        Buses buses;
        const char* error;  // nullptr: no loop
    };
    // In the first case b-3 feeds into the loop without being part of it, so the message names
    // b-1, the first bus on the loop. In the third, b-4 runs through b-3 and b-1 to a device: a
    // long chain is no loop, and an output naming a bus that does not exist simply ends the chain.
    const std::vector<Case> cases = {
        {"two buses feed each other", {{"b-1", "b-2"}, {"b-2", "b-1"}, {"b-3", "b-1"}},
         "Bus b-1 feeds itself through its output"},
        {"a bus feeds itself", {{"b-1", std::nullopt}, {"b-2", "b-2"}},
         "Bus b-2 feeds itself through its output"},
        {"chains end at a device or a missing bus",
         {{"b-1", "hw:1"}, {"b-2", "b-7"}, {"b-3", "b-1"}, {"b-4", "b-3"}},
         nullptr},
        {"no buses", {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The result reads the opposite way to the function's name: success means no loop was
        // found, and a failure carries the message about the bus.
        const auto loop = find_routing_loop(buses(c.buses));
        if (c.error) {
            ASSERT_FALSE(loop);
            EXPECT_EQ(loop.error(), c.error);
        } else {
            EXPECT_TRUE(loop) << loop.error();
        }
    }
}

TEST(ProjectQueries, PluginRefsAndFiles) {
    Project p;
    TrackSetup s;
    // The kind is left at its default, since what makes an effect count as a plugin here is that
    // it has a plugin reference.
    s.effects.push_back(EffectSpec{.plugin = PluginRef{.name = "fx1"}});
    s.source = Plugin{PluginRef{.name = "inst1"}};
    p.tracks.push_back(s);
    TrackSetup sample;
    sample.source = Sample{"b.wav", {}};
    p.tracks.push_back(sample);
    AudioTrack t;
    t.effects.push_back(EffectSpec{.plugin = PluginRef{.name = "fx2"}});
    // An effect without a plugin reference adds nothing to the list.
    t.effects.push_back(EffectSpec{});
    p.arrangement.audio_tracks.push_back(t);
    p.arrangement.master.effects.push_back(EffectSpec{.kind = "eq", .plugin = PluginRef{.name = "fx3"}});
    Section rigged;
    // The plugin of a section's rig is not among the expected names, so plugin_refs does not go
    // into sections.
    rigged.rigs.push_back(SectionRig{.effects = {EffectSpec{.plugin = PluginRef{.name = "rig"}}}});
    p.arrangement.sections.push_back(rigged);
    std::vector<std::string> names;
    // The result holds pointers and not copies, so the names are copied out before the project is
    // changed again below. The expected order is the setup's effects, its instrument, the audio
    // track, then the master.
    for (const PluginRef* r : plugin_refs(p)) names.push_back(r->name);
    EXPECT_EQ(names, (std::vector<std::string>{"fx1", "inst1", "fx2", "fx3"}));

    TrackSetup kit;
    kit.source = Kit{{KitPad{.file = "b.wav"}, KitPad{.file = "a.wav"}}};
    p.tracks.push_back(kit);
    // The sample and a pad of the kit both use "b.wav", which is listed once, and the names come
    // back sorted and not in the order of use.
    EXPECT_EQ(referenced_files(p), (std::vector<std::string>{"a.wav", "b.wav"}));
}

}  // namespace
}  // namespace ortle::project

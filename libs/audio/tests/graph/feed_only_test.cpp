/*
 * Checks which silenced sources must still be rendered because a heard instrument takes them as
 * input. A solo, a play subset or a cue mix leaves slots, audio tracks and buses out of the mix;
 * those an audible slot listens to are rendered feed-only, while muted ones are not. run()
 * compiles a table row into a graph, spreads its solo and mute lists into flags and returns the
 * masks, which are compared as a whole. Two more tests cover when solo counts as active and that
 * finding the masks uses no heap.
 */
#include "alloc_counter.hpp"
#include "ortle/audio/graph/feed_only.hpp"
#include "test_routes.hpp"
#include "test_values.hpp"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ortle::audio {
namespace {

using testing::kMaster;
using testing::route;

BusEntry bus_with_cue(std::optional<std::uint32_t> output, bool cue = false) {
    BusEntry b;
    b.output = output;
    b.cue = cue;
    return b;
}

std::optional<InputSource> slot_input(std::uint32_t i) {
    return InputSource{InputKind::Slot, i};
}
std::optional<InputSource> track_input(std::uint32_t i) {
    return InputSource{InputKind::AudioTrack, i};
}
std::optional<InputSource> bus_input(std::uint32_t i) {
    return InputSource{InputKind::Bus, i};
}
constexpr std::optional<InputSource> none = std::nullopt;

// The 1 is 64 bits wide before the shift, so bits from 32 up come out right; the numbers must lie
// in 0 to 63.
std::uint64_t bits(std::initializer_list<int> list) {
    std::uint64_t mask = 0;
    for (const int b : list) mask |= std::uint64_t{1} << b;
    return mask;
}

struct FeedCase {
    std::string name;
    std::vector<TrackRoute> slots;
    std::vector<TrackRoute> tracks;
    std::vector<BusEntry> buses;
    InputSources sources;
    std::vector<int> solo;
    std::vector<int> mute;
    std::optional<std::vector<std::uint16_t>> subset;
    std::vector<AudioTrackMixFlags> track_flags;
    // Five masks in this order: slots taken directly as input, audio tracks taken directly, slots
    // needed through a bus, audio tracks needed through a bus, and the buses themselves. A bit is
    // an index into its own list, and {} means that nothing is rendered feed-only.
    FeedOnlyMasks want;
};

FeedOnlyMasks run(const FeedCase& c) {
    auto graph = compile_bus_graph(c.slots, c.tracks, c.buses);
    EXPECT_TRUE(graph) << c.name;
    // The compile step does not take the input sources, so they are put on the finished graph;
    // without them no source could be needed by a slot.
    graph->input_sources = c.sources;
    std::array<std::uint8_t, 64> solo{};
    std::array<std::uint8_t, 64> mute{};
    for (const int s : c.solo) solo[static_cast<std::size_t>(s)] = 1;
    for (const int m : c.mute) mute[static_cast<std::size_t>(m)] = 1;
    // inputs refers to the arrays and the graph instead of owning them, so they have to live until
    // feed_only_masks has returned.
    FeedOnlyInputs inputs{mute, solo, std::nullopt, c.track_flags, &*graph};
    if (c.subset) inputs.play_subset = std::span<const std::uint16_t>(*c.subset);
    return feed_only_masks(inputs);
}

TEST(FeedOnlyMasks, DroppedSourcesOfHeardInstrumentsAreRenderedFeedOnly) {
    const std::vector<TrackRoute> three = {route(kMaster), route(kMaster), route(kMaster)};
    const std::vector<TrackRoute> six(6, route(kMaster));
    // In the chain row slot 1 is soloed and takes slot 2, which takes slot 3: one pass adds 2, the
    // next adds 3. In the row with buses in between, slot 1 takes bus 1, and slot 2 reaches it
    // through bus 0, so the masks hold slot 2 and both buses. A bus that a heard source reaches is
    // rendered for the mix anyway and stays out, as do the dropped slots that feed it. In the
    // track flags mute comes first, then solo.
    const std::vector<FeedCase> cases = {
        {"no solo and no cue", three, {}, {}, {none, slot_input(2)}, {}, {}, {}, {}, {}},
        {"no input sources", three, {}, {}, {}, {1}, {}, {}, {}, {}},
        {"a soloed slot's input from a dropped slot",
         three,
         {},
         {},
         {none, slot_input(2)},
         {1},
         {},
         {},
         {},
         {bits({2}), 0, 0, 0, 0}},
        {"a muted source is neither heard nor dropped",
         three,
         {},
         {},
         {none, slot_input(2)},
         {1},
         {2},
         {},
         {},
         {}},
        {"a heard source stays heard", three, {}, {}, {none, slot_input(2)}, {1, 2}, {}, {}, {}, {}},
        {"an input of a dropped slot does not count",
         three,
         {},
         {},
         {none, none, slot_input(0)},
         {1},
         {},
         {},
         {},
         {}},
        {"a chain of inputs, one pass further each",
         {route(kMaster), route(kMaster), route(kMaster), route(kMaster)},
         {},
         {},
         {none, slot_input(2), slot_input(3), none},
         {1},
         {},
         {},
         {},
         {bits({2, 3}), 0, 0, 0, 0}},
        {"a play subset drops even a soloed slot",
         six,
         {},
         {},
         {none, slot_input(5)},
         {1, 5},
         {},
         std::vector<std::uint16_t>{1},
         {},
         {bits({5}), 0, 0, 0, 0}},
        {"left out of the play subset and muted",
         six,
         {},
         {},
         {none, slot_input(5)},
         {1},
         {5},
         std::vector<std::uint16_t>{1},
         {},
         {}},
        {"a dropped slot into a needed bus",
         {route(kMaster), route(kMaster), route(3)},
         {},
         {bus_with_cue(kMaster), bus_with_cue(kMaster), bus_with_cue(kMaster), bus_with_cue(kMaster)},
         {none, bus_input(3)},
         {1},
         {},
         {},
         {},
         {0, 0, bits({2}), 0, bits({3})}},
        {"buses between the source and the needed bus",
         {route(kMaster), route(kMaster), route(0)},
         {},
         {bus_with_cue(1), bus_with_cue(kMaster)},
         {none, bus_input(1)},
         {1},
         {},
         {},
         {},
         {0, 0, bits({2}), 0, bits({0, 1})}},
        {"a needed bus that reaches a cue mix is heard anyway",
         {route(kMaster), route(kMaster), route(0)},
         {},
         {bus_with_cue(1), bus_with_cue(kMaster, true)},
         {none, bus_input(0)},
         {1},
         {},
         {},
         {},
         {}},
        {"a bus a heard slot reaches is not needed",
         {route(0), route(kMaster), route(0)},
         {},
         {bus_with_cue(kMaster)},
         {none, bus_input(0)},
         {0, 1},
         {},
         {},
         {},
         {}},
        {"a slot heard through a cue mix",
         {route(1), route(kMaster), route(kMaster)},
         {},
         {bus_with_cue(kMaster), bus_with_cue(kMaster, true)},
         {slot_input(2)},
         {},
         {},
         {},
         {},
         {bits({2}), 0, 0, 0, 0}},
        {"a dropped audio track as a direct input",
         three,
         {route(kMaster), route(kMaster)},
         {},
         {none, track_input(1)},
         {1},
         {},
         {},
         {{}, {}},
         {0, bits({1}), 0, 0, 0}},
        {"a muted audio track is not",
         three,
         {route(kMaster), route(kMaster)},
         {},
         {none, track_input(1)},
         {1},
         {},
         {},
         {{}, {true, false}},
         {}},
        {"a soloed audio track is heard",
         three,
         {route(kMaster), route(kMaster)},
         {},
         {none, track_input(1)},
         {1},
         {},
         {},
         {{}, {false, true}},
         {}},
        {"audio tracks into a needed bus",
         three,
         {route(0), route(0), route(kMaster)},
         {bus_with_cue(kMaster)},
         {none, bus_input(0)},
         {1},
         {},
         {},
         {{}, {}, {}},
         {0, 0, 0, bits({0, 1}), bits({0})}},
        {"an audio track's solo reaches a bus",
         three,
         {route(0), route(kMaster)},
         {bus_with_cue(kMaster)},
         {none, bus_input(0)},
         {},
         {},
         {},
         {{false, true}, {}},
         {}},
        {"a feed-only slot's own input bus",
         {route(kMaster), route(kMaster), route(kMaster), route(0)},
         {},
         {bus_with_cue(kMaster)},
         {none, slot_input(2), bus_input(0)},
         {1},
         {},
         {},
         {},
         {bits({2}), 0, bits({3}), 0, bits({0})}},
    };
    for (const FeedCase& c : cases)
        EXPECT_EQ(run(c), c.want) << c.name;
}

TEST(FeedOnlyMasks, SoloIsActiveWithAnySoloOrACueMix) {
    auto graph = compile_bus_graph({}, {}, {bus_with_cue(kMaster)});
    ASSERT_TRUE(graph);
    std::array<std::uint8_t, 64> solo{};
    std::array<std::uint8_t, 64> mute{};
    std::vector<AudioTrackMixFlags> tracks(3);
    // Built once, as it sees later changes to the arrays. Slot 63 and track 2 are the last entries
    // of their lists, so the search has to run to the end to find them.
    FeedOnlyInputs inputs{mute, solo, std::nullopt, tracks, &*graph};
    EXPECT_FALSE(solo_active(inputs));
    solo[63] = 1;
    EXPECT_TRUE(solo_active(inputs));
    solo[63] = 0;
    tracks[2].soloed = true;
    EXPECT_TRUE(solo_active(inputs));
    tracks[2].soloed = false;
    // The graph was compiled without a cue bus and the solos are off again, so this bit alone
    // makes solo active.
    graph->cue_mask = 1;
    EXPECT_TRUE(solo_active(inputs));
}

TEST(FeedOnlyMasks, WorkingOutTheMasksAllocatesNothing) {
    FeedCase c{"",
               {route(kMaster), route(kMaster), route(0)},
               {route(0)},
               {bus_with_cue(1), bus_with_cue(kMaster)},
               {none, bus_input(1), slot_input(0)},
               {1},
               {},
               std::vector<std::uint16_t>{1, 2},
               {{}},
               {}};
    auto graph = compile_bus_graph(c.slots, c.tracks, c.buses);
    graph->input_sources = c.sources;
    std::array<std::uint8_t, 64> solo{};
    solo[1] = 1;
    std::array<std::uint8_t, 64> mute{};
    FeedOnlyInputs inputs{mute, solo, std::span<const std::uint16_t>(*c.subset), c.track_flags, &*graph};
    base::testing::AllocationCounter counter;
    const FeedOnlyMasks masks = feed_only_masks(inputs);
    EXPECT_EQ(counter.allocations(), 0u);
    // Shows that the counted call had work to do: slot 1 is soloed and takes bus 1, while slot 2,
    // though named in the subset, is dropped by that solo and reaches bus 1 through bus 0.
    EXPECT_EQ(masks.slots_via_buses, bits({2}));
}

}  // namespace
}  // namespace ortle::audio

// A project's routing comes from its file, whatever that says. Any arrangement read from the
// bytes must build into a bus graph or be refused with one of the two sentences; a built graph
// orders every bus before the bus it outputs into, keeps no input that feeds back, and survives
// the private graphs, the feed-only masks, a delay-compensation plan and a chunk of mixing.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz_check.hpp"
#include "ortle/audio/graph/bus_mixer.hpp"
#include "ortle/audio/graph/delay_compensation.hpp"
#include "ortle/audio/graph/feed_only.hpp"
#include "ortle/audio/graph/render_thread.hpp"
#include "ortle/audio/graph/routing_builder.hpp"
#include "ortle/json/record/io.hpp"

using namespace ortle;

namespace {

// Proves that bus_order is a permutation of the bus indices, then uses each bus's position in it
// to test the outputs. It runs on the prepared graph and again on the graphs derived from the
// built one, so those must keep the same rules.
void check_order(const audio::BusGraph& graph) {
    const std::size_t count = graph.buses.size();
    // The limit of 64 also keeps the shift by b in the reach test below 64.
    fuzz::check(graph.bus_order.size() == count && count <= 64);
    // The value count means "not placed yet", since real positions stop at count - 1. An order of
    // {2, 0, 1} fills place with {1, 2, 0}.
    std::vector<std::size_t> place(count, count);
    for (std::size_t i = 0; i < count; ++i) {
        // The range test must come first, as it guards the lookup in place. A repeated index fails
        // because its place is already set, and with the sizes equal no bus can be left out.
        fuzz::check(graph.bus_order[i] < count && place[graph.bus_order[i]] == count);
        place[graph.bus_order[i]] = i;
    }
    for (std::size_t b = 0; b < count; ++b) {
        const auto& bus = graph.buses[b];
        fuzz::check(!(bus.output && bus.hardware_output));
        // The strict comparison also rules out a bus that outputs into itself and any longer ring
        // of outputs.
        if (bus.output) fuzz::check(*bus.output < count && place[b] < place[*bus.output]);
        // A bus counts as reaching itself: bus 3 must have bit 3 (value 8) set in its own mask.
        fuzz::check((graph.bus_reach[b] >> b) & 1u);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto arrangement = json::read_text<project::Arrangement>(text);
    if (!arrangement) return 0;

    std::vector<project::Routing> routes;
    // Kept parallel to routes, one entry per MIDI track, so a track whose source is not a plug-in
    // still adds an empty entry.
    std::vector<std::optional<std::string>> inputs;
    for (const auto& track : arrangement->midi_tracks) {
        routes.push_back(track.routing);
        const auto* plugin = std::get_if<project::Plugin>(&track.source);
        inputs.push_back(plugin != nullptr ? plugin->input_from : std::nullopt);
    }
    auto prepared = audio::prepare_bus_graph(*arrangement, routes);
    if (!prepared) {
        // The refusals are compared word for word, so rewording either sentence in the builder
        // means changing it here too.
        fuzz::check(prepared.error() == "At most 64 buses." || prepared.error() == "A bus feeds itself through its output.");
        return 0;
    }
    check_order(*prepared);
    const auto built = audio::build_bus_graph(*prepared, *arrangement, {}, inputs);
    // Searches the input sources that the build kept; a loop found now means that one survived it.
    fuzz::check(audio::find_input_loops(built.graph, built.graph.input_sources, inputs.size()).loops.empty());
    (void)audio::check_routing(*arrangement, {},
                               arrangement->midi_tracks.empty() ? std::nullopt
                                                                : std::optional<std::string_view>(arrangement->midi_tracks[0].id));

    const std::size_t slots = routes.size();
    // Runs one past the last slot on purpose: two MIDI tracks give s = 0, 1 and 2, and an
    // arrangement without any still gets one round.
    for (std::size_t s = 0; s <= slots; ++s) {
        if (const auto isolated = audio::graph_isolating_track(built.graph, s, slots, arrangement->audio_tracks.size())) {
            check_order(*isolated);
            fuzz::check(isolated->buses.back().muted);
        }
        check_order(audio::graph_with_track_direct(built.graph, s));
    }

    std::array<std::uint8_t, 64> solo{};
    std::array<std::uint8_t, 64> mute{};
    // Solos the even indices and leaves mute all zero, so the masks are worked out from a mix of
    // soloed and unsoloed entries.
    for (std::size_t i = 0; i < 64; i += 2) solo[i] = 1;
    std::vector<audio::AudioTrackMixFlags> flags(arrangement->audio_tracks.size());
    const audio::FeedOnlyMasks masks = audio::feed_only_masks({mute, solo, std::nullopt, flags, &built.graph});

    std::vector<std::uint32_t> slot_latency(slots), track_latency(flags.size()), bus_latency(built.graph.buses.size());
    // Uneven delays give the plan differences to even out: slot 7 gets 2 and, below, bus 4 gets 1.
    // The audio tracks stay at 0.
    for (std::size_t i = 0; i < slots; ++i) slot_latency[i] = static_cast<std::uint32_t>(i % 5);
    for (std::size_t b = 0; b < bus_latency.size(); ++b) bus_latency[b] = static_cast<std::uint32_t>(b % 3);
    auto plan = audio::pdc_plan(slot_latency, track_latency, bus_latency, built.graph);

    auto thread = audio::new_render_thread_state();
    // Declared after the state it refers to, so it is destroyed first.
    audio::RenderThreadScope scope(*thread);
    audio::inst_input_setup(built.graph.input_sources);
    audio::inst_input_begin();
    audio::BusMixer mixer = audio::new_bus_mixer(std::make_shared<audio::HoldTable>(), std::make_shared<audio::BusMeters>());
    audio::bus_mixer_fit(mixer, built.graph.buses.size());
    mixer.automation_on = true;
    mixer.feed_only_buses = masks.buses;
    // Here 64 is the chunk's length in frames, not the bus limit; it must match the 64 passed to
    // the calls below.
    std::vector<float> master_left(64), master_right(64), chunk(64, 0.5f);
    audio::PdcScratch scratch;
    audio::hw_io_begin_chunk(64, {}, 0);
    audio::clear_bus_buffers(mixer, built.graph.buses.size(), 64);
    // Holds pointers to the graph, plan, mixer and scratch, which must outlive it; an empty plan
    // is passed as null.
    audio::RackRouting routing{&built.graph, plan ? &*plan : nullptr, &mixer, master_left, master_right, &scratch,
                               masks.direct_slots | masks.slots_via_buses, 0};
    for (std::size_t s = 0; s < slots; ++s) (void)audio::route_rack_slot(routing, s, chunk, chunk);
    // Comes after the slots are routed, so the buses have their input. The mixed samples are not
    // compared with anything: this stretch only has to run to its end.
    audio::buses_process(mixer, built.graph, master_left, master_right, 64);
    return 0;
}

// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O,
// but for the delay plan built in place when a count is past the planner's room.
#include "ortle/audio/graph/block_render.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "graph/pdc_rebuild.hpp"
#include "ortle/audio/dsp/effect_chain.hpp"
#include "ortle/audio/engine/render_state.hpp"
#include "ortle/audio/graph/audio_tracks.hpp"
#include "ortle/audio/graph/delay_compensation.hpp"
#include "ortle/audio/graph/render_thread.hpp"
#include "ortle/audio/player/source_rack.hpp"
#include "ortle/base/try.hpp"

namespace ortle::audio {

namespace {

// Stands in for missing buses so that the planner can take a reference.
const BusGraph& empty_graph() {
    static const BusGraph graph;
    return graph;
}

// A line of the plan before that has the same length keeps what it holds (swapped in, nothing
// allocated), so that a new plan, made whenever a chain or source changes, does not put its
// length of silence on every track it delays. A line whose length changed takes the newest
// samples the old one held: a longer delay is silent only for the frames it grew by, a shorter
// one drops the frames it shrank by.
void carry_line(DelayLine& next, DelayLine& before) {
    const std::size_t n = before.length();
    const std::size_t m = next.length();
    if (n == m) {
        std::swap(next, before);
        return;
    }
    if (n == 0 || m == 0) return;
    // With position 0 the oldest sample is at index 0 and the newest at m - 1, which is how the
    // loop lays them out.
    next.position = 0;
    for (std::size_t k = 0; k < std::min(n, m); ++k) {
        // The newest sample lies just before position, and adding n keeps the unsigned sum from
        // wrapping. With n = 4, position 1 and m = 2, samples 0 and 3 go to places 1 and 0.
        const std::size_t from = (before.position + n - 1 - k) % n;
        next.left[m - 1 - k] = before.left[from];
        next.right[m - 1 - k] = before.right[from];
    }
}

// Lines are paired by index alone, and those without a partner stay as built.
void carry_delays(std::vector<TrackDelays>& next, std::vector<TrackDelays>& before) {
    for (std::size_t i = 0; i < next.size() && i < before.size(); ++i) {
        carry_line(next[i].main, before[i].main);
        for (std::size_t s = 0; s < next[i].sends.size() && s < before[i].sends.size(); ++s)
            carry_line(next[i].sends[s], before[i].sends[s]);
    }
}

}  // namespace

namespace {

std::uint32_t capped(std::uint32_t latency) { return std::min(latency, kMaxPathLatency); }

// What a plan is made from, read without allocating; false when a count is past the room.
bool read_pdc_inputs(const RenderState& r, const SourceRack& rack, PdcInputs& in) {
    const BusGraph* graph = r.buses.get();
    const std::size_t slots = rack.size();
    const std::size_t tracks = r.audio_tracks ? r.audio_tracks->tracks.size() : 0;
    const std::size_t buses = graph != nullptr ? graph->buses.size() : 0;
    // Checked before anything is written, so a false return leaves the inputs as they were.
    if (slots > in.slots.size() || tracks > in.tracks.size() || buses > in.buses.size()) return false;
    // Entries past the counts are zeroed, because two sets of inputs are compared to decide on a
    // new plan and leftovers could make equal ones differ.
    in.slots.fill(0);
    in.tracks.fill(0);
    in.buses.fill(0);
    for (std::size_t i = 0; i < slots; ++i) in.slots[i] = rack.rack_latency(i);
    for (std::size_t i = 0; i < tracks; ++i) {
        const bool monitors = r.audio_tracks->tracks[i].input_kind != 0;
        const EffectChain* chain = i < r.audio_chains.size() ? r.audio_chains[i].get() : nullptr;
        // A monitored track counts as 0, so its chain latency does not delay the other tracks.
        in.tracks[i] = monitors || chain == nullptr ? 0 : capped(chain_latency(*chain));
    }
    const auto& chains = r.bus_mixer.bus_chains;
    for (std::size_t i = 0; i < buses; ++i) {
        const EffectChain* chain = i < chains.size() ? chains[i].get() : nullptr;
        in.buses[i] = chain == nullptr ? 0 : capped(chain_latency(*chain));
    }
    in.slot_count = slots;
    in.track_count = tracks;
    in.bus_count = buses;
    // The master's latency comes after everything is summed, so it is kept only for the reported
    // total and is not capped like the paths.
    in.master = r.master_chain ? chain_latency(*r.master_chain) : 0;
    in.graph = graph;
    in.audio_tracks = r.audio_tracks.get();
    return true;
}

void publish_total(const RenderState& r, const GraphState& g, std::uint32_t master) {
    if (!r.shared) return;
    const std::uint32_t total = pdc_reported_latency(g.plan ? &*g.plan : nullptr, master);
    // The limit is the largest signed 32-bit number, so the cast cannot turn negative.
    r.shared->total_latency.store(static_cast<std::int32_t>(std::min<std::uint32_t>(total, 0x7FFFFFFF)),
                                  std::memory_order_relaxed);
}

}  // namespace

// Takes over a finished plan first, then asks for a new one if the latencies or the layout have
// moved. Until that one is ready the current plan stays in use.
void follow_pdc_plan(RenderState& r, GraphState& g, SourceRack& rack) {
    PdcPlanner& planner = *g.planner;
    if (std::optional<PdcState>* built = planner.ready()) {
        // The delay contents must move before the swap, while the old plan is still in g.plan.
        if (*built && g.plan) {
            carry_delays((*built)->slots, g.plan->slots);
            carry_delays((*built)->audio_tracks, g.plan->audio_tracks);
            carry_line((*built)->metronome, g.plan->metronome);
        }
        // Swapped, not assigned: the plan replaced goes back to the planner whole.
        std::swap(g.plan, *built);
        // The graph and tracks recorded are those the plan was built from, which may already
        // differ from the ones in use. The strip render compares this graph before using the
        // delays.
        const PdcInputs& from = planner.built_from();
        g.planned_graph = from.graph;
        g.planned_tracks = from.audio_tracks;
        publish_total(r, g, from.master);
        planner.retire();
    }
    // The dirty flag forces a request even when the numbers are equal, and it stays set until a
    // request is accepted.
    if (g.pdc_stale || r.sources_changed || r.master_chain_changed) g.pdc_dirty = true;
    g.pdc_stale = false;
    if (!read_pdc_inputs(r, rack, g.pdc_inputs)) {
        // Counts past the fixed arrays cannot go through the planner, so the plan is built here at
        // once.
        rebuild_pdc_plan(r, g, rack);
        g.pdc_dirty = false;
        return;
    }
    if (!g.pdc_dirty && g.pdc_inputs == g.pdc_requested) return;
    // If the planner does not accept the request, nothing is recorded and the next call tries
    // again.
    if (planner.request(g.pdc_inputs, r.buses)) {
        g.pdc_requested = g.pdc_inputs;
        g.pdc_dirty = false;
    }
}

// True also when the inputs do not fit. It overwrites g.pdc_inputs as working space but leaves the
// requested set and the plan alone.
bool pdc_latencies_moved(const RenderState& r, GraphState& g, const SourceRack& rack) {
    return !read_pdc_inputs(r, rack, g.pdc_inputs) || g.pdc_inputs != g.pdc_requested;
}

// Builds and installs a plan within the call and allocates while doing so. Its vectors have no
// fixed size, so it also works for counts that read_pdc_inputs refuses.
void rebuild_pdc_plan(RenderState& r, GraphState& g, SourceRack& rack) {
    const BusGraph& graph = r.buses ? *r.buses : empty_graph();
    std::vector<std::uint32_t> slots(rack.size());
    for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = rack.rack_latency(i);
    const std::size_t tracks = r.audio_tracks ? r.audio_tracks->tracks.size() : 0;
    std::vector<std::uint32_t> audio;
    for (const std::int32_t v : track_chain_latencies(r, 0, tracks)) audio.push_back(static_cast<std::uint32_t>(v));
    std::vector<std::uint32_t> buses;
    for (const std::int32_t v : bus_chain_latencies(r, 0, graph.buses.size())) buses.push_back(static_cast<std::uint32_t>(v));
    std::optional<PdcState> plan = pdc_plan(slots, audio, buses, graph);
    // As with a planner's result, the old delay contents are carried over before the old plan is
    // replaced.
    if (plan && g.plan) {
        carry_delays(plan->slots, g.plan->slots);
        carry_delays(plan->audio_tracks, g.plan->audio_tracks);
        carry_line(plan->metronome, g.plan->metronome);
    }
    g.plan = std::move(plan);
    g.planned_graph = r.buses.get();
    g.planned_tracks = r.audio_tracks.get();
    g.pdc_stale = false;
    // What it was made from, for an offline render to see a latency move.
    if (!read_pdc_inputs(r, rack, g.pdc_requested)) g.pdc_requested = PdcInputs{};
    const std::uint32_t master = r.master_chain ? chain_latency(*r.master_chain) : 0;
    if (r.shared) {
        // The total is worked out after the new plan is installed, so what is published matches
        // what now plays.
        const std::uint32_t total = pdc_reported_latency(g.plan ? &*g.plan : nullptr, master);
        r.shared->total_latency.store(static_cast<std::int32_t>(std::min<std::uint32_t>(total, 0x7FFFFFFF)),
                                      std::memory_order_relaxed);
    }
}

// Allocates the state together with its meter and render thread state, so it belongs in setup and
// not in a block.
std::unique_ptr<GraphState> new_graph_state(std::uint32_t sample_rate) {
    auto g = std::make_unique<GraphState>();
    g->loudness = new_loudness_meter(sample_rate);
    g->thread = new_render_thread_state();
    return g;
}

// Creates one ring for samples and one for marks, then splits them: the link owns both writing
// ends and the returned CaptureRing both reading ends.
base::Result<CaptureRing> new_capture_ring(std::uint16_t channel) {
    ORTLE_TAKE(samples, SpscRing<float>::make(kCaptureSamples));
    ORTLE_TAKE(marks, SpscRing<CaptureMark>::make(kCaptureMarks));
    auto link = std::make_unique<PlayAlongLink>(
        PlayAlongLink{std::move(samples.producer), std::move(marks.producer), 0, channel});
    return CaptureRing{Owned<PlayAlongLink>(std::move(link)), std::move(samples.consumer), std::move(marks.consumer)};
}

// Covers first up to but not including last. Monitored tracks, tracks without a chain and indices
// past the end give 0, so the result has last - first entries when first is not above last.
std::vector<std::int32_t> track_chain_latencies(const RenderState& state, std::size_t first, std::size_t last) {
    std::vector<std::int32_t> out;
    for (std::size_t i = first; i < last; ++i) {
        const bool monitors = state.audio_tracks && i < state.audio_tracks->tracks.size() &&
                              state.audio_tracks->tracks[i].input_kind != 0;
        const EffectChain* chain = i < state.audio_chains.size() ? state.audio_chains[i].get() : nullptr;
        out.push_back(monitors || chain == nullptr ? 0 : static_cast<std::int32_t>(std::min<std::uint32_t>(
                                                                 chain_latency(*chain), kMaxPathLatency)));
    }
    return out;
}

// Works like track_chain_latencies, but for buses, which have no monitoring case.
std::vector<std::int32_t> bus_chain_latencies(const RenderState& state, std::size_t first, std::size_t last) {
    std::vector<std::int32_t> out;
    for (std::size_t i = first; i < last; ++i) {
        const auto& chains = state.bus_mixer.bus_chains;
        const EffectChain* chain = i < chains.size() ? chains[i].get() : nullptr;
        out.push_back(chain == nullptr ? 0 : static_cast<std::int32_t>(std::min<std::uint32_t>(chain_latency(*chain),
                                                                                              kMaxPathLatency)));
    }
    return out;
}

}  // namespace ortle::audio

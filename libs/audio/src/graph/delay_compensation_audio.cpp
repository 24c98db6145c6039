// Delay compensation on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/graph/delay_compensation.hpp"

#include <algorithm>

#include "graph/block_masks.hpp"
#include "ortle/audio/graph/hw_io.hpp"

namespace ortle::audio {

namespace {

using graph_detail::in_mask;

void add_into(std::span<const float> from, std::span<float> to, std::size_t n) {
    n = std::min({n, from.size(), to.size()});
    for (std::size_t i = 0; i < n; ++i) to[i] += from[i];
}

}  // namespace

std::uint32_t pdc_reported_latency(const PdcState* plan, std::uint32_t master_chain_latency) {
    // Added in 64 bits and capped at the largest signed 32-bit value, so the sum cannot wrap.
    const std::uint64_t total = std::uint64_t{plan != nullptr ? plan->total : 0u} + master_chain_latency;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(total, 0x7FFFFFFF));
}

// Takes one track through its sends and then its main path, each with its own delay line. It has
// to run before buses_process handles the chunk, which reads what is added to the buses here. With
// feed_only set, sound goes only to buses in the feed_only_buses mask.
void pdc_process(TrackDelays* delays, const TrackRoute* route, BusMixer& mixer, StereoChunk pre_fader,
                 StereoChunk post_fader, std::span<float> master_left, std::span<float> master_right,
                 PdcScratch& scratch, bool feed_only, std::uint64_t feed_only_buses) {
    const std::size_t n = std::min({BusMixer::kChunk, post_fader.left.size(), post_fader.right.size()});
    const auto left = std::span(scratch.left).first(n);
    const auto right = std::span(scratch.right).first(n);
    // The delay lines change the scratch buffers in place, so each path loads its chunk afresh. A
    // chunk shorter than n is padded with zeros, or samples of the previous path would remain.
    const auto load = [&](StereoChunk chunk) {
        const std::size_t l = std::min(n, chunk.left.size());
        const std::size_t r = std::min(n, chunk.right.size());
        std::copy_n(chunk.left.begin(), l, left.begin());
        std::fill(left.begin() + static_cast<std::ptrdiff_t>(l), left.end(), 0.0f);
        std::copy_n(chunk.right.begin(), r, right.begin());
        std::fill(right.begin() + static_cast<std::ptrdiff_t>(r), right.end(), 0.0f);
    };

    if (route != nullptr) {
        for (std::size_t k = 0; k < route->sends.size(); ++k) {
            const SendRoute& send = route->sends[k];
            load(send.pre_fader ? pre_fader : post_fader);
            // Runs even when the gain is zero or the bus is withheld, so the line keeps taking in
            // current sound for when the send opens. Lines pair with sends by index; a send
            // without a line goes undelayed.
            if (delays != nullptr && k < delays->sends.size()) delay_line_process(delays->sends[k], left, right);
            const float gain = send_gain(mixer, send);
            if (gain > 0.0f && (!feed_only || in_mask(feed_only_buses, send.bus))) {
                bus_add(mixer, send.bus, gain, left, right);
            }
        }
    }
    load(post_fader);
    if (delays != nullptr) delay_line_process(delays->main, left, right);

    if (route != nullptr && route->hardware_output) {
        if (!feed_only) hw_output_pair_add(*route->hardware_output, 1.0f, left, right);
        return;
    }
    if (route != nullptr && route->output) {
        const std::uint32_t bus = *route->output;
        if (!feed_only || in_mask(feed_only_buses, bus)) bus_add(mixer, bus, 1.0f, left, right);
        return;
    }
    if (!feed_only) {
        add_into(left, master_left, n);
        add_into(right, master_right, n);
    }
}

// Returns true when the slot has been dealt with, which includes withheld slots whose sound is
// dropped, and false when nothing was done with its sound.
bool route_rack_slot(RackRouting& routing, std::size_t slot, std::span<const float> left,
                     std::span<const float> right) {
    const TrackRoute* route = routing.graph != nullptr && slot < routing.graph->slot_routes.size()
                                  ? &routing.graph->slot_routes[slot]
                                  : nullptr;
    TrackDelays* delays =
        routing.plan != nullptr && slot < routing.plan->slots.size() ? &routing.plan->slots[slot] : nullptr;
    const auto route_it = [&](bool feed_only) {
        BusMixer& mixer = *routing.mixer;
        // send_gain looks up holds under this key. It is cleared afterwards so that a later send
        // is not matched to this slot's holds.
        mixer.source_key = {SourceKey::kSlot, static_cast<std::uint32_t>(slot)};
        // The same sound serves as pre-fader and post-fader, so a send's pre_fader flag changes
        // nothing on this path.
        pdc_process(delays, route, mixer, {left, right}, {left, right}, routing.master_left, routing.master_right,
                    *routing.scratch, feed_only, mixer.feed_only_buses);
        mixer.source_key = {};
    };
    // route_it uses both pointers unchecked, so this test has to come before it is called.
    if (routing.mixer == nullptr || routing.scratch == nullptr) return false;
    // Tested before the withheld mask: a slot in both still feeds the feed-only buses.
    if (in_mask(routing.feed_only_slots, slot)) {
        route_it(true);
        return true;
    }
    if (in_mask(routing.withheld_slots, slot)) return true;
    // A slot without a route is still handled when there is a plan, since its main path may need a
    // delay.
    if (route == nullptr && routing.plan == nullptr) return false;
    route_it(false);
    return true;
}

// The pointer must refer to a live RackRouting; the cast cannot check it.
bool route_rack_slot_thunk(void* routing, std::size_t slot, std::span<const float> left,
                           std::span<const float> right) {
    return route_rack_slot(*static_cast<RackRouting*>(routing), slot, left, right);
}

void metronome_through_plan(PdcState& plan, StereoChunk click, std::span<float> master_left,
                            std::span<float> master_right, PdcScratch& scratch) {
    const std::size_t n = std::min({BusMixer::kChunk, click.left.size(), click.right.size()});
    const auto left = std::span(scratch.left).first(n);
    const auto right = std::span(scratch.right).first(n);
    std::copy_n(click.left.begin(), n, left.begin());
    std::copy_n(click.right.begin(), n, right.begin());
    // Holds the click back by the plan's total, the latency of the slowest path, so it lands
    // together with the delayed tracks.
    delay_line_process(plan.metronome, left, right);
    add_into(left, master_left, n);
    add_into(right, master_right, n);
}

}  // namespace ortle::audio

// The feed-only masks on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/graph/feed_only.hpp"

#include <algorithm>

#include "graph/block_masks.hpp"

namespace ortle::audio {
namespace {

using graph_detail::bit;
constexpr bool has(std::uint64_t mask, std::size_t index) { return (mask & bit(index)) != 0; }

// An index past the end reads as unset, so a short mute or solo list means not muted and not
// soloed.
bool byte_set(std::span<const std::uint8_t> bytes, std::size_t index) { return index < bytes.size() && bytes[index] != 0; }

}  // namespace

bool solo_active(const FeedOnlyInputs& inputs) {
    // Slots past 64 have no bit in the masks below, so their solo flags are left out.
    const std::size_t slots = std::min<std::size_t>(inputs.slot_solo.size(), 64);
    if (std::any_of(inputs.slot_solo.begin(), inputs.slot_solo.begin() + static_cast<std::ptrdiff_t>(slots),
                    [](std::uint8_t solo) { return solo != 0; })) {
        return true;
    }
    if (std::any_of(inputs.audio_tracks.begin(), inputs.audio_tracks.end(),
                    [](const AudioTrackMixFlags& track) { return track.soloed; })) {
        return true;
    }
    return inputs.graph != nullptr && inputs.graph->cue_mask != 0;
}

// Finds the sources that the solo silences but that an audible instrument still takes as input,
// straight or through a bus. Slots are split into heard and dropped, then the dropped ones that
// are needed are collected until no more turn up, and last the buses that carry them are marked.
// Without a graph, an input or a solo the masks stay as constructed.
FeedOnlyMasks feed_only_masks(const FeedOnlyInputs& inputs) {
    FeedOnlyMasks masks;
    if (inputs.graph == nullptr || inputs.graph->input_sources.empty() || !solo_active(inputs)) return masks;
    const BusGraph& graph = *inputs.graph;
    const std::uint64_t cue = graph.cue_mask;

    std::uint64_t heard = 0;
    std::uint64_t dropped = 0;
    std::uint64_t reached = 0;
    for (std::size_t i = 0; i < 64; ++i) {
        const bool has_reach = i < graph.slot_reach.size();
        const std::uint64_t reach = has_reach ? graph.slot_reach[i] : 0;
        const bool muted = byte_set(inputs.slot_mute, i);
        // Without a subset each slot plays. A slot outside it can't be heard even when soloed, but
        // may still feed another, so it lands in dropped.
        const bool plays = !inputs.play_subset || std::find(inputs.play_subset->begin(), inputs.play_subset->end(),
                                                            i) != inputs.play_subset->end();
        if (muted) continue;  // neither heard nor dropped
        if (plays && (byte_set(inputs.slot_solo, i) || (has_reach && (reach & cue) != 0))) {
            heard |= bit(i);
            reached |= reach;
        } else {
            dropped |= bit(i);
        }
    }
    // These slots have no mask bit, so the buses they reach count as reached whatever their mute
    // or solo.
    for (std::size_t i = 64; i < graph.slot_reach.size(); ++i) reached |= graph.slot_reach[i];

    std::uint64_t dropped_tracks = 0;
    for (std::size_t j = 0; j < inputs.audio_tracks.size(); ++j) {
        const AudioTrackMixFlags& track = inputs.audio_tracks[j];
        if (track.muted) continue;
        const bool has_reach = j < graph.audio_reach.size();
        const std::uint64_t reach = has_reach ? graph.audio_reach[j] : 0;
        if (track.soloed || (has_reach && (reach & cue) != 0)) {
            reached |= reach;
        } else {
            dropped_tracks |= bit(j);
        }
    }

    // Passes until nothing changes; each pass that goes on adds at least one bit.
    std::uint64_t needed = 0;
    // Fed slots join the active ones after each pass, because they need their own inputs too. If
    // soloed slot 0 listens to dropped slot 1 and slot 1 to dropped slot 2, pass one adds slot 1,
    // pass two slot 2, and pass three changes nothing and ends the loop.
    std::uint64_t active = heard;
    const std::size_t entries = std::min<std::size_t>(graph.input_sources.size(), 64);
    for (;;) {
        const FeedOnlyMasks before = masks;
        const std::uint64_t needed_before = needed;
        for (std::size_t p = 0; p < entries; ++p) {
            if (!has(active, p) || !graph.input_sources[p]) continue;
            const InputSource& source = *graph.input_sources[p];
            switch (source.kind) {
                case InputKind::Slot:
                    if (has(dropped, source.index)) masks.direct_slots |= bit(source.index);
                    break;
                case InputKind::AudioTrack:
                    if (has(dropped_tracks, source.index)) masks.direct_audio_tracks |= bit(source.index);
                    break;
                case InputKind::Bus: {
                    const std::size_t b = source.index;
                    // A bus that a heard source reaches is left out here, and the next line leaves
                    // out one whose reach meets a cue bus.
                    if (b >= 64 || has(reached, b)) break;
                    if (b >= graph.bus_reach.size() || (graph.bus_reach[b] & cue) == 0) needed |= bit(b);
                    break;
                }
            }
        }
        // The two masks made here depend on needed alone, as reach and dropped are fixed by now,
        // so they are extended only when needed has grown.
        if (needed != needed_before) {
            for (std::size_t i = 0; i < std::min<std::size_t>(graph.slot_reach.size(), 64); ++i) {
                if (has(dropped, i) && (graph.slot_reach[i] & needed) != 0) masks.slots_via_buses |= bit(i);
            }
            for (std::size_t j = 0; j < std::min<std::size_t>(graph.audio_reach.size(), 64); ++j) {
                if (has(dropped_tracks, j) && (graph.audio_reach[j] & needed) != 0) masks.audio_tracks_via_buses |= bit(j);
            }
        }
        active = heard | masks.direct_slots | masks.slots_via_buses;
        if (needed == needed_before && masks == before) break;
    }

    std::uint64_t fed = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(graph.slot_reach.size(), 64); ++i) {
        if (has(masks.slots_via_buses, i)) fed |= graph.slot_reach[i];
    }
    for (std::size_t j = 0; j < std::min<std::size_t>(graph.audio_reach.size(), 64); ++j) {
        if (has(masks.audio_tracks_via_buses, j)) fed |= graph.audio_reach[j];
    }
    for (std::size_t k = 0; k < std::min<std::size_t>(graph.bus_reach.size(), 64); ++k) {
        // A bus is marked when its reach meets a bus that is both fed and needed. With fed 0b0110
        // and needed 0b0100, those are the buses whose reach has bit 2.
        if ((graph.bus_reach[k] & fed & needed) != 0) masks.buses |= bit(k);
    }
    return masks;
}

}  // namespace ortle::audio

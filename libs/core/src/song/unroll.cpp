// Laying a track timed in song ticks along a rendered song's play order.

#include <algorithm>
#include <numeric>
#include <unordered_set>

#include "ortle/core/song/rendered.hpp"

namespace ortle::core {

namespace {

// Indices of the items in ascending tick, equal ticks in their given order.
template <class Item, class TickOf>
std::vector<std::uint32_t> indices_by_tick(const std::vector<Item>& items, TickOf tick_of) {
    std::vector<std::uint32_t> order(items.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return tick_of(items[a]) < tick_of(items[b]); });
    return order;
}

}  // namespace

void unroll_song_events(RenderedSong& rendered, RenderedTrack track) {
    RenderedTrack added;
    added.name = std::move(track.name);
    added.drums = track.drums;
    added.channel = track.channel;

    // Within one segment the items are taken in ascending song tick rather than in their
    // given order; items of one segment that end up at the same played tick keep their
    // given order, and the stable sorts below give the same result either way.
    const auto notes_by_start = indices_by_tick(track.notes, [](const PlayedNote& n) { return n.start; });
    const auto events_by_tick = indices_by_tick(track.events, [](const TimedChannelEvent& e) { return e.tick; });

    for (const PlaySegment& segment : rendered.play_order) {
        auto first_note = std::partition_point(notes_by_start.begin(), notes_by_start.end(),
                                               [&](std::uint32_t i) { return track.notes[i].start < segment.from; });
        for (auto it = first_note; it != notes_by_start.end() && track.notes[*it].start < segment.to; ++it) {
            const PlayedNote& note = track.notes[*it];
            if (!(note.start < note.end)) continue;
            PlayedNote played = note;
            played.has_bend = 0;
            played.bend_index = 0;
            played.start = note.start - segment.from + segment.played_start;
            played.end = std::min(note.end, segment.to) - segment.from + segment.played_start;
            added.notes.push_back(played);
        }
        auto first_event = std::partition_point(events_by_tick.begin(), events_by_tick.end(), [&](std::uint32_t i) {
            return track.events[i].tick < segment.from;
        });
        for (auto it = first_event; it != events_by_tick.end() && track.events[*it].tick < segment.to; ++it) {
            const TimedChannelEvent& event = track.events[*it];
            added.events.push_back({event.tick - segment.from + segment.played_start, event.event});
        }
    }

    // The track's opening state stays present even when no segment holds song tick 0: each
    // event at tick 0 whose kind is not yet set at tick 0 is added there.
    std::unordered_set<std::uint8_t> opening_keys;
    for (const TimedChannelEvent& event : added.events) {
        if (event.tick == 0) opening_keys.insert(event.event.kind_key());
    }
    for (const TimedChannelEvent& event : track.events) {
        if (event.tick == 0 && opening_keys.count(event.event.kind_key()) == 0) added.events.push_back(event);
    }

    std::stable_sort(added.notes.begin(), added.notes.end(), [](const PlayedNote& a, const PlayedNote& b) {
        return a.start != b.start ? a.start < b.start : a.key < b.key;
    });
    std::stable_sort(added.events.begin(), added.events.end(),
                     [](const TimedChannelEvent& a, const TimedChannelEvent& b) {
                         if (a.tick != b.tick) return a.tick < b.tick;
                         return a.event.kind_key() < b.event.kind_key();
                     });
    rendered.tracks.push_back(std::move(added));
}

}  // namespace ortle::core

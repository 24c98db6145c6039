// Laying a track timed in song ticks along a rendered song's play order.

#include <algorithm>
#include <numeric>
#include <utility>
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

bool unroll_song_events(RenderedSong& rendered, RenderedTrack track) {
    RenderedTrack added;
    added.name = std::move(track.name);
    added.drums = track.drums;
    added.channel = track.channel;

    // Within one segment the items are taken in ascending song tick rather than in their
    // given order; items of one segment that end up at the same played tick keep their
    // given order, and the stable sorts below give the same result either way.
    const auto notes_by_start = indices_by_tick(track.notes, [](const PlayedNote& n) { return n.start; });
    const auto events_by_tick = indices_by_tick(track.events, [](const TimedChannelEvent& e) { return e.tick; });

    // Each segment's items are a run of the sorted indices, found by bisection: counted before
    // anything is laid, so that the segments taken are known (and the lists made once).
    const auto run = [&](const auto& by_tick, auto tick_of, const PlaySegment& segment) {
        const auto before = [&](std::uint64_t tick) {
            return [&, tick](std::uint32_t i) { return tick_of(i) < tick; };
        };
        const auto first = std::partition_point(by_tick.begin(), by_tick.end(), before(segment.from));
        return std::pair{first, std::partition_point(first, by_tick.end(), before(segment.to))};
    };
    const auto note_start = [&](std::uint32_t i) { return track.notes[i].start; };
    const auto event_tick = [&](std::uint32_t i) { return track.events[i].tick; };
    std::uint64_t held = 0;
    for (const RenderedTrack& laid : rendered.tracks) held += laid.notes.size() + laid.events.size();
    const std::uint64_t room = held < kMaxRenderedItems ? kMaxRenderedItems - held : 0;
    std::size_t taken = 0;
    std::uint64_t notes = 0;
    std::uint64_t events = 0;
    for (const PlaySegment& segment : rendered.play_order) {
        const auto [first_note, last_note] = run(notes_by_start, note_start, segment);
        const auto [first_event, last_event] = run(events_by_tick, event_tick, segment);
        const auto more_notes = static_cast<std::uint64_t>(last_note - first_note);
        const auto more_events = static_cast<std::uint64_t>(last_event - first_event);
        if (notes + events + more_notes + more_events > room) break;
        notes += more_notes;
        events += more_events;
        ++taken;
    }
    added.notes.reserve(notes);
    added.events.reserve(events);

    for (std::size_t s = 0; s < taken; ++s) {
        const PlaySegment& segment = rendered.play_order[s];
        const auto [first_note, last_note] = run(notes_by_start, note_start, segment);
        for (auto it = first_note; it != last_note; ++it) {
            const PlayedNote& note = track.notes[*it];
            if (!(note.start < note.end)) continue;
            PlayedNote played = note;
            played.has_bend = 0;
            played.bend_index = 0;
            played.start = note.start - segment.from + segment.played_start;
            played.end = std::min(note.end, segment.to) - segment.from + segment.played_start;
            added.notes.push_back(played);
        }
        const auto [first_event, last_event] = run(events_by_tick, event_tick, segment);
        for (auto it = first_event; it != last_event; ++it) {
            const TimedChannelEvent& event = track.events[*it];
            added.events.push_back({event.tick - segment.from + segment.played_start, event.event});
        }
    }

    // The track's opening state stays present even when no segment holds song tick 0: each
    // event at tick 0 whose kind the segments did not set at tick 0 is added there. The kinds
    // are those the segments laid, taken before any is added, so two opening events of one kind
    // both come in their order, as a segment holding song tick 0 lays them, and the later one
    // stays in force as it does in the track.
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
    return taken == rendered.play_order.size();
}

}  // namespace ortle::core

// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#include "ortle/audio/player/transport.hpp"

#include <algorithm>
#include <cmath>

#include "ortle/audio/engine/shared_records.hpp"
#include "ortle/core/song/play_order.hpp"

namespace ortle::audio {

// No list and an empty list differ: the first leaves `present` unset, the second sets it with no
// slots. Tracks 0 and 3 give slots 9.
PlaySubset PlaySubset::of(const std::optional<std::vector<std::uint16_t>>& tracks) {
    PlaySubset subset;
    if (!tracks) return subset;
    subset.present = true;
    for (std::uint16_t track : *tracks) {
        // Tracks from 64 up have no bit, and shifting by that much would be undefined.
        if (track < 64) subset.slots |= std::uint64_t{1} << track;
    }
    return subset;
}

// A start_tick of NaN means no lower bound; otherwise position 100 with start_tick 480 gives 480.
double effective_position(const Transport& transport) {
    if (std::isnan(transport.start_tick)) return transport.position;
    return std::max(transport.position, transport.start_tick);
}

namespace {

// The tick on the main Timeline that `tick` of the active one plays.
std::optional<double> main_tick_at(const Transport& transport, double tick) {
    // The comparison is false for a NaN start_tick, so an unset start excludes no tick.
    if (!transport.timeline || tick < transport.start_tick) return std::nullopt;
    const TimelinePair& pair = *transport.timeline;
    if (!transport.written_order) return tick;
    // The two orders meet at the song position: the written order leads to it, the main order
    // leads back to a played tick.
    const double song_tick = core::played_to_song_position(play_order(pair.written), tick).tick;
    return core::first_played_time(play_order(pair.main), song_tick);
}

}  // namespace

std::optional<double> main_seconds_at(const Transport& transport, double tick) {
    const std::optional<double> played = main_tick_at(transport, tick);
    if (!played) return std::nullopt;
    // The dereference relies on main_tick_at giving no value when there is no timeline.
    return ticks_to_seconds(transport.timeline->main, *played);
}

std::optional<double> main_beats_at(const Transport& transport, double tick) {
    const std::optional<double> played = main_tick_at(transport, tick);
    if (!played) return std::nullopt;
    return *played / ticks_per_beat(transport.timeline->main);
}

// The first source present wins: link rate, tempo override, fixed rate, then speed. An override
// without a timeline is passed over.
double playback_rate(const Transport& transport) {
    if (transport.link_rate) return *transport.link_rate;
    if (transport.timeline && transport.tempo_override) {
        const double tempo = tempo_at(*active_timeline(transport), effective_position(transport));
        // Only this rate is clamped: 60 over a tempo of 120 gives 0.5, 300 over 60 stops at 4. The
        // floor of 1 avoids dividing by zero.
        return std::clamp(*transport.tempo_override / std::max(tempo, 1.0), 0.25, 4.0);
    }
    if (transport.fixed_rate) return *transport.fixed_rate;
    return transport.speed;
}

double play_position(const PlayerStatus& status) { return status.position.load(std::memory_order_relaxed); }

}  // namespace ortle::audio

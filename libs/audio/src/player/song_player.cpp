// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#include "ortle/audio/player/song_player.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace ortle::audio {

namespace {

// Lane values reserved with the player; a song with more lanes grows the list when installed.
constexpr std::size_t kReservedLaneValues = 4096;

}  // namespace

SongPlayer new_song_player(double sample_rate) {
    SongPlayer player;
    player.transport.sample_rate = sample_rate;
    player.lane_first.reserve(kPlayerSlots + 1);
    player.lane_values.reserve(kReservedLaneValues);
    return player;
}

std::shared_ptr<const TimelinePair> install_timeline(SongPlayer& player, std::shared_ptr<const TimelinePair> pair) {
    std::shared_ptr<const TimelinePair> previous = std::exchange(player.transport.timeline, std::move(pair));
    std::size_t lanes = 0;
    std::size_t tracks = 0;
    if (player.transport.timeline) {
        // Both Timelines of a pair have the same lanes, in the same order.
        const std::vector<std::vector<TrackLane>>& track_lanes = player.transport.timeline->main.track_lanes;
        tracks = track_lanes.size();
        for (const std::vector<TrackLane>& list : track_lanes) lanes += list.size();
    }
    // Sized up front (tracks + 1 offsets), so later switches between the two Timelines never grow them.
    player.lane_first.resize(tracks + 1);
    player.lane_values.assign(lanes, std::numeric_limits<float>::quiet_NaN());
    std::uint32_t first = 0;
    for (std::size_t t = 0; t < tracks; ++t) {
        player.lane_first[t] = first;
        first += static_cast<std::uint32_t>(player.transport.timeline->main.track_lanes[t].size());
    }
    player.lane_first[tracks] = first;
    return previous;
}

bool TouchList::contains(std::uint16_t slot, std::uint64_t effect, ParamIndex param_index) const {
    return std::any_of(begin(), end(), [&](const TouchEntry& e) {
        return e.slot == slot && e.effect == effect && e.param_index == param_index;
    });
}

bool TouchList::add(std::uint16_t slot, std::uint64_t effect, ParamIndex param_index) {
    if (count == entries.size()) return false;
    entries[count++] = TouchEntry{slot, effect, param_index};
    return true;
}

bool TouchList::remove(std::uint16_t slot, std::uint64_t effect, ParamIndex param_index) {
    for (std::size_t i = 0; i < count; ++i) {
        const TouchEntry& entry = entries[i];
        if (entry.slot != slot || entry.effect != effect || entry.param_index != param_index) continue;
        // The last entry takes the freed place.
        entries[i] = entries[count - 1];
        --count;
        return true;
    }
    return false;
}

void begin_player_block(SongPlayer& player, ClockInstant callback_instant) {
    player.block_instant = callback_instant;
    player.block_frames_done = 0;
}

std::span<float> track_lane_values(SongPlayer& player, std::size_t track) {
    if (track + 1 >= player.lane_first.size()) return {};
    const std::uint32_t first = player.lane_first[track];
    const std::uint32_t end = player.lane_first[track + 1];
    return std::span<float>(player.lane_values).subspan(first, end - first);
}

}  // namespace ortle::audio

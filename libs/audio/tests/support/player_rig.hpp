#pragma once
// A song player set up as the render state sets it up, for tests: a shared status record, a
// recording rack, counting hooks and a TimelinePair of the song installed.
//
//   PlayerRig rig(song);
//   start_playback(rig.player, 0, {}, rig.rack);
//   play_frames(rig.player, rig.rack, 48000);

#include <memory>
#include <vector>

#include "ortle/audio/engine/shared_records.hpp"
#include "ortle/audio/player/song_player.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "recording_rack.hpp"

namespace ortle::core {
struct Song;
}

namespace ortle::audio::testing {

struct PlayerRig {
    explicit PlayerRig(const core::Song& song, const std::vector<TrackAutomation>& automation = {},
                       double sample_rate = 48000);
    PlayerRig(const PlayerRig&) = delete;
    PlayerRig& operator=(const PlayerRig&) = delete;

    const TimelinePair& pair() const { return *player.transport.timeline; }

    std::shared_ptr<PlayerStatus> status = std::make_shared<PlayerStatus>();
    SongPlayer player;
    RecordingRack rack;
    CountingHooks hooks;
};

}  // namespace ortle::audio::testing

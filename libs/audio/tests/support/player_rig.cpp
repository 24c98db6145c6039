/*
 * Builds the player, installs a timeline made from the song and automation, then lends it the
 * rig's own status and hooks.
 */
#include "player_rig.hpp"

namespace ortle::audio::testing {

PlayerRig::PlayerRig(const core::Song& song, const std::vector<TrackAutomation>& automation, double sample_rate)
    : player(new_song_player(sample_rate)) {
    (void)install_timeline(player, std::make_shared<const TimelinePair>(new_timeline(1, song, automation, {})));
    player.status = status.get();
    player.hooks = &hooks;
}

}  // namespace ortle::audio::testing

#pragma once
// The channel messages with which the engine sets up a tablature track's channels on its source:
// the channel volume that joins the song's track level, the practice mixer and the track group's
// level offset; the pitch-bend range and volume sent after a source is installed, followed by the
// song's channel settings in force; the practice mixer's volume and pan. Channels go in the
// part's order (the default channel first). Audio thread: no allocation.

#include <cstdint>
#include <optional>
#include <span>

#include "ortle/audio/player/rack_ops.hpp"
#include "ortle/audio/player/song_player.hpp"

namespace ortle::audio {

// The controller 7 value of a part under the player's practice mixer: the mixer's volume override
// against the song's base level of the part when one is set, else 100; then the part's level
// offset. Parts of 64 and more have neither (100).
std::uint8_t track_channel_volume(const SongPlayer& player, std::size_t part);

// The channels of a part of the active timeline (empty without a pair or past its parts).
std::span<const std::uint8_t> track_channels(const SongPlayer& player, std::size_t part);

// On every channel in order: a pitch-bend range of 24 semitones (control changes 101 = 0, 100 = 0,
// 6 = 24, 38 = 0), the null parameter (101 = 127, 100 = 127), then the volume (control change 7).
void send_channel_reset(RackOps& rack, std::uint16_t slot, std::span<const std::uint8_t> channels,
                        std::uint8_t volume);

// On every channel in order: the volume (control change 7), then the pan (control change 10) when
// one is given.
void send_channel_mix(RackOps& rack, std::uint16_t slot, std::span<const std::uint8_t> channels,
                      std::uint8_t volume, std::optional<std::uint8_t> pan);

// After a slot's source changed: with a pair installed and the slot one of its parts, the channel
// reset with the track's channel volume, then the track's channel settings in force at the play
// position (a pan carrying the practice mixer's pan when it sets one). Nothing otherwise.
void reset_track_channels(const SongPlayer& player, RackOps& rack, std::uint16_t slot);

// The pan the song sets for the part at the play position (its latest pan setting), or none.
std::optional<std::uint8_t> song_pan_at_position(const SongPlayer& player, std::uint16_t part);

}  // namespace ortle::audio

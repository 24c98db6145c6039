#pragma once
// The channel messages with which the engine sets up a tablature track's channels on its source:
// the channel volume that joins the song's track level, the practice mixer and the track group's
// level offset; the pitch-bend range and volume sent after a source is installed; the practice
// mixer's volume and pan. The caller passes the track's channels in their order (the default
// channel first). Audio thread: no allocation.

#include <cstdint>
#include <optional>
#include <span>

#include "ortle/audio/engine/render_state.hpp"
#include "ortle/audio/player/source_rack.hpp"

namespace ortle::audio {

// 100; with the mixer's volume override round(100 × volume ÷ base) (the volume itself for base
// 0); then, for a level offset L dB other than 0, round(v × 10^(L / 40)); each step within 0..127.
// An offset that is not a number counts as 0.
std::uint8_t channel_volume(std::uint8_t base_level, const PracticeMix& mix, float level_offset_db);

// On every channel in order: a pitch-bend range of 24 semitones (control changes 101 = 0, 100 = 0,
// 6 = 24, 38 = 0), the null parameter (101 = 127, 100 = 127), then the volume (control change 7).
void send_channel_reset(SourceRack& rack, std::uint16_t slot, std::span<const std::uint8_t> channels,
                        std::uint8_t volume);

// On every channel in order: the volume (control change 7), then the pan (control change 10) when
// one is given.
void send_channel_mix(SourceRack& rack, std::uint16_t slot, std::span<const std::uint8_t> channels,
                      std::uint8_t volume, std::optional<std::uint8_t> pan);

}  // namespace ortle::audio

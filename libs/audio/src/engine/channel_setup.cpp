// Rendering thread: no lock, no allocation.
#include "ortle/audio/engine/channel_setup.hpp"

#include "ortle/audio/player/rack_ops.hpp"

namespace ortle::audio {
namespace {

constexpr std::uint8_t kControlChange = 0xB0;

}  // namespace

std::uint8_t channel_volume(std::uint8_t base_level, const PracticeMix& mix, float level_offset_db) {
    // The player's rule, with the practice mixer's volume as the track's level when it sets one.
    return mix.volume_set ? channel_volume(static_cast<double>(mix.volume), base_level, level_offset_db)
                          : default_channel_volume(level_offset_db);
}

void send_channel_reset(SourceRack& rack, std::uint16_t slot, std::span<const std::uint8_t> channels,
                        std::uint8_t volume) {
    static constexpr std::uint8_t kSetup[][2] = {{101, 0}, {100, 0}, {6, 24}, {38, 0}, {101, 127}, {100, 127}};
    for (const std::uint8_t channel : channels) {
        for (const auto& [control, value] : kSetup) rack.rack_midi(slot, channel, kControlChange, control, value);
        rack.rack_midi(slot, channel, kControlChange, 7, volume);
    }
}

void send_channel_mix(SourceRack& rack, std::uint16_t slot, std::span<const std::uint8_t> channels,
                      std::uint8_t volume, std::optional<std::uint8_t> pan) {
    for (const std::uint8_t channel : channels) {
        rack.rack_midi(slot, channel, kControlChange, 7, volume);
        if (pan) rack.rack_midi(slot, channel, kControlChange, 10, *pan);
    }
}

}  // namespace ortle::audio

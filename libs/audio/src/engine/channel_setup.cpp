// Rendering thread: no lock, no allocation.
#include "ortle/audio/engine/channel_setup.hpp"

#include <algorithm>
#include <cmath>

namespace ortle::audio {
namespace {

constexpr std::uint8_t kControlChange = 0xB0;

std::uint8_t midi_value(double v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 127.0)); }

}  // namespace

std::uint8_t channel_volume(std::uint8_t base_level, const PracticeMix& mix, float level_offset_db) {
    std::uint8_t v = 100;
    if (mix.volume_set) {
        v = base_level == 0 ? std::min<std::uint8_t>(mix.volume, 127)
                            : midi_value(100.0 * mix.volume / static_cast<double>(base_level));
    }
    if (level_offset_db != 0.0f && !std::isnan(level_offset_db)) {
        v = midi_value(v * std::pow(10.0, static_cast<double>(level_offset_db) / 40.0));
    }
    return v;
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

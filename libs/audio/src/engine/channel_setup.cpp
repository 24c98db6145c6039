// Rendering thread (an audio thread): no lock, no allocation.
#include "ortle/audio/engine/channel_setup.hpp"

#include <algorithm>

#include "ortle/audio/timeline/timeline.hpp"

namespace ortle::audio {
namespace {

constexpr std::uint8_t kControlChange = 0xB0;
// The settings in force at a place are those of the events up to and including it.
constexpr double kChaseAfter = 1e-9;

}  // namespace

// Without a volume override the result depends on the level offset alone; with one, the override
// is combined with the track's base level and the offset. A part beyond the player's slots has no
// mixer entry and gets the default at offset 0.
std::uint8_t track_channel_volume(const SongPlayer& player, std::size_t part) {
    if (part >= kPlayerSlots) return default_channel_volume(0.0f);
    const float offset = player.mixer.level_offset_db[part];
    const std::optional<std::uint8_t>& volume = player.mixer.volume_override[part];
    if (!volume) return default_channel_volume(offset);
    const TimelinePair* pair = player.transport.timeline.get();
    // The base level falls back to 100 without a timeline pair, or when the pair lists no level
    // for this part.
    const std::uint8_t base =
        pair != nullptr && part < pair->track_base_levels.size() ? pair->track_base_levels[part] : 100;
    return channel_volume(static_cast<double>(*volume), base, offset);
}

// The span points into the active timeline, so it must not be kept after that timeline is replaced
// or freed. It is empty without a timeline or for a part the timeline does not have.
std::span<const std::uint8_t> track_channels(const SongPlayer& player, std::size_t part) {
    const Timeline* timeline = active_timeline(player.transport);
    if (timeline == nullptr || part >= timeline->part_channels.size()) return {};
    const PartChannels& channels = timeline->part_channels[part];
    return std::span<const std::uint8_t>(channels.channels).first(channels.count);
}

void send_channel_reset(RackOps& rack, std::uint16_t slot, std::span<const std::uint8_t> channels,
                        std::uint8_t volume) {
    // Sent in table order, which matters: in MIDI, controllers 101 and 100 select the parameter
    // that 6 and 38 then set, and the closing pair deselects it so that a later data entry does
    // not change it.
    static constexpr std::uint8_t kSetup[][2] = {{101, 0}, {100, 0}, {6, 24}, {38, 0}, {101, 127}, {100, 127}};
    for (const std::uint8_t channel : channels) {
        for (const auto& [control, value] : kSetup) rack.rack_setup_midi(slot, channel, kControlChange, control, value);
        rack.rack_setup_midi(slot, channel, kControlChange, 7, volume);
    }
}

void send_channel_mix(RackOps& rack, std::uint16_t slot, std::span<const std::uint8_t> channels,
                      std::uint8_t volume, std::optional<std::uint8_t> pan) {
    for (const std::uint8_t channel : channels) {
        rack.rack_setup_midi(slot, channel, kControlChange, 7, volume);
        // Without a pan nothing is sent, and the channel keeps the one it has.
        if (pan) rack.rack_setup_midi(slot, channel, kControlChange, 10, *pan);
    }
}

// Sends the basic setup first and then replays the song's settings in force at the current
// position, so a volume or other setting from the song overrides the one just reset. The opposite
// order would wipe out the song's settings.
void reset_track_channels(const SongPlayer& player, RackOps& rack, std::uint16_t slot) {
    const Timeline* timeline = active_timeline(player.transport);
    if (timeline == nullptr || slot >= part_count(*timeline)) return;
    send_channel_reset(rack, slot, track_channels(player, slot), track_channel_volume(player, slot));
    const bool pan_set = slot < kPlayerSlots && player.mixer.pan_override[slot].has_value();
    const std::uint8_t pan_override = pan_set ? *player.mixer.pan_override[slot] : 0;
    visit_controller_state(*timeline, player.transport.position + kChaseAfter, [&](const ControllerState& state) {
        if (state.part != slot) return;
        // The override replaces only the value inside the song's own pan settings; all other
        // settings pass unchanged.
        const std::uint8_t data1 = state.kind == kEventPan && pan_set ? pan_override : state.data1;
        send_timeline_setting(rack, slot, state.channel, state.kind, data1, state.data2, state.data3);
    });
}

std::optional<std::uint8_t> song_pan_at_position(const SongPlayer& player, std::uint16_t part) {
    const Timeline* timeline = active_timeline(player.transport);
    if (timeline == nullptr) return std::nullopt;
    const std::span<const std::uint8_t> channels = track_channels(player, part);
    std::optional<std::uint8_t> pan;
    bool on_default = false;
    visit_controller_state(*timeline, player.transport.position + kChaseAfter, [&](const ControllerState& state) {
        if (state.part != part || state.kind != kEventPan) return;
        // The default channel's pan is the track's; another channel's counts only without it.
        const bool is_default = !channels.empty() && state.channel == channels.front();
        // Once the default channel has supplied a pan, other channels are ignored; until then the
        // last one visited counts. With default channel 2, visits of channel 5 at 30, channel 2 at
        // 80 and channel 9 at 10 give 80; without channel 2 they give 10.
        if (on_default && !is_default) return;
        pan = std::min<std::uint8_t>(state.data1, 127);
        on_default = is_default;
    });
    return pan;
}

}  // namespace ortle::audio

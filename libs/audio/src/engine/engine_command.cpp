/*
 * Turns a command's tag into a name by array position, and a track reference into one session-wide
 * number in which audio tracks follow the first 64. The lookup by command goes through the lookup
 * by tag.
 */
#include "ortle/audio/engine/engine_command.hpp"

#include <array>

namespace ortle::audio {

namespace {

constexpr std::array<std::string_view, kEngineCommandTags> kNames = {
    "SetTimeline",    "Play",           "Stop",           "SetTransport",   "SetTrackMix",
    "PreviewNote",    "SetSource",      "SetTrackChain",  "SetEffectParam", "TouchEffectParam",
    "SetEffectBypass", "SetAudioTracks", "SetAudioChain",  "Unused",         "Unused",
    "Unused",         "SetAudioRigs",   "SetAudioRigSections", "SetBuses", "SetBusChain",
    "SetTrackLevels", "SetMasterChain", "Unused",         "StartLatencyPing", "Unused",
    "SetMidiClock",   "SetMidiInput",   "SetLiveMidiEffects", "SetPlayAlong", "SetLink",
    "SessionCommand",
};

}  // namespace

// Audio index 3 gives 67 and 127 gives 191; index 63 of the other kind stays 63. An index past its
// kind's range gives nullopt.
std::optional<std::uint16_t> cmd::TrackRef::session_track() const {
    const std::uint16_t i = index();
    if (is_audio()) {
        if (i >= 128) return std::nullopt;
        return static_cast<std::uint16_t>(i + 64);
    }
    if (i >= 64) return std::nullopt;
    return i;
}

std::string_view engine_command_name(std::uint8_t tag) { return tag < kNames.size() ? kNames[tag] : ""; }

std::string_view engine_command_name(const EngineCommand& command) { return engine_command_name(command.tag()); }

}  // namespace ortle::audio

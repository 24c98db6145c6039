#pragma once
// Records and choice words that command arguments are read into and that no subsystem of their
// own holds: how a kept training take may be shared, what an audio clip is transcribed into,
// the snapshot a shared session is joined from, the audio device choice, the play-along judge's
// timing windows, and the rig put on a section. Each reads from its object form by key (other
// keys ignored) or from its array form by position.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "ortle/json/record/record.hpp"

namespace ortle::desktop {

// training_keep_take's `sharing`; also written in a kept take's provenance.
enum class Sharing : std::uint8_t { Private, Shared };

inline auto describe_json(json::Tag<Sharing>) {
    return json::names<Sharing>("Sharing", {{Sharing::Private, "private"}, {Sharing::Shared, "shared"}});
}

// audio_to_midi_track's `kind`: what the transcription of an audio clip produces.
enum class ToMidi : std::uint8_t { Melody, Drums };

inline auto describe_json(json::Tag<ToMidi>) {
    return json::names<ToMidi>("ToMidi", {{ToMidi::Melody, "melody"}, {ToMidi::Drums, "drums"}});
}

// collab_join's `snapshot`: the shared song as the collaboration layer stores it, and the
// project as any JSON value, kept unchanged (null included). Both keys are required.
struct SnapshotData {
    std::string song;
    json::Value project;
    friend bool operator==(const SnapshotData&, const SnapshotData&) = default;
};

inline auto describe_json(json::Tag<SnapshotData>) {
    return json::record<SnapshotData>("SnapshotData", json::field("song", &SnapshotData::song),
                                      json::field("project", &SnapshotData::project));
}

// set_audio_setup's `setup`, also the `setup` member of audio-settings.json: the driver word
// ("wasapi", "asio", "jack"; absent: empty, null refused), the device, the sample rate and the
// buffer size (each none when absent or null).
struct AudioSetupJson {
    std::string driver;
    std::optional<std::string> device;
    std::optional<std::uint32_t> sample_rate;
    std::optional<std::uint32_t> buffer_frames;
    friend bool operator==(const AudioSetupJson&, const AudioSetupJson&) = default;
};

inline auto describe_json(json::Tag<AudioSetupJson>) {
    return json::record<AudioSetupJson>("AudioSetupJson", json::field("driver", &AudioSetupJson::driver),
                                        json::field("device", &AudioSetupJson::device),
                                        json::field("sampleRate", &AudioSetupJson::sample_rate),
                                        json::field("bufferFrames", &AudioSetupJson::buffer_frames))
        .all_defaulted();
}

// play_along_start's `windows`: the play-along judge's timing windows in seconds, and whether a
// key matches in any octave. Absent fields (or an array that ends early) take 0.05, 0.1, 0.15
// and false.
struct Windows {
    double perfect = 0.05;
    double good = 0.1;
    double ok = 0.15;
    bool any_octave = false;
    friend bool operator==(const Windows&, const Windows&) = default;
};

inline auto describe_json(json::Tag<Windows>) {
    return json::record<Windows>("Windows", json::field("perfect", &Windows::perfect),
                                 json::field("good", &Windows::good), json::field("ok", &Windows::ok),
                                 json::field("anyOctave", &Windows::any_octave))
        .all_defaulted();
}

// set_section_rig's `rig`, tagged by "type": the audio track's current chain (with an optional
// name), or the factory rig of that name.
struct CurrentRig {
    std::optional<std::string> name;
    friend bool operator==(const CurrentRig&, const CurrentRig&) = default;
};
struct PresetRig {
    std::string name;
    friend bool operator==(const PresetRig&, const PresetRig&) = default;
};
using RigIn = std::variant<CurrentRig, PresetRig>;

inline auto describe_json(json::Tag<CurrentRig>) {
    return json::record<CurrentRig>("Current", json::field("name", &CurrentRig::name));
}
inline auto describe_json(json::Tag<PresetRig>) {
    return json::record<PresetRig>("Preset", json::field("name", &PresetRig::name));
}
inline auto describe_json(json::Tag<RigIn>) {
    return json::internally_tagged<RigIn>("RigIn", "type", json::fields<CurrentRig>("current"),
                                          json::fields<PresetRig>("preset"));
}

}  // namespace ortle::desktop

#pragma once
// Records and choice words that command arguments are read into and that no subsystem of their
// own holds: what an audio clip is transcribed into, the snapshot a shared session is joined
// from, the audio device choice, the play-along judge's timing windows, the rig put on a
// section, a detected chord handed back to be placed, and a Hub song search. Each reads from its object form by key (other
// keys ignored) or from its array form by position.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "ortle/collab/messages.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/project/training/provenance.hpp"

namespace ortle::desktop {

// training_keep_take's `sharing`: the sharing of a kept take's provenance.
using project::Sharing;

// audio_to_midi_track's `kind`: what the transcription of an audio clip produces.
enum class ToMidi : std::uint8_t { Melody, Drums };

inline auto describe_json(json::Tag<ToMidi>) {
    return json::names<ToMidi>("ToMidi", {{ToMidi::Melody, "melody"}, {ToMidi::Drums, "drums"}});
}

// collab_join's `snapshot`: the shared song as the collaboration layer stores it, and the
// project as any JSON value, kept unchanged (null included). Both keys are required.
using collab::SnapshotData;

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

// put_chords_on_track's `chords`, each one chord found by chord detection as the front end
// hands it back: where it starts (a song space and seconds), its name and how well it fits.
// Every field required.
struct DetectedChord {
    double space = 0;
    double seconds = 0;
    std::string name;
    float fit = 0;
    friend bool operator==(const DetectedChord&, const DetectedChord&) = default;
};

inline auto describe_json(json::Tag<DetectedChord>) {
    return json::record<DetectedChord>("DetectedChord", json::field("space", &DetectedChord::space),
                                       json::field("seconds", &DetectedChord::seconds),
                                       json::field("name", &DetectedChord::name),
                                       json::field("fit", &DetectedChord::fit));
}

// hub_songs' `query`: the filters, order and paging of a Hub song search. Every field may be
// absent or null (not given), in the object form and off the end of the array form; what the
// values mean, and which are sensible, is the Hub's business.
struct SongQuery {
    std::optional<std::string> q;
    std::optional<std::string> instrument;
    std::optional<std::string> tuning;
    std::optional<std::uint32_t> difficulty;
    std::optional<std::string> artist_id;
    std::optional<std::string> sort;
    std::optional<std::uint32_t> offset;
    std::optional<std::uint32_t> limit;
    friend bool operator==(const SongQuery&, const SongQuery&) = default;
};

inline auto describe_json(json::Tag<SongQuery>) {
    return json::record<SongQuery>("SongQuery", json::field("q", &SongQuery::q),
                                   json::field("instrument", &SongQuery::instrument),
                                   json::field("tuning", &SongQuery::tuning),
                                   json::field("difficulty", &SongQuery::difficulty),
                                   json::field("artistId", &SongQuery::artist_id),
                                   json::field("sort", &SongQuery::sort), json::field("offset", &SongQuery::offset),
                                   json::field("limit", &SongQuery::limit))
        .all_defaulted();
}

}  // namespace ortle::desktop

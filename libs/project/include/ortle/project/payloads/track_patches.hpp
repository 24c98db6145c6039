#pragma once
// The payloads with which the front end changes an audio track, an audio clip, a bus, one cell
// of the routing grid, a track's mix, a tab track's set-up, a MIDI clip and the practice mixer.
// They are only read (json::read_value, borrowing the command's argument), never written.
//
// Optional members (std::optional): an absent key and null both mean "not given"; a member
// that is not given leaves its property unchanged. Three-state members (json::Patch): absent
// is not given, null removes the property, a value sets it. In the array form every member has
// its element (null for "not given"), except that three-state members and the pan of MixArgs
// may be left off the end.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ortle/json/record/record.hpp"
#include "ortle/project/audio/take.hpp"
#include "ortle/project/effects/effect_spec.hpp"
#include "ortle/project/mixing/buses.hpp"
#include "ortle/project/sources/sound_source.hpp"
#include "ortle/json/record/compiled.hpp"

namespace ortle::project {

// update_audio_track's change to one audio track.
struct AudioTrackPatch {
    std::optional<std::string> name;          // trimmed; an empty result keeps the old name
    std::optional<std::string> color;         // "" removes the colour
    json::Patch<std::string> linked_track;    // null: the track guides no tab track
    std::optional<Guide> guide;
    json::Patch<AudioInput> input;            // null: the track gets no input
    std::optional<Monitor> monitor;
    std::optional<AudioMix> mix;              // replaces the whole mix
    std::optional<EffectChain> effects;       // replaces the whole chain

    bool operator==(const AudioTrackPatch&) const = default;
};

inline auto describe_json(json::Tag<AudioTrackPatch>) {
    return json::record<AudioTrackPatch>(
        "AudioTrackPatch", json::field("name", &AudioTrackPatch::name), json::field("color", &AudioTrackPatch::color),
        json::field("linkedTrack", &AudioTrackPatch::linked_track), json::field("guide", &AudioTrackPatch::guide),
        json::field("input", &AudioTrackPatch::input), json::field("monitor", &AudioTrackPatch::monitor),
        json::field("mix", &AudioTrackPatch::mix), json::field("effects", &AudioTrackPatch::effects));
}

// update_clip's change to one audio clip; seconds and dB.
struct ClipPatch {
    std::optional<double> start;     // below 0 or NaN becomes 0
    std::optional<double> offset;
    std::optional<double> length;
    std::optional<float> gain_db;    // clamped to -60..+24 dB
    std::optional<double> fade_in;   // below 0 or NaN becomes 0
    std::optional<double> fade_out;  // below 0 or NaN becomes 0
    std::optional<bool> muted;

    bool operator==(const ClipPatch&) const = default;
};

inline auto describe_json(json::Tag<ClipPatch>) {
    return json::record<ClipPatch>("ClipPatch", json::field("start", &ClipPatch::start),
                                   json::field("offset", &ClipPatch::offset), json::field("length", &ClipPatch::length),
                                   json::field("gainDb", &ClipPatch::gain_db),
                                   json::field("fadeIn", &ClipPatch::fade_in),
                                   json::field("fadeOut", &ClipPatch::fade_out), json::field("muted", &ClipPatch::muted));
}

// update_bus's change to one bus.
struct BusPatch {
    std::optional<std::string> name;   // trimmed; an empty result keeps the old name
    std::optional<std::string> color;  // "" removes the colour
    std::optional<BusKind> kind;
    std::optional<AudioMix> mix;          // replaces the whole mix
    std::optional<EffectChain> effects;   // replaces the whole chain
    json::Patch<std::string> output;      // null: the master; else a bus id or "hw:<n>"

    bool operator==(const BusPatch&) const = default;
};

inline auto describe_json(json::Tag<BusPatch>) {
    return json::record<BusPatch>("BusPatch", json::field("name", &BusPatch::name),
                                  json::field("color", &BusPatch::color), json::field("kind", &BusPatch::kind),
                                  json::field("mix", &BusPatch::mix), json::field("effects", &BusPatch::effects),
                                  json::field("output", &BusPatch::output));
}

// set_routing_cell's change to the cell of a source (track or bus) and a destination.
struct CellPatch {
    std::optional<bool> output;  // true: the output goes to the destination; false: back to the master
    json::Patch<BusSend> send;   // null: the send to the destination is removed

    bool operator==(const CellPatch&) const = default;
};

inline auto describe_json(json::Tag<CellPatch>) {
    return json::record<CellPatch>("CellPatch", json::field("output", &CellPatch::output),
                                   json::field("send", &CellPatch::send));
}

// set_track_mix's change to a track's mix (and to its linked group members).
struct MixChange {
    std::optional<bool> mute;
    std::optional<bool> solo;
    std::optional<float> gain_change_db;  // a change of level in dB

    bool operator==(const MixChange&) const = default;
};

inline auto describe_json(json::Tag<MixChange>) {
    return json::record<MixChange>("MixChange", json::field("mute", &MixChange::mute),
                                   json::field("solo", &MixChange::solo),
                                   json::field("gainChangeDb", &MixChange::gain_change_db));
}

// set_track_setup's change to a tab track's set-up.
struct TrackSetupPatch {
    std::optional<std::string> name;   // trimmed; an empty result removes the set-up's own name
    std::optional<std::string> color;  // "" removes the colour
    std::optional<SoundSource> source;
    std::optional<std::uint8_t> capo;  // above 24 is refused by the command

    bool operator==(const TrackSetupPatch&) const = default;
};

inline auto describe_json(json::Tag<TrackSetupPatch>) {
    return json::record<TrackSetupPatch>("TrackSetupPatch", json::field("name", &TrackSetupPatch::name),
                                         json::field("color", &TrackSetupPatch::color),
                                         json::field("source", &TrackSetupPatch::source),
                                         json::field("capo", &TrackSetupPatch::capo));
}

// update_midi_clip's change to one MIDI clip; spaces.
struct MidiClipPatch {
    std::optional<double> start;
    std::optional<double> length;
    std::optional<bool> muted;
    std::optional<std::string> track;  // moves the clip to this MIDI track

    bool operator==(const MidiClipPatch&) const = default;
};

inline auto describe_json(json::Tag<MidiClipPatch>) {
    return json::record<MidiClipPatch>("MidiClipPatch", json::field("start", &MidiClipPatch::start),
                                       json::field("length", &MidiClipPatch::length),
                                       json::field("muted", &MidiClipPatch::muted),
                                       json::field("track", &MidiClipPatch::track));
}

// transport_track_mix's new practice-mixer entry of one tab track.
struct MixArgs {
    std::uint16_t track = 0;  // the tab track's index
    bool mute = false;
    bool solo = false;
    std::uint8_t volume = 0;           // above 127 is taken as 127
    std::optional<std::uint8_t> pan;   // none: the track keeps its earlier pan; above 127 is 127

    bool operator==(const MixArgs&) const = default;
};

inline auto describe_json(json::Tag<MixArgs>) {
    return json::record<MixArgs>("MixArgs", json::field("track", &MixArgs::track), json::field("mute", &MixArgs::mute),
                                 json::field("solo", &MixArgs::solo), json::field("volume", &MixArgs::volume),
                                 json::field("pan", &MixArgs::pan).defaulted());
}

}  // namespace ortle::project

// Read and written by most of the program: compiled once, in project_codecs.cpp.
ORTLE_JSON_COMPILED_ONCE(ortle::project::TrackSetupPatch)

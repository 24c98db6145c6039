#pragma once
// The MIDI tracks of the arrangement: clips of notes and controller moves laid on the song's
// timeline (positions in spaces, fractions allowed), played through a sound source after the
// track's MIDI effect chain, with a mix, an audio effect chain, automation and a routing.
// JSON: every key may be absent and takes the defaults below; `midiEffects` is left out when
// empty, `color` written as null when none, every other key always written.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ortle/json/record/record.hpp"
#include "ortle/project/automation/automation.hpp"
#include "ortle/project/effects/effect_spec.hpp"
#include "ortle/project/midi/midi_events.hpp"
#include "ortle/project/midi_fx/midi_effects.hpp"
#include "ortle/project/mixing/buses.hpp"
#include "ortle/project/sources/sound_source.hpp"
#include "ortle/project/tracks/track_setup.hpp"
#include "ortle/json/record/compiled.hpp"

namespace ortle::project {

// One clip of a MIDI track ("mc-" ids).
struct MidiClip {
    std::string id;
    double start = 0;   // spaces from the song's start
    double length = 0;  // spaces; 0 or less is silent
    std::vector<MidiNote> notes;
    std::vector<MidiCc> cc;
    bool muted = false;
    friend bool operator==(const MidiClip&, const MidiClip&) = default;
};

// One MIDI track ("m-" ids).
struct MidiTrack {
    std::string id;
    std::string name;
    std::optional<std::string> color;
    SoundSource source = BuiltIn{};
    std::uint8_t program = 0;  // General MIDI program; playback sends above 127 as 127
    bool drums = false;        // plays on the percussion channel
    Mix mix;
    std::vector<EffectSpec> effects;
    std::vector<MidiEffect> midi_effects;  // between the clips and the instrument, in chain order
    std::vector<AutomationPoint> automation;
    Routing routing;
    std::vector<MidiClip> clips;
    friend bool operator==(const MidiTrack&, const MidiTrack&) = default;
};

// The change `update_midi_track` applies: each member not given (absent or null) is left alone.
struct MidiTrackPatch {
    std::optional<std::string> name;
    std::optional<std::string> color;
    std::optional<std::uint8_t> program;
    std::optional<bool> drums;
    std::optional<SoundSource> source;
    std::optional<Mix> mix;
    std::optional<std::vector<EffectSpec>> effects;
    std::optional<std::vector<MidiEffect>> midi_effects;
    std::optional<Routing> routing;
    friend bool operator==(const MidiTrackPatch&, const MidiTrackPatch&) = default;
};

inline auto describe_json(json::Tag<MidiClip>) {
    return json::record<MidiClip>("MidiClip", json::field("id", &MidiClip::id), json::field("start", &MidiClip::start),
                                  json::field("length", &MidiClip::length), json::field("notes", &MidiClip::notes),
                                  json::field("cc", &MidiClip::cc), json::field("muted", &MidiClip::muted))
        .all_defaulted()
        .null_floats();
}

inline auto describe_json(json::Tag<MidiTrack>) {
    return json::record<MidiTrack>(
               "MidiTrack", json::field("id", &MidiTrack::id), json::field("name", &MidiTrack::name),
               json::field("color", &MidiTrack::color), json::field("source", &MidiTrack::source),
               json::field("program", &MidiTrack::program), json::field("drums", &MidiTrack::drums),
               json::field("mix", &MidiTrack::mix), json::field("effects", &MidiTrack::effects),
               json::field("midiEffects", &MidiTrack::midi_effects).omit_when_empty(),
               json::field("automation", &MidiTrack::automation).with<AutomationPointList<AutomationPoint>>(),
               json::field("routing", &MidiTrack::routing),
               json::field("clips", &MidiTrack::clips))
        .all_defaulted();
}

inline auto describe_json(json::Tag<MidiTrackPatch>) {
    return json::record<MidiTrackPatch>(
        "MidiTrackPatch", json::field("name", &MidiTrackPatch::name), json::field("color", &MidiTrackPatch::color),
        json::field("program", &MidiTrackPatch::program), json::field("drums", &MidiTrackPatch::drums),
        json::field("source", &MidiTrackPatch::source), json::field("mix", &MidiTrackPatch::mix),
        json::field("effects", &MidiTrackPatch::effects), json::field("midiEffects", &MidiTrackPatch::midi_effects),
        json::field("routing", &MidiTrackPatch::routing));
}

}  // namespace ortle::project

// Read and written by most of the program: compiled once, in project_codecs.cpp.
ORTLE_JSON_COMPILED_ONCE(ortle::project::MidiTrack)
ORTLE_JSON_COMPILED_ONCE(ortle::project::MidiTrackPatch)

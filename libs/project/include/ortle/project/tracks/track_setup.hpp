#pragma once
// The set-up of one tablature track in the project: name and colour, practice-mixer settings,
// sound source, effect chain with automation, routing, capo, lyrics, chord names and the
// velocities of single notes. The project holds one per track of the song, at the track's
// index. (ortle::core::TrackSetup is the song queries' view of it: the name alone.)
//
// JSON: no key is required; absent keys take the defaults below; a key that is not known is
// skipped. Positions are spaces (one sixteenth-note column, from 0).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ortle/json/record/record.hpp"
#include "ortle/project/automation/automation.hpp"
#include "ortle/project/effects/effect_spec.hpp"
#include "ortle/project/mixing/buses.hpp"
#include "ortle/project/sources/sound_source.hpp"
#include "ortle/json/record/compiled.hpp"

namespace ortle::project {

// Practice-mixer settings of a tablature track (also of a MIDI track). Reading keeps any u8.
struct Mix {
    std::optional<std::uint8_t> volume;  // 0–127; none: the mixer holds no value for the track
    std::optional<std::uint8_t> pan;     // 0–127; none: no pan set
    bool mute = false;
    bool solo = false;
    friend bool operator==(const Mix&, const Mix&) = default;
};

// One word of lyrics, or one chord name, at a space.
struct LyricWord {
    std::uint32_t space = 0;
    std::string text;
    friend bool operator==(const LyricWord&, const LyricWord&) = default;
};

// The velocity of one note of a tablature track.
struct NoteVelocity {
    std::uint32_t space = 0;
    std::uint8_t string = 0;  // string index as the song model numbers strings
    std::uint8_t velocity = 0;
    friend bool operator==(const NoteVelocity&, const NoteVelocity&) = default;
};

struct TrackSetup {
    std::string id;  // "t-" and a number; tab lanes name the set-up by it
    std::optional<std::string> name;
    std::optional<std::string> color;
    Mix mix;
    SoundSource source;                      // BuiltIn by default
    EffectChain effects;                     // in processing order
    std::vector<AutomationPoint> automation; // positioned in spaces
    Routing routing;
    std::uint8_t capo = 0;                   // fret 1–24; 0: no capo (reading keeps any u8)
    std::vector<LyricWord> lyrics;           // one per word
    std::vector<LyricWord> chords;           // one per chord name, `text` holding it
    std::vector<NoteVelocity> velocities;    // applied to the note at its space and string
    friend bool operator==(const TrackSetup&, const TrackSetup&) = default;
};

inline auto describe_json(json::Tag<Mix>) {
    return json::record<Mix>("Mix", json::field("volume", &Mix::volume), json::field("pan", &Mix::pan),
                             json::field("mute", &Mix::mute), json::field("solo", &Mix::solo))
        .all_defaulted();
}

inline auto describe_json(json::Tag<LyricWord>) {
    return json::record<LyricWord>("LyricWord", json::field("space", &LyricWord::space),
                                   json::field("text", &LyricWord::text))
        .all_defaulted();
}

inline auto describe_json(json::Tag<NoteVelocity>) {
    return json::record<NoteVelocity>("NoteVelocity", json::field("space", &NoteVelocity::space),
                                      json::field("string", &NoteVelocity::string),
                                      json::field("velocity", &NoteVelocity::velocity))
        .all_defaulted();
}

inline auto describe_json(json::Tag<TrackSetup>) {
    return json::record<TrackSetup>("TrackSetup", json::field("id", &TrackSetup::id),
                                    json::field("name", &TrackSetup::name), json::field("color", &TrackSetup::color),
                                    json::field("mix", &TrackSetup::mix), json::field("source", &TrackSetup::source),
                                    json::field("effects", &TrackSetup::effects),
                                    json::field("automation", &TrackSetup::automation)
                                        .with<AutomationPointList<AutomationPoint>>(),
                                    json::field("routing", &TrackSetup::routing),
                                    json::field("capo", &TrackSetup::capo), json::field("lyrics", &TrackSetup::lyrics),
                                    json::field("chords", &TrackSetup::chords),
                                    json::field("velocities", &TrackSetup::velocities).omit_when_empty())
        .all_defaulted();
}

}  // namespace ortle::project

// Read and written by most of the program: compiled once, in project_codecs.cpp.
ORTLE_JSON_COMPILED_ONCE(ortle::project::TrackSetup)

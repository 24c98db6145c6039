#pragma once
// The notes and controller moves of MIDI clips (and of MIDI slot contents). Positions and
// lengths are spaces from the clip's start. Reading takes any u8 key, velocity, controller and
// value and checks no position: the MIDI clip commands and the model checks refuse what lies
// outside the clip or the MIDI ranges. JSON: every key may be absent (0); all are written.

#include <cstdint>

#include "ortle/json/record/record.hpp"

namespace ortle::project {

struct MidiNote {
    double at = 0;              // start, spaces from the clip's start
    double length = 0;          // spaces
    std::uint8_t key = 0;       // MIDI key; meaningful 0–127
    std::uint8_t velocity = 0;  // meaningful 1–127
    friend bool operator==(const MidiNote&, const MidiNote&) = default;
};

struct MidiCc {
    double at = 0;
    std::uint8_t controller = 0;  // meaningful 0–127
    std::uint8_t value = 0;       // meaningful 0–127
    friend bool operator==(const MidiCc&, const MidiCc&) = default;
};

inline auto describe_json(json::Tag<MidiNote>) {
    return json::record<MidiNote>("MidiNote", json::field("at", &MidiNote::at),
                                  json::field("length", &MidiNote::length), json::field("key", &MidiNote::key),
                                  json::field("velocity", &MidiNote::velocity))
        .all_defaulted()
        .null_floats();
}

inline auto describe_json(json::Tag<MidiCc>) {
    return json::record<MidiCc>("MidiCc", json::field("at", &MidiCc::at),
                                json::field("controller", &MidiCc::controller), json::field("value", &MidiCc::value))
        .all_defaulted()
        .null_floats();
}

}  // namespace ortle::project

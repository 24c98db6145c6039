#pragma once
// Where MIDI notes lie on a guitar or bass neck: notes that start together are fingered as one
// chord shape, chord to chord along a playable hand position; a chord without a shape is
// fingered note by note.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ortle/json/record/record.hpp"

namespace ortle::project {

// One note asked about: its place in spaces (only order and equality matter) and its key.
struct NoteIn {
    double at = 0;
    std::uint8_t key = 0;
    friend bool operator==(const NoteIn&, const NoteIn&) = default;
};

// A place on the neck: the string (0 the lowest) and the fret.
struct TabPosition {
    std::uint8_t string = 0;
    std::uint8_t fret = 0;
    friend bool operator==(const TabPosition&, const TabPosition&) = default;
};

inline auto describe_json(json::Tag<NoteIn>) {
    return json::record<NoteIn>("NoteIn", json::field("at", &NoteIn::at), json::field("key", &NoteIn::key));
}

inline auto describe_json(json::Tag<TabPosition>) {
    return json::record<TabPosition>("TabPosition", json::field("string", &TabPosition::string),
                                     json::field("fret", &TabPosition::fret));
}

// One answer per note, in input order; none for a note with no place. Exactly "bass" plays the
// four-string bass (28 33 38 43), anything else the six-string guitar; both 24 frets. Starts
// within 1e-6 of each other form one chord.
std::vector<std::optional<TabPosition>> midi_notes_as_tab(std::span<const NoteIn> notes, std::string_view instrument);

}  // namespace ortle::project

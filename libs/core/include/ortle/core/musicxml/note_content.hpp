#pragma once
// What the MusicXML reader takes out of one `note` element and one `harmony` element: the
// note's MIDI key, tab position, dead flag, technique letter, lyric syllable and velocity, and
// a chord symbol's text as the song names chords.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ortle/core/xml/element.hpp"

namespace ortle::core {

// A part's map from a MusicXML instrument id to the MIDI key of its unpitched sound.
using UnpitchedKeys = std::map<std::string, std::uint8_t, std::less<>>;

// The content of one note, everything of a ScoreNote but its tick.
struct MusicXmlNoteContent {
    std::int16_t pitch = 0;  // MIDI key 0..127
    bool has_position = false;
    std::uint32_t string = 0;  // 1 = highest string; meaningful with has_position
    std::uint32_t fret = 0;    // meaningful with has_position
    bool dead = false;
    std::uint8_t technique = 0;  // the song's technique letter, 0 for none
    std::optional<std::string> lyric;
    bool has_velocity = false;
    std::uint8_t velocity = 0;  // 1..127 with has_velocity

    friend bool operator==(const MusicXmlNoteContent&, const MusicXmlNoteContent&) = default;
};

// What read_note_content found: the content (none when the note has no usable pitch and is
// left out) and whether the note was unpitched (which makes its part a percussion part).
struct MusicXmlNoteReading {
    std::optional<MusicXmlNoteContent> content;
    bool unpitched = false;
};

// Reads one `note` element. A note without a valid `pitch` step, or unpitched without a mapped
// instrument or a valid `display-step`, gives no content; nothing here fails.
MusicXmlNoteReading read_note_content(const XmlElement& note, const UnpitchedKeys& unpitched_keys);

// The chord symbol text of one `harmony` element ("F#m7/C"), or none without a usable root.
std::optional<std::string> read_harmony(const XmlElement& harmony);

// The pitch class 0..11 of the step and alter children of `element` (for a chord's root or
// bass), or none when the element is absent or its step is not one letter "A" to "G".
std::optional<int> musicxml_pitch_class(const XmlElement* element, std::string_view step_name,
                                        std::string_view alter_name);

// The chord suffix of a MusicXML kind: the `text` attribute unchanged when given, otherwise the
// song's suffix for the kind text ("minor-seventh" gives "m7"); empty for unknown kinds.
std::string harmony_kind_suffix(std::string_view kind, std::optional<std::string_view> text_attribute);

// The semitone above C of a step letter "A" to "G" (the whole text, trimmed), or none.
std::optional<int> musicxml_step_semitone(std::string_view step);

}  // namespace ortle::core

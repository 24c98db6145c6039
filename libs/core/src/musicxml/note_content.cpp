// Pitch, tab position, technique, lyric and velocity of one MusicXML note, and the text of one
// chord symbol.

#include "ortle/core/musicxml/note_content.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "ortle/base/numbers.hpp"
#include "ortle/base/text.hpp"
#include "ortle/core/chords/chords.hpp"
#include "musicxml/attributes.hpp"
#include "musicxml/numbers.hpp"

namespace ortle::core {
namespace {

using musicxml_detail::attribute_is;
using musicxml_detail::rounded_alter;
using musicxml_detail::truncated_octave;

// The prefix of the `other-technical` texts in which this program keeps technique letters.
constexpr std::string_view kTechniquePrefix = "ortle:";

// Out-of-range keys are pinned to the nearest end of 0 to 127 rather than refused, so a pitch
// computed as 130 becomes 127.
std::int16_t clamp_key(int key) { return static_cast<std::int16_t>(std::clamp(key, 0, 127)); }

// Gives nothing both when the child is absent and when its text is no step letter; callers treat
// the two alike.
std::optional<int> child_step(const XmlElement& element, std::string_view name) {
    const XmlElement* step = xml_child(element, name);
    if (!step) return std::nullopt;
    return musicxml_step_semitone(xml_text(*step));
}

// `unpitched` is only ever set to true here, so the caller supplies its starting value. It is set
// before a key is looked for, and so stays true even when no key is found.
std::optional<std::int16_t> note_pitch(const XmlElement& note, const UnpitchedKeys& unpitched_keys,
                                       bool& unpitched) {
    // A pitch element decides alone: if its step can't be read the note has no key, and the
    // unpitched branch is not tried.
    if (const XmlElement* pitch = xml_child(note, "pitch")) {
        const auto semitone = child_step(*pitch, "step");
        if (!semitone) return std::nullopt;
        const int alter = rounded_alter(xml_child_number(*pitch, "alter").value_or(0.0));
        const int octave = truncated_octave(xml_child_number(*pitch, "octave").value_or(4.0));
        // Octave 4 starts at key 60: F with alter 1 in octave 4 is 12 + 5 + 1 + 48 = 66. The alter
        // is added to the whole sum, so B with alter 1 carries over into the next octave, at 72.
        return clamp_key(12 + *semitone + alter + 12 * octave);
    }
    const XmlElement* unpitched_element = xml_child(note, "unpitched");
    if (!unpitched_element) return std::nullopt;
    unpitched = true;
    if (const XmlElement* instrument = xml_child(note, "instrument")) {
        if (const auto id = xml_attribute(*instrument, "id")) {
            // A key mapped to the instrument wins over the display position. An id that isn't in
            // the map falls through to that position.
            if (const auto key = unpitched_keys.find(*id); key != unpitched_keys.end())
                return static_cast<std::int16_t>(key->second);
        }
    }
    const auto semitone = child_step(*unpitched_element, "display-step");
    if (!semitone) return std::nullopt;
    const int octave = truncated_octave(xml_child_number(*unpitched_element, "display-octave").value_or(4.0));
    // The same octave numbering as for pitched notes, without an alter: display step E in octave 4
    // gives 12 * 5 + 4 = 64.
    return clamp_key(12 * (octave + 1) + *semitone);
}

// The letter of the first `other-technical` text with this program's prefix: its next
// character when printable ASCII, otherwise nothing (and no later such text is looked at).
std::optional<std::uint8_t> own_technique(const XmlElement& technical) {
    for (const auto& node : technical.children) {
        const XmlElement* other = node.element();
        if (!other || other->name != "other-technical") continue;
        const std::string text = xml_text(*other);
        if (!std::string_view(text).starts_with(kTechniquePrefix)) continue;
        if (text.size() > kTechniquePrefix.size()) {
            const auto c = static_cast<unsigned char>(text[kTechniquePrefix.size()]);
            // The range leaves out the space and control characters. "ortle:h" gives 'h', and so
            // does "ortle:hx", as only one character is read.
            if (c >= '!' && c <= '~') return c;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// The order of the tests is the priority, since a note carries one letter: the program's own
// letter comes first, then the standard technical elements, slides, ornaments and a parenthesised
// notehead. 0 means no technique.
std::uint8_t note_technique(const XmlElement& note) {
    const XmlElement* notations = xml_child(note, "notations");
    if (!notations) return 0;
    if (const XmlElement* technical = xml_child(*notations, "technical")) {
        if (const auto own = own_technique(*technical)) return *own;
        // The letter belongs to the note a hammer-on or pull-off arrives at, so an element of type
        // "start" is passed over. One without a type still counts.
        if (const XmlElement* hammer = xml_child(*technical, "hammer-on"); hammer && !attribute_is(*hammer, "type", "start"))
            return 'h';
        if (const XmlElement* pull = xml_child(*technical, "pull-off"); pull && !attribute_is(*pull, "type", "start"))
            return 'p';
        if (const XmlElement* bend = xml_child(*technical, "bend")) return xml_child(*bend, "release") ? 'r' : 'b';
        if (xml_child(*technical, "tap")) return 't';
        if (xml_child(*technical, "harmonic")) return '<';
    }
    // Each child is looked at, because a note can end one slide and start another; a "start"
    // listed first must not hide the "stop".
    for (const auto& node : notations->children) {
        const XmlElement* child = node.element();
        if (child && (child->name == "slide" || child->name == "glissando") && attribute_is(*child, "type", "stop"))
            return '/';
    }
    if (const XmlElement* ornaments = xml_child(*notations, "ornaments");
        ornaments && (xml_child(*ornaments, "wavy-line") || xml_child(*ornaments, "vibrato")))
        return '~';
    if (const XmlElement* notehead = xml_child(note, "notehead"); notehead && attribute_is(*notehead, "parentheses", "yes"))
        return '(';
    return 0;
}

// Only the first lyric that is numbered "1" or has no number counts. If its text is missing or
// empty the note has no lyric, and later ones are not tried.
std::optional<std::string> note_lyric(const XmlElement& note) {
    for (const auto& node : note.children) {
        const XmlElement* lyric = node.element();
        if (!lyric || lyric->name != "lyric") continue;
        if (const auto number = xml_attribute(*lyric, "number"); number && *number != "1") continue;
        const XmlElement* text = xml_child(*lyric, "text");
        if (!text) return std::nullopt;
        std::string syllable = xml_text(*text);
        if (syllable.empty()) return std::nullopt;
        if (const XmlElement* syllabic = xml_child(*lyric, "syllabic")) {
            const std::string kind = xml_text(*syllabic);
            // The hyphen marks a word that goes on at a later note: "hel" with syllabic "begin"
            // becomes "hel-".
            if (kind == "begin" || kind == "middle") syllable += '-';
        }
        return syllable;
    }
    return std::nullopt;
}

}  // namespace

// Surrounding white space is ignored but case is not: " F " gives 5, "f" nothing.
std::optional<int> musicxml_step_semitone(std::string_view step) {
    step = base::trim_white_space(step);
    if (step.size() != 1) return std::nullopt;
    switch (step.front()) {
        case 'C': return 0;
        case 'D': return 2;
        case 'E': return 4;
        case 'F': return 5;
        case 'G': return 7;
        case 'A': return 9;
        case 'B': return 11;
        default: return std::nullopt;
    }
}

MusicXmlNoteReading read_note_content(const XmlElement& note, const UnpitchedKeys& unpitched_keys) {
    MusicXmlNoteReading reading;
    const auto pitch = note_pitch(note, unpitched_keys, reading.unpitched);
    // Without a key the content stays unset, but `reading.unpitched` may already have been set by
    // the call above.
    if (!pitch) return reading;

    MusicXmlNoteContent content;
    content.pitch = *pitch;

    const auto string = base::parse_u32(xml_path_text(note, "notations/technical/string"));
    const auto fret = base::parse_u32(xml_path_text(note, "notations/technical/fret"));
    // A position needs both numbers; a string without a fret, or the reverse, is dropped.
    if (string && fret) {
        content.has_position = true;
        content.string = *string;
        content.fret = *fret;
    }

    if (const XmlElement* notehead = xml_child(note, "notehead")) content.dead = xml_text(*notehead) == "x";
    content.technique = note_technique(note);
    content.lyric = note_lyric(note);

    if (const auto dynamics = xml_attribute(note, "dynamics")) {
        if (const auto value = xml_number(*dynamics); value && std::isfinite(*value)) {
            content.has_velocity = true;
            // Dynamics are a percentage of velocity 90: 100 gives 90, and 150 gives 135, held to
            // 127. The lower bound is 1 because a MIDI note-on with velocity 0 means note-off.
            content.velocity = static_cast<std::uint8_t>(std::clamp(base::round_to<int>(*value * 0.9), 1, 127));
        }
    }
    reading.content = std::move(content);
    return reading;
}

std::optional<int> musicxml_pitch_class(const XmlElement* element, std::string_view step_name,
                                        std::string_view alter_name) {
    // A null element is accepted so that callers can pass the result of a child lookup straight
    // in.
    if (!element) return std::nullopt;
    const auto semitone = child_step(*element, step_name);
    if (!semitone) return std::nullopt;
    const int alter = rounded_alter(xml_child_number(*element, alter_name).value_or(0.0));
    // Starting from 60 keeps flats of C above zero, where % would give a negative remainder: C
    // with alter -1 is 59, class 11. The clamp does the same for extreme alters.
    return std::clamp(60 + *semitone + alter, 0, 127) % 12;
}

std::string harmony_kind_suffix(std::string_view kind, std::optional<std::string_view> text_attribute) {
    return chord_suffix_for_kind(kind, text_attribute);
}

// The root is required, while a bass that is missing or unreadable is just left off. Names come
// from pitch classes, not from the written steps, so C with alter 1 and D with alter -1 give the
// same text.
std::optional<std::string> read_harmony(const XmlElement& harmony) {
    const auto root = musicxml_pitch_class(xml_child(harmony, "root"), "root-step", "root-alter");
    if (!root) return std::nullopt;
    std::string text(chord_note_name(*root));
    if (const XmlElement* kind = xml_child(harmony, "kind")) text += harmony_kind_suffix(xml_text(*kind), xml_attribute(*kind, "text"));
    if (const auto bass = musicxml_pitch_class(xml_child(harmony, "bass"), "bass-step", "bass-alter")) {
        text += '/';
        text += chord_note_name(*bass);
    }
    return text;
}

}  // namespace ortle::core

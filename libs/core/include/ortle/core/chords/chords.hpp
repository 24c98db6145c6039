#pragma once
// Chord names and chord symbols: naming the chord of a set of pitches, reading and
// transposing symbols such as "Am7/G", and mapping qualities to and from MusicXML kinds.
// One table of chord templates drives all of it. Nothing here fails.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ortle::core {

// One row of the chord template table.
struct ChordTemplate {
    std::span<const std::uint8_t> intervals;  // pitch classes above the root, ascending
    std::string_view suffix;                  // written after the root's name
    std::string_view kind;                    // MusicXML kind
};

// A chord symbol read from text.
struct ChordSymbol {
    std::int16_t root = 0;               // pitch class 0 to 11
    std::string quality;                 // the text between the root and the bass, as written
    std::optional<std::int16_t> bass;    // pitch class 0 to 11

    bool operator==(const ChordSymbol&) const = default;
};

// A note name read at the start of a text.
struct NoteNameRead {
    std::int16_t pitch_class = 0;  // 0 to 11
    std::size_t length = 0;        // bytes read: 1 or 2

    bool operator==(const NoteNameRead&) const = default;
};

// The 21 chord templates in table order.
std::span<const ChordTemplate> chord_templates();

// The name of a pitch class ("C", "C#", "D", "Eb" …); the class is taken into 0 to 11 first.
std::string_view chord_note_name(std::int64_t pitch_class);

// The chord's name (root, suffix, and "/" with the bass when the root is not the lowest
// note); none for fewer than two pitch classes or when no template matches.
std::optional<std::string> name_chord(std::span<const std::int16_t> pitches);

// A note name (A to G in either case, then an optional "b" or "#") at the start of the text.
std::optional<NoteNameRead> parse_note_name(std::string_view text);

// The chord symbol of the text (white space around it ignored); none when it does not start
// with a note name.
std::optional<ChordSymbol> parse_chord_symbol(std::string_view text);

// The symbol with root and bass moved by `semitones` and respelled; text that is not a chord
// symbol comes back unchanged.
std::string transpose_chord_symbol(std::string_view text, std::int32_t semitones);

// The MusicXML kind of a suffix; "other" when no template has it.
std::string_view chord_kind_name(std::string_view suffix);

// The suffix for a MusicXML kind: the text attribute when present, else the suffix of the
// first template of that kind, else the empty suffix.
std::string chord_suffix_for_kind(std::string_view kind, std::optional<std::string_view> text_attribute);

}  // namespace ortle::core

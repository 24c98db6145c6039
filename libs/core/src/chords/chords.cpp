/*
 * Names chords from sounding pitches and reads, transposes and classifies written chord symbols.
 * Pitches are reduced to classes 0 to 11 with C as 0, and one table of interval templates links a
 * chord's shape, its suffix and its kind. Naming tries each sounding class as root against that
 * table, while transposing parses a symbol into root, quality and bass and spells the notes again.
 * The table's order decides between candidates, both in naming and in looking up a suffix by kind.
 */
#include "ortle/core/chords/chords.hpp"

#include "ortle/base/text.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace ortle::core {

namespace {

// Indexed by pitch class. Each class has one fixed spelling, so any name built from this table
// loses the original one: Db comes out as C#.
constexpr std::array<std::string_view, 12> kNoteNames = {"C",  "C#", "D",  "Eb", "E",  "F",
                                                         "F#", "G",  "Ab", "A",  "Bb", "B"};

// Semitones above the root, within one octave and ascending. The order matters, because
// template_matches() compares the lists element by element; a ninth is therefore stored as 2.
constexpr std::uint8_t kMajor[] = {0, 4, 7};
constexpr std::uint8_t kMinor[] = {0, 3, 7};
constexpr std::uint8_t kPower[] = {0, 7};
constexpr std::uint8_t kDominant7[] = {0, 4, 7, 10};
constexpr std::uint8_t kMajor7[] = {0, 4, 7, 11};
constexpr std::uint8_t kMinor7[] = {0, 3, 7, 10};
constexpr std::uint8_t kSus2[] = {0, 2, 7};
constexpr std::uint8_t kSus4[] = {0, 5, 7};
constexpr std::uint8_t kSeventhSus4[] = {0, 5, 7, 10};
constexpr std::uint8_t kDiminished[] = {0, 3, 6};
constexpr std::uint8_t kAugmented[] = {0, 4, 8};
constexpr std::uint8_t kHalfDiminished[] = {0, 3, 6, 10};
constexpr std::uint8_t kDiminished7[] = {0, 3, 6, 9};
constexpr std::uint8_t kSixth[] = {0, 4, 7, 9};
constexpr std::uint8_t kMinorSixth[] = {0, 3, 7, 9};
constexpr std::uint8_t kAdd9[] = {0, 2, 4, 7};
constexpr std::uint8_t kMinorAdd9[] = {0, 2, 3, 7};
constexpr std::uint8_t kNinth[] = {0, 2, 4, 7, 10};
constexpr std::uint8_t kMajor9[] = {0, 2, 4, 7, 11};
constexpr std::uint8_t kMinor9[] = {0, 2, 3, 7, 10};
constexpr std::uint8_t kMinorMajor7[] = {0, 3, 7, 11};

// Order is meaningful: name_chord() prefers an earlier row, and chord_suffix_for_kind() returns
// the first row of a kind. "major" must stay ahead of "add9", and "7" ahead of "7sus4", for those
// kinds to give the plain suffix.
constexpr std::array<ChordTemplate, 21> kTemplates = {{
    {kMajor, "", "major"},
    {kMinor, "m", "minor"},
    {kPower, "5", "power"},
    {kDominant7, "7", "dominant"},
    {kMajor7, "maj7", "major-seventh"},
    {kMinor7, "m7", "minor-seventh"},
    {kSus2, "sus2", "suspended-second"},
    {kSus4, "sus4", "suspended-fourth"},
    {kSeventhSus4, "7sus4", "dominant"},
    {kDiminished, "dim", "diminished"},
    {kAugmented, "aug", "augmented"},
    {kHalfDiminished, "m7b5", "half-diminished"},
    {kDiminished7, "dim7", "diminished-seventh"},
    {kSixth, "6", "major-sixth"},
    {kMinorSixth, "m6", "minor-sixth"},
    {kAdd9, "add9", "major"},
    {kMinorAdd9, "m(add9)", "minor"},
    {kNinth, "9", "dominant-ninth"},
    {kMajor9, "maj9", "major-ninth"},
    {kMinor9, "m9", "minor-ninth"},
    {kMinorMajor7, "m(maj7)", "major-minor"},
}};

// The remainder of a negative number is negative or zero in C++, so 12 is added and reduced again:
// -1 gives 11, the B below C.
std::int16_t class_of(std::int64_t pitch) { return static_cast<std::int16_t>(((pitch % 12) + 12) % 12); }

// A template matches the chord's intervals exactly, or, with four or more intervals, with its
// fifth (7) left out.
bool template_matches(std::span<const std::uint8_t> row, const std::vector<std::uint8_t>& chord) {
    if (std::equal(row.begin(), row.end(), chord.begin(), chord.end())) return true;
    // Shorter templates must match whole; otherwise a bare {0, 4} would pass for a major triad.
    // With four intervals, C E Bb = {0, 4, 10} still reads as C7.
    if (row.size() < 4) return false;
    std::vector<std::uint8_t> without_fifth;
    for (std::uint8_t i : row) {
        if (i != 7) without_fifth.push_back(i);
    }
    return without_fifth == chord;
}

}  // namespace

std::span<const ChordTemplate> chord_templates() { return kTemplates; }

std::string_view chord_note_name(std::int64_t pitch_class) {
    return kNoteNames[static_cast<std::size_t>(class_of(pitch_class))];
}

// Scores each pairing of root and template, lowest winning: the row number, plus 100 if the root
// isn't the bass. C E G A over C scores 13 as C6 and 105 as Am7, so it is C6; over A it is Am7.
// Over G neither root is the bass, and Am7/G (105) beats C6/G (113). Returns nothing when no
// template fits.
std::optional<std::string> name_chord(std::span<const std::int16_t> pitches) {
    if (pitches.size() < 2) return std::nullopt;
    const std::int16_t bass = class_of(*std::min_element(pitches.begin(), pitches.end()));

    std::vector<std::int16_t> classes;
    for (std::int16_t p : pitches) classes.push_back(class_of(p));
    std::sort(classes.begin(), classes.end());
    classes.erase(std::unique(classes.begin(), classes.end()), classes.end());
    // Octaves of a single note collapse to one class and make no chord.
    if (classes.size() < 2) return std::nullopt;

    std::optional<int> best_score;
    std::int16_t best_root = 0;
    std::size_t best_row = 0;
    for (std::int16_t root : classes) {
        std::vector<std::uint8_t> intervals;
        for (std::int16_t c : classes) intervals.push_back(static_cast<std::uint8_t>((c - root + 12) % 12));
        std::sort(intervals.begin(), intervals.end());
        // The penalty must exceed the highest row number, so that a root in the bass beats any
        // other root.
        const int base = root == bass ? 0 : 100;
        for (std::size_t row = 0; row < kTemplates.size(); ++row) {
            if (!template_matches(kTemplates[row].intervals, intervals)) continue;
            const int score = base + static_cast<int>(row);
            if (!best_score || score < *best_score) {
                best_score = score;
                best_root = root;
                best_row = row;
            }
        }
    }
    if (!best_score) return std::nullopt;

    std::string name(chord_note_name(best_root));
    name += kTemplates[best_row].suffix;
    if (best_root != bass) {
        name += '/';
        name += chord_note_name(bass);
    }
    return name;
}

// Reads a note from the start of the text and reports how many characters it took, leaving the
// rest to the caller: "Bbm7" gives class 10 and length 2.
std::optional<NoteNameRead> parse_note_name(std::string_view text) {
    if (text.empty()) return std::nullopt;
    char letter = text[0];
    if (letter >= 'a' && letter <= 'g') letter = static_cast<char>(letter - 'a' + 'A');
    static constexpr std::int16_t kLetterClasses[] = {9, 11, 0, 2, 4, 5, 7};  // A to G
    if (letter < 'A' || letter > 'G') return std::nullopt;
    NoteNameRead read{kLetterClasses[letter - 'A'], 1};
    if (text.size() > 1 && (text[1] == 'b' || text[1] == '#')) {
        // Wraps at the octave: "Cb" is 0 - 1, class 11, and "B#" is 11 + 1, class 0.
        read.pitch_class = class_of(read.pitch_class + (text[1] == 'b' ? -1 : 1));
        read.length = 2;
    }
    return read;
}

std::optional<ChordSymbol> parse_chord_symbol(std::string_view text) {
    std::string_view symbol = base::trim_white_space(text);
    std::optional<std::int16_t> bass;
    if (const auto slash = symbol.rfind('/'); slash != std::string_view::npos) {
        const std::string_view rest = symbol.substr(slash + 1);
        // The part after the slash is a bass only if it is a note name and nothing more. "D/F#"
        // has bass 6, while "C6/9" keeps "6/9" as its quality.
        if (auto note = parse_note_name(rest); note && note->length == rest.size()) {
            bass = note->pitch_class;
            symbol = symbol.substr(0, slash);
        }
    }
    const auto root = parse_note_name(symbol);
    if (!root) return std::nullopt;
    // The quality is whatever follows the root, kept unchecked, so "Cxyz" is accepted too.
    return ChordSymbol{root->pitch_class, std::string(symbol.substr(root->length)), bass};
}

std::string transpose_chord_symbol(std::string_view text, std::int32_t semitones) {
    const auto symbol = parse_chord_symbol(text);
    if (!symbol) return std::string(text);
    // Adding in 64 bits keeps a large shift from overflowing. "Am7/G" up 3 gives 9 + 3 = 12, C,
    // and 7 + 3 = 10, Bb: "Cm7/Bb". Text that isn't a chord symbol is returned untouched above.
    std::string out(chord_note_name(std::int64_t{symbol->root} + semitones));
    out += symbol->quality;
    if (symbol->bass) {
        out += '/';
        out += chord_note_name(std::int64_t{*symbol->bass} + semitones);
    }
    return out;
}

std::string_view chord_kind_name(std::string_view suffix) {
    for (const ChordTemplate& row : kTemplates) {
        if (row.suffix == suffix) return row.kind;
    }
    return "other";
}

std::string chord_suffix_for_kind(std::string_view kind, std::optional<std::string_view> text_attribute) {
    // A given text wins even when it is empty. An unknown kind without one yields the empty
    // suffix, the same as plain major.
    if (text_attribute) return std::string(*text_attribute);
    for (const ChordTemplate& row : kTemplates) {
        if (row.kind == kind) return std::string(row.suffix);
    }
    return {};
}

}  // namespace ortle::core

/*
 * Table tests for chord naming: pitches to a chord name, text to a note name or chord symbol,
 * symbols moved by semitones, and suffixes matched to MusicXML kinds. The rows sit in tables local
 * to their test, and std::nullopt stands for input that has no name or cannot be read. Roots and
 * basses are pitch classes, from 0 for C to 11 for B. No state passes between the tests.
 */
#include "ortle/core/chords/chords.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace ortle::core {
namespace {

TEST(ChordNames, NameChordTable) {
    struct Case {
        std::vector<std::int16_t> pitches;
        std::optional<std::string> name;
    };
    // The scores in the notes fit a row number plus 100 when the bass is not the root, with the
    // lowest score winning. For 48, 52, 57 the classes are 0, 4, 9: read from C that is 13, read
    // from A it is 1 + 100 = 101, so C6 is the name.
    const Case cases[] = {
        {{48, 52, 55}, "C"},
        {{52, 55, 60}, "C/E"},
        {{45, 48, 52}, "Am"},
        {{48, 52, 58}, "C7"},      // row 3 with the fifth left out
        {{48, 52, 59}, "Cmaj7"},   // row 4 with the fifth left out
        {{48, 52, 57}, "C6"},      // row 13 (score 13) beats Am/C (score 101)
        {{48, 60}, std::nullopt},  // one class doubled
        {{48}, std::nullopt},
        {{}, std::nullopt},
        {{48, 49, 50}, std::nullopt},
        {{40, 47}, "E5"},
        {{43, 47, 50, 53}, "G7"},
        {{54, 57, 62}, "D/F#"},
        {{46, 53, 58, 62}, "Bb"},
        {{50, 53, 56, 59}, "Ddim7"},  // symmetric: the bass is the root
        {{51, 55, 59}, "Ebaug"},
        {{43, 48, 50}, "Gsus4"},   // the bass as root (7) beats Csus2/G (106)
        {{48, 50, 51, 55, 58}, "Cm9"},
        {{-12, -8, -5}, "C"},      // negative pitches wrap into 0 to 11
        {{45, 48, 52, 55, 59}, "Am9"},  // Am9: a row of five intervals
        {{48, 51, 55, 59}, "Cm(maj7)"},
        {{47, 50, 53, 57}, "Bm7b5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(name_chord(c.pitches), c.name) << ::testing::PrintToString(c.pitches);
    }
}

TEST(ChordNames, ParseNoteName) {
    struct Case {
        std::string_view text;
        std::optional<NoteNameRead> read;
    };
    // The second number is how many characters the name took, so "g#m" reads 2 and leaves the "m"
    // for a suffix. Accidentals wrap: Cb is 0 - 1, which gives 11. Only a lower-case b is a flat,
    // so "AB" stops after the A.
    const Case cases[] = {
        {"", std::nullopt},     {"H", std::nullopt},   {"#", std::nullopt}, {"C", NoteNameRead{0, 1}},
        {"c", NoteNameRead{0, 1}}, {"Cb", NoteNameRead{11, 2}}, {"B#", NoteNameRead{0, 2}}, {"Fb", NoteNameRead{4, 2}},
        {"E#", NoteNameRead{5, 2}}, {"bb", NoteNameRead{10, 2}}, {"AB", NoteNameRead{9, 1}}, {"GB", NoteNameRead{7, 1}},
        {"g#m", NoteNameRead{8, 2}}, {"Dm", NoteNameRead{2, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_note_name(c.text), c.read) << c.text;
}

TEST(ChordNames, ParseChordSymbol) {
    struct Case {
        std::string_view text;
        std::optional<ChordSymbol> symbol;
    };
    // The fields are root, suffix and bass. "C/G/B" splits at its second slash into "C/G" and bass
    // 11, and what follows the root C, "/G", is the suffix.
    const Case cases[] = {
        {"c/e", ChordSymbol{0, "", 4}},
        {"/E", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"N.C.", std::nullopt},
        {"Am7", ChordSymbol{9, "m7", std::nullopt}},
        {" \t F#m7b5/E \n", ChordSymbol{6, "m7b5", 4}},
        {"C6/9", ChordSymbol{0, "6/9", std::nullopt}},      // "9" is no note name
        {"C/G/B", ChordSymbol{0, "/G", 11}},                // only the last "/" counts
        {"C/Bb", ChordSymbol{0, "", 10}},
        {"C/Bbm", ChordSymbol{0, "/Bbm", std::nullopt}},    // the bass must be the whole rest
        {"C/", ChordSymbol{0, "/", std::nullopt}},
        {"Ebmaj7", ChordSymbol{3, "maj7", std::nullopt}},
        {"\xE3\x80\x80G\xC2\xA0", ChordSymbol{7, "", std::nullopt}},  // ideographic and no-break spaces
        {"G\xff", ChordSymbol{7, "\xff", std::nullopt}},              // bytes kept as written
    };
    for (const Case& c : cases) EXPECT_EQ(parse_chord_symbol(c.text), c.symbol) << c.text;
}

TEST(ChordNames, TransposeChordSymbol) {
    struct Case {
        std::string_view text;
        std::int32_t semitones;
        std::string result;
    };
    // The shift needs a modulus that never goes negative: C by -13 is -13 + 24 = 11, a B. The
    // 65536 row also catches a shift cut to 16 bits, which would be 0 and leave C in place of E.
    const Case cases[] = {
        {"Am/C", 2, "Bm/D"},
        {"C6/9", 2, "D6/9"},
        {"Bb7", 1, "B7"},
        {"F#m", -1, "Fm"},
        {"N.C.", 5, "N.C."},
        {" G ", 2, "A"},
        {"  x  ", 2, "  x  "},  // not a chord: unchanged, blanks included
        {"A#", 0, "Bb"},        // respelled even without a shift
        {"Db/Gb", 0, "C#/F#"},
        {"B", 1, "C"},
        {"C", -1, "B"},
        {"C", -13, "B"},
        {"E", 120, "E"},
        {"C", std::numeric_limits<std::int32_t>::max(), "G"},   // 2^31 - 1 = 7 mod 12
        {"C", std::numeric_limits<std::int32_t>::min(), "E"},   // -2^31 = 4 mod 12
        {"C", 65536, "E"},                                      // 65536 = 4 mod 12
    };
    for (const Case& c : cases) {
        EXPECT_EQ(transpose_chord_symbol(c.text, c.semitones), c.result) << c.text << " by " << c.semitones;
    }
}

TEST(ChordNames, MusicXmlKinds) {
    EXPECT_EQ(chord_templates().size(), 21u);
    // Suffixes match exactly, with case and blanks counted, so "M" and " m" both fall to "other".
    const std::pair<std::string_view, std::string_view> kinds[] = {
        {"", "major"},          {"m", "minor"},          {"add9", "major"},      {"7sus4", "dominant"},
        {"m(add9)", "minor"},   {"m7b5", "half-diminished"}, {"m(maj7)", "major-minor"}, {"maj9", "major-ninth"},
        {"6/9", "other"},       {"M", "other"},          {" m", "other"},
    };
    for (const auto& [suffix, kind] : kinds) EXPECT_EQ(chord_kind_name(suffix), kind) << suffix;

    // A given text wins over the kind, even an empty one; without it the kind picks the suffix,
    // and "pedal" yields an empty one.
    EXPECT_EQ(chord_suffix_for_kind("major", std::nullopt), "");
    EXPECT_EQ(chord_suffix_for_kind("minor", std::nullopt), "m");
    EXPECT_EQ(chord_suffix_for_kind("dominant", std::nullopt), "7");
    EXPECT_EQ(chord_suffix_for_kind("major-minor", std::nullopt), "m(maj7)");
    EXPECT_EQ(chord_suffix_for_kind("pedal", std::nullopt), "");
    EXPECT_EQ(chord_suffix_for_kind("dominant", "7alt"), "7alt");
    EXPECT_EQ(chord_suffix_for_kind("minor", ""), "");
}

}  // namespace
}  // namespace ortle::core

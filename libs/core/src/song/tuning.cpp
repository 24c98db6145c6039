/*
 * Holds the built-in tunings and hands out the list that fits an instrument. tuning_presets
 * chooses by kind and, for guitar and bass, by string count, and returns a view of a constant
 * table. Pitches are semitone numbers, so a tuning one half step lower is the same list with 1
 * taken off each entry. The first row of each table serves as the default, because new_track
 * builds its tuning from it.
 */
#include "ortle/core/song/tuning.hpp"

#include <array>

namespace ortle::core {
namespace {

// Pitch lists, lowest string first.
constexpr std::array<std::int16_t, 6> g6_standard{40, 45, 50, 55, 59, 64};
constexpr std::array<std::int16_t, 6> g6_half_down{39, 44, 49, 54, 58, 63};
constexpr std::array<std::int16_t, 6> g6_whole_down{38, 43, 48, 53, 57, 62};
constexpr std::array<std::int16_t, 6> g6_c_sharp{37, 42, 47, 52, 56, 61};
// A drop tuning lowers just the lowest string, here from 40 to 38, and leaves the others at
// standard.
constexpr std::array<std::int16_t, 6> g6_drop_d{38, 45, 50, 55, 59, 64};
// Built on the whole-step-down list rather than on standard: its lowest string goes a further two
// semitones, from 38 to 36.
constexpr std::array<std::int16_t, 6> g6_drop_c{36, 43, 48, 53, 57, 62};
constexpr std::array<std::int16_t, 6> g6_dadgad{38, 45, 50, 55, 57, 62};
// The open strings sound a G major chord: D, G, D, G, B, D.
constexpr std::array<std::int16_t, 6> g6_open_g{38, 43, 50, 55, 59, 62};
constexpr std::array<std::int16_t, 6> g6_open_d{38, 45, 50, 54, 57, 62};
// Open D with every string two semitones higher.
constexpr std::array<std::int16_t, 6> g6_open_e{40, 47, 52, 56, 59, 64};
// Open G with every string two semitones higher.
constexpr std::array<std::int16_t, 6> g6_open_a{40, 45, 52, 57, 61, 64};
constexpr std::array<std::int16_t, 6> g6_open_c{36, 43, 48, 55, 60, 64};

// The six-string standard with a 35 added below it; the eight- and nine-string standards go on in
// the same way with 30 and 25.
constexpr std::array<std::int16_t, 7> g7_standard{35, 40, 45, 50, 55, 59, 64};
constexpr std::array<std::int16_t, 7> g7_drop_a{33, 40, 45, 50, 55, 59, 64};
constexpr std::array<std::int16_t, 7> g7_half_down{34, 39, 44, 49, 54, 58, 63};
constexpr std::array<std::int16_t, 7> g7_standard_a{33, 38, 43, 48, 53, 57, 62};

constexpr std::array<std::int16_t, 8> g8_standard{30, 35, 40, 45, 50, 55, 59, 64};
constexpr std::array<std::int16_t, 8> g8_drop_e{28, 35, 40, 45, 50, 55, 59, 64};
constexpr std::array<std::int16_t, 8> g8_half_down{29, 34, 39, 44, 49, 54, 58, 63};
constexpr std::array<std::int16_t, 8> g8_standard_e{28, 33, 38, 43, 48, 53, 57, 62};

constexpr std::array<std::int16_t, 9> g9_standard{25, 30, 35, 40, 45, 50, 55, 59, 64};
constexpr std::array<std::int16_t, 9> g9_drop_b{23, 30, 35, 40, 45, 50, 55, 59, 64};
// Extends the eight-string standard upwards with 69 instead of adding a lower string, so every
// index is shifted by one against the nine-string standard.
constexpr std::array<std::int16_t, 9> g9_high_a{30, 35, 40, 45, 50, 55, 59, 64, 69};
constexpr std::array<std::int16_t, 9> g9_standard_b{23, 28, 33, 38, 43, 48, 53, 57, 62};

constexpr std::array<std::int16_t, 4> b4_standard{28, 33, 38, 43};
constexpr std::array<std::int16_t, 4> b4_drop_d{26, 33, 38, 43};
constexpr std::array<std::int16_t, 4> b4_whole_down{26, 31, 36, 41};
constexpr std::array<std::int16_t, 4> b4_half_down{27, 32, 37, 42};

constexpr std::array<std::int16_t, 5> b5_standard{23, 28, 33, 38, 43};
// Adds a string above the four-string standard, where the five-string standard adds one below.
constexpr std::array<std::int16_t, 5> b5_high_c{28, 33, 38, 43, 48};
constexpr std::array<std::int16_t, 5> b5_drop_a{21, 28, 33, 38, 43};

// The four-string standard with both the low 23 and the high 48 added.
constexpr std::array<std::int16_t, 6> b6_standard{23, 28, 33, 38, 43, 48};

constexpr std::array<std::int16_t, 5> banjo_open_g{50, 55, 59, 62, 67};
constexpr std::array<std::int16_t, 5> banjo_double_c{48, 55, 60, 62, 67};
constexpr std::array<std::int16_t, 5> banjo_open_d{50, 54, 57, 62, 66};

// One note number per drum line, not a string pitch. new_track turns them into tuning offsets by
// the same subtraction as for strings.
constexpr std::array<std::int16_t, 6> drum_lines{36, 40, 42, 46, 49, 51};

// Keep the standard tuning in the first row, as new tracks take it. The array size has to be
// raised along with a new row, and a size larger than the number of rows would leave blank presets
// at the end.
const std::array<TuningPreset, 12> guitar6{{
    {"Standard (E)", g6_standard},
    {"Half step down (Eb)", g6_half_down},
    {"Whole step down (D)", g6_whole_down},
    {"C# standard", g6_c_sharp},
    {"Drop D", g6_drop_d},
    {"Drop C", g6_drop_c},
    {"DADGAD", g6_dadgad},
    {"Open G", g6_open_g},
    {"Open D", g6_open_d},
    {"Open E", g6_open_e},
    {"Open A", g6_open_a},
    {"Open C", g6_open_c},
}};
const std::array<TuningPreset, 4> guitar7{{
    {"Standard (B)", g7_standard},
    {"Drop A", g7_drop_a},
    {"Half step down (Bb)", g7_half_down},
    {"Standard A", g7_standard_a},
}};
const std::array<TuningPreset, 4> guitar8{{
    {"Standard (F#)", g8_standard},
    {"Drop E", g8_drop_e},
    {"Half step down (F)", g8_half_down},
    {"Standard E", g8_standard_e},
}};
const std::array<TuningPreset, 4> guitar9{{
    {"Standard (C#)", g9_standard},
    {"Drop B", g9_drop_b},
    {"High A (F# to A)", g9_high_a},
    {"Standard B", g9_standard_b},
}};
const std::array<TuningPreset, 4> bass4{{
    {"Standard (E)", b4_standard},
    {"Drop D", b4_drop_d},
    {"Whole step down (D)", b4_whole_down},
    {"Half step down (Eb)", b4_half_down},
}};
const std::array<TuningPreset, 3> bass5{{
    {"Standard (B)", b5_standard},
    {"High C (E to C)", b5_high_c},
    {"Drop A", b5_drop_a},
}};
const std::array<TuningPreset, 1> bass6{{
    {"Standard (B to C)", b6_standard},
}};
const std::array<TuningPreset, 3> banjo5{{
    {"Open G", banjo_open_g},
    {"Double C", banjo_double_c},
    {"Open D", banjo_open_d},
}};
const std::array<TuningPreset, 1> drums6{{
    {"", drum_lines},
}};

}  // namespace

// The returned view points into tables that live as long as the program, so callers may keep it.
std::span<const TuningPreset> tuning_presets(const InstrumentKind& kind) {
    if (const auto* guitar = std::get_if<InstrumentKind::Guitar>(&kind.value)) {
        switch (guitar->strings) {
            case 6: return guitar6;
            case 7: return guitar7;
            case 8: return guitar8;
            case 9: return guitar9;
            // A string count without a table gives an empty list, so callers must check before
            // taking the first preset.
            default: return {};
        }
    }
    if (const auto* bass = std::get_if<InstrumentKind::Bass>(&kind.value)) {
        switch (bass->strings) {
            case 4: return bass4;
            case 5: return bass5;
            case 6: return bass6;
            default: return {};
        }
    }
    // The banjo has no string count to test; its one table has five strings, matching what
    // new_track sets.
    if (std::holds_alternative<InstrumentKind::Banjo>(kind.value)) return banjo5;
    // Reached by every kind not handled above, so a new instrument kind would get the drum lines
    // unless it is tested before this.
    return drums6;
}

}  // namespace ortle::core

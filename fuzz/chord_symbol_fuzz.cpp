// Chord symbols come from imported scores and from what users type: reading, transposing and
// classifying any bytes must neither crash nor give a symbol that reads back differently.
#include "ortle/core/chords/chords.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::core;
    if (size == 0) return 0;
    // The first byte picks the shift; the rest is the symbol text.
    const auto semitones = static_cast<std::int32_t>(static_cast<std::int8_t>(data[0]));
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    const auto symbol = parse_chord_symbol(text);
    const std::string moved = transpose_chord_symbol(text, semitones);
    if (!symbol) {
        if (moved != text) std::abort();
    } else {
        if (symbol->root < 0 || symbol->root > 11) std::abort();
        if (symbol->bass && (*symbol->bass < 0 || *symbol->bass > 11)) std::abort();
        // The transposed symbol reads back with the shifted root and bass and the same quality,
        // unless the quality starts with "b" or "#", which a one-letter root name then absorbs.
        const bool ambiguous = !symbol->quality.empty() && (symbol->quality[0] == 'b' || symbol->quality[0] == '#');
        if (ambiguous) return 0;
        const auto again = parse_chord_symbol(moved);
        if (!again || again->quality != symbol->quality) std::abort();
        if (again->root != ((symbol->root + semitones) % 12 + 12) % 12) std::abort();
        if (again->bass.has_value() != symbol->bass.has_value()) std::abort();
        // Shifting back restores the respelled symbol.
        if (transpose_chord_symbol(transpose_chord_symbol(moved, -semitones), 0) != transpose_chord_symbol(text, 0))
            std::abort();
    }
    (void)chord_kind_name(text);
    (void)chord_suffix_for_kind(text, std::nullopt);
    if (const auto note = parse_note_name(text); note && (note->length < 1 || note->length > text.size())) std::abort();
    return 0;
}

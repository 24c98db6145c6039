#pragma once
// Rules of the timed-note rendering that the play order's walk also needs, to bound the played
// form before anything is rendered.

#include <cstdint>

namespace ortle::core::detail {

// Ticks between the samples of a pitch curve.
inline constexpr double kCurveStep = 10;

// A letter that carries the sounding note on into its space (a bend, release, whammy dip or
// slide) rather than starting a new one.
inline bool is_continuing_letter(std::uint8_t letter) {
    switch (letter) {
        case '\\':
        case '^':
        case 'b':
        case 'r':
        case 'w':
        case '/': return true;
        default: return false;
    }
}

}  // namespace ortle::core::detail

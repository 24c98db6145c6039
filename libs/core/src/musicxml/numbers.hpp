#pragma once
// Number rules shared by the MusicXML note and part readers.

#include <algorithm>

#include "ortle/base/numbers.hpp"

namespace ortle::core::musicxml_detail {

// An alter value rounded to the nearest whole number (halves away from zero), limited to the
// 16-bit range first so that no later sum overflows; NaN counts as 0.
inline int rounded_alter(double value) { return std::clamp(base::round_to<int>(value), -32768, 32767); }

// An octave value truncated toward zero, limited to the 16-bit range; NaN counts as 0.
inline int truncated_octave(double value) { return std::clamp(base::saturate_cast<int>(value), -32768, 32767); }

}  // namespace ortle::core::musicxml_detail

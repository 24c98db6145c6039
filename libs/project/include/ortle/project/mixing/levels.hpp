#pragma once
// Levels and gains in dB: 0 is unity, the factor is 10^(dB/20).

#include <limits>

namespace ortle::project {

// −∞ dB: silence (a send at −∞ silences it). Every float that is not finite is written as null,
// and a level or gain in dB reads null back as this value; other floats read it as NaN.
inline constexpr float silent_db = -std::numeric_limits<float>::infinity();

}  // namespace ortle::project

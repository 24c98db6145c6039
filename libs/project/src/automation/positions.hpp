#pragma once
// The comparison of automation positions the lane and range writers share.

#include <cmath>

#include "ortle/project/automation/lane_writes.hpp"

namespace ortle::project::detail {

// True when two times are one position (they differ by less than kSamePositionTolerance).
inline bool same_position(double a, double b) { return std::abs(a - b) < kSamePositionTolerance; }

}  // namespace ortle::project::detail

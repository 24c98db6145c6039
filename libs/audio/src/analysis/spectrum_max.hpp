#pragma once
// The running maximum the spectrum analyses share.

namespace ortle::audio::analysis_detail {

// The larger of the best so far and v; a NaN v never wins.
inline float max_skip_nan(float best, float v) { return v > best ? v : best; }

}  // namespace ortle::audio::analysis_detail

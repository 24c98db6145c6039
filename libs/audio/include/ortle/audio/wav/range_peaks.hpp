#pragma once
// The loudest sample of stretches of a take file, found in one pass over the file a piece at a
// time (the whole audio is never held), for setting clip gains to a peak.

#include <string>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/project/clips/clip_edit.hpp"

namespace ortle::audio {

// Per stretch, the largest absolute sample value over the file's first two channels (NaN
// samples passed over; 0 for an empty stretch) of the frames from floor(offset × rate) up to
// floor((offset + length) × rate), each saturating (negative and NaN give 0) and capped at the
// file's frames. read_take_audio's sentences.
base::Result<std::vector<float>> take_range_peaks(const std::string& path,
                                                  const std::vector<project::TakeStretch>& stretches);

}  // namespace ortle::audio

#pragma once
// Joining chosen audio clips of one track: their sound (gains, fades, reversal; muted clips
// silent) rendered into one new take at the highest rate of their takes (at least 8000 Hz) and
// comped over exactly their span, where one clip without fades now plays it. A render step of the
// rendering edit (render_frame.hpp).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"

namespace ortle::desktop {

// The lowest rate a join renders at.
inline constexpr std::uint32_t kLowestJoinRate = 8000;

// The id of the new clip. Sentences: "No audio track {}.", "Choose the clips to join.", "No clip
// {} on {}." (clip, track name), "Another clip lies between those: choose it too, or move it.",
// "The recording of clip {} is missing.", "{track}: {file} is not a file of the media folder.",
// the take loader's, "The result would be too long for one WAV file.", the take writer's, "The
// joined clip went missing.". A clip named twice counts once.
base::Result<std::string> join_clips_op(project::Arrangement& arrangement, const std::string& track,
                                        const std::vector<std::string>& clips, const std::filesystem::path& media_folder);

// Whether interleaved output of `frames` frames of `channels` channels fits in one WAV file.
bool fits_one_wav(double frames, std::uint32_t channels);
inline constexpr const char* kTooLongForWav = "The result would be too long for one WAV file.";

}  // namespace ortle::desktop

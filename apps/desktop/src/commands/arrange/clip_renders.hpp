#pragma once
// Rendering one clip of an audio track anew, as render steps of the rendering edit
// (render_frame.hpp): transposed by semitones with its timing kept, or warped from its own tempo
// onto the song's tempo map. Each writes a new 32-bit float WAV file into the media folder (never
// over a file that exists), adds it as a bounced take and puts the clip on it; the take the clip
// played stays. A transposed take remembers its original, so that later shifts start again from
// it and a shift of 0 returns the clip there without rendering.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"

namespace ortle::desktop {

// Sentences, in this order: "Transpose goes up to two octaves either way.", "No audio track {}.",
// "No clip {}.", "That clip's recording is missing.", "The original of that transposed clip is
// missing.", "{track}: {file} is not a file of the media folder.", the take reader's, "That clip
// is too short to transpose.", the pitch shifter's, "Could not create {}: {}", "Could not write
// {}: {}", the clip check's problems (the file written is then removed again).
base::Result<void> transpose_clip_op(project::Arrangement& arrangement, const std::string& track,
                                     const std::string& clip, double semitones, const std::filesystem::path& media_folder);

// Sentences, in this order: "Give the clip's tempo (20 to 400 BPM) and where a beat falls.", "No
// audio track {}.", "No clip {}.", "Warp a clip that plays forwards (turn Reverse off first).",
// "That clip's recording is missing.", "{track}: {file} is not a file of the media folder.", the
// take reader's, "That clip is too short to warp.", "The result would be too long for one WAV
// file.", "Could not create {}: {}", "Could not write {}: {}", the clip check's problems (the file
// written is then removed again).
base::Result<void> warp_clip_op(project::Arrangement& arrangement, const std::string& track, const std::string& clip,
                                double bpm, double first_beat, const audio::Timeline& timeline,
                                const std::filesystem::path& media_folder);

// The file names before the collision counter: "{stem} transposed {+amount}.wav" and "{stem}
// warped from {bpm} BPM.wav" (the decimal point written ","), with k ≥ 2 " ({k})" before ".wav".
std::string transposed_file_name(const std::string& track_name, double semitones, std::uint64_t k);
std::string warped_file_name(const std::string& track_name, double bpm, std::uint64_t k);

// The samples of one channel for frames [start, end) (all frames); an index past the last channel
// selects the last one.
std::vector<float> clip_range_channel(std::span<const float> samples, std::uint16_t channels, std::size_t start,
                                      std::size_t end, std::uint16_t channel);
std::vector<float> take_channel(std::span<const float> samples, std::uint16_t channels, std::uint16_t channel);

}  // namespace ortle::desktop

#pragma once
// The stretch of a take under one audio clip, folded to one channel, for the analyses that read
// a clip (its tempo, its chords).

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/project/audio/audio_track.hpp"

namespace ortle::audio {

struct ClipAudio {
    std::vector<float> samples;  // one channel, in playing order even for a reversed clip
    std::string track_name;
    double start = 0.0;  // the clip's timeline position
    std::uint32_t sample_rate = 0;
    bool reversed = false;
};

// The clip looked up on every track ("No clip {}."), its take on the clip's own track ("That
// clip's recording is missing."), the take's file a bare name ("{track}: {file} is not a file of
// the media folder.") read from the media folder (read_take_audio's sentences). The frames from
// round(offset × rate) to round((offset + length) × rate), halves away from zero, within the file;
// each frame becomes the mean of its channels.
base::Result<ClipAudio> clip_mono_audio(std::span<const project::AudioTrack> tracks, const std::string& clip,
                                        const std::filesystem::path& media_folder);

// A whole frame count of the frames of `seconds` at `rate`, rounded halves away from zero: 0 for
// a negative or NaN value, the largest count for one too large.
std::uint64_t frames_at(double seconds, std::uint32_t rate);

}  // namespace ortle::audio

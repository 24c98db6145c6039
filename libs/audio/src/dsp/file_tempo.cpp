/*
 * Estimates the tempo of a whole audio file or of one clip: both paths bring the audio to mono,
 * run the same detector on it and turn a missing estimate into the same error.
 */
#include "ortle/audio/dsp/file_tempo.hpp"

#include <algorithm>

#include "ortle/audio/record/clip_mono.hpp"
#include "ortle/audio/wav/take_reader.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "ortle/base/try.hpp"

namespace ortle::audio {

base::Result<TempoEstimate> file_tempo_op(const std::string& path) {
    ORTLE_TAKE(audio, read_take_audio(path));
    const std::vector<float> mono = mix_to_mono(audio.samples, audio.channels);
    auto estimate = detect_tempo(mono, static_cast<double>(audio.sample_rate));
    if (!estimate) return base::fail(std::string(kNoSteadyBeat));
    return std::move(*estimate);
}

base::Result<TempoEstimate> clip_tempo_op(std::span<const project::AudioTrack> tracks, const std::string& track,
                                          const std::string& clip, const std::filesystem::path& media_folder) {
    // clip_mono_audio is not given the track, so an unknown one has to be caught here.
    if (std::none_of(tracks.begin(), tracks.end(), [&](const project::AudioTrack& t) { return t.id == track; }))
        return base::fail("No audio track " + track + ".");
    ORTLE_TAKE(audio, clip_mono_audio(tracks, clip, media_folder));
    auto estimate = detect_tempo(audio.samples, static_cast<double>(audio.sample_rate));
    if (!estimate) return base::fail(std::string(kNoSteadyBeat));
    // Shifts the beat by the audio's start: one found at 0.5 with a start of 8 is reported as 8.5.
    estimate->first_beat += audio.start;
    return std::move(*estimate);
}

}  // namespace ortle::audio

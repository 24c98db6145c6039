#include "ortle/audio/dsp/file_tempo.hpp"

#include "ortle/audio/wav/take_audio.hpp"
#include "ortle/audio/wav/wav.hpp"

namespace ortle::audio {

base::Result<TempoEstimate> file_tempo_op(const std::string& path) {
    auto audio = read_take_audio(path);
    if (!audio) return base::fail(std::move(audio).error());
    const std::vector<float> mono = mix_to_mono(audio->samples, audio->channels);
    auto estimate = detect_tempo(mono, static_cast<double>(audio->sample_rate));
    if (!estimate) return base::fail(std::string(kNoSteadyBeat));
    return std::move(*estimate);
}

}  // namespace ortle::audio

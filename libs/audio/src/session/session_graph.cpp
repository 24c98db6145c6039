#include "ortle/audio/session/session_graph.hpp"

#include <algorithm>
#include <cmath>

#include "ortle/audio/engine/render_state.hpp"
#include "ortle/audio/dsp/wsola.hpp"
#include "ortle/audio/session/clip_mix.hpp"

namespace ortle::audio {

namespace {

// A clip's samples as the material of a time stretcher: each read mixes the clip from the
// read's time on, wrapping at the voice's loop length.
class ClipStretchSource final : public StretchSource {
public:
    ClipStretchSource(const ClipSamples& samples, double loop_frames, double sample_rate)
        : samples_(samples), loop_frames_(loop_frames), sample_rate_(sample_rate) {}
    void read(double time, std::span<float> left, std::span<float> right) override {
        mix_clip_samples(samples_, clip_frame_at(time, sample_rate_), loop_frames_, left, right);
    }

private:
    const ClipSamples& samples_;
    double loop_frames_;
    double sample_rate_;
};

}  // namespace

bool mix_clip_voice(ClipVoice& voice, std::span<float> left, std::span<float> right, WsolaStretcher* stretcher,
                    double sample_rate) noexcept {
    const std::uint32_t moved = voice.mix_frames;
    voice.mix_frames = 0;
    if (voice.state == VoiceState::Idle || !voice.clip || moved == 0) return false;
    const AudioClipContent* content = voice.clip->audio();
    if (content == nullptr || !content->take) return false;
    const std::size_t frames = std::min<std::size_t>({left.size(), right.size(), moved});
    const ClipSamples samples{std::span<const float>(*content->take), content->channels, content->offset,
                              content->usable_frames, content->gain};
    if (stretcher != nullptr && sample_rate > 0) {
        ClipStretchSource source(samples, voice.loop_frames, sample_rate);
        wsola_stretch(*stretcher, source, voice.previous_frame_position / sample_rate, voice.rate, sample_rate,
                      left.first(frames), right.first(frames));
        return true;
    }
    mix_clip_samples(samples, clip_frame_at(voice.previous_frame_position, 1.0), voice.loop_frames,
                     left.first(frames), right.first(frames));
    return true;
}

void SessionGraph::begin_sub_block() {
    for (std::size_t i = kTabSlots; i < kSessionTracks; ++i) session_.tracks[i].voice.mix_frames = 0;
}

bool SessionGraph::follows_arrangement(std::size_t audio_track) const {
    return audio_track >= kSessionTracks - kTabSlots || session_.tracks[kTabSlots + audio_track].arrangement == 1;
}

bool SessionGraph::render_clip(std::size_t audio_track, double sample_rate, WsolaStretcher* stretcher,
                               std::span<float> left, std::span<float> right) {
    if (audio_track >= served_.size()) return false;
    ClipVoice& voice = session_.tracks[kTabSlots + audio_track].voice;
    Served& served = served_[audio_track];
    const bool stretching = stretcher != nullptr && std::fabs(voice.rate - 1.0) > 1e-6 &&
                            voice.state == VoiceState::Playing && voice.clip && voice.clip->is_audio();
    if (stretching) {
        // A stretcher carries the sound of the launch it served: a new launch starts it afresh.
        if (served.stretcher != stretcher || served.launch != voice.generation) {
            wsola_reset(*stretcher);
            served.stretcher = stretcher;
            served.launch = voice.generation;
        }
        served.in_use = true;
        return mix_clip_voice(voice, left, right, stretcher, sample_rate);
    }
    if (stretcher != nullptr && served.in_use) {
        wsola_reset(*stretcher);
        served.in_use = false;
    }
    return mix_clip_voice(voice, left, right);
}

std::optional<double> SessionGraph::section_position() const {
    if (!session_.active()) return std::nullopt;
    std::optional<double> value;
    std::uint64_t latest = 0;
    for (const SessionTrack& t : session_.tracks) {
        const ClipVoice& voice = t.voice;
        if (voice.state == VoiceState::Idle || !voice.clip || !voice.clip->rig_position) continue;
        if (!value || voice.generation >= latest) {
            latest = voice.generation;
            value = voice.clip->rig_position;
        }
    }
    return value;
}

void SessionGraph::publish(RenderState& state) { publish_session(state); }

}  // namespace ortle::audio

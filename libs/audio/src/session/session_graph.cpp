#include "ortle/audio/session/session_graph.hpp"

#include <algorithm>

#include "ortle/audio/engine/render_state.hpp"
#include "ortle/audio/session/clip_mix.hpp"

namespace ortle::audio {

bool mix_clip_voice(ClipVoice& voice, std::span<float> left, std::span<float> right) noexcept {
    const std::uint32_t moved = voice.mix_frames;
    voice.mix_frames = 0;
    if (voice.state == VoiceState::Idle || !voice.clip || moved == 0) return false;
    const AudioClipContent* content = voice.clip->audio();
    if (content == nullptr || !content->take) return false;
    const std::size_t frames = std::min<std::size_t>({left.size(), right.size(), moved});
    const ClipSamples samples{std::span<const float>(*content->take), content->channels, content->offset,
                              content->usable_frames, 1.0f};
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

bool SessionGraph::render_clip(std::size_t audio_track, double, std::span<float> left, std::span<float> right) {
    if (audio_track >= kSessionTracks - kTabSlots) return false;
    return mix_clip_voice(session_.tracks[kTabSlots + audio_track].voice, left, right);
}

std::optional<double> SessionGraph::section_position() const {
    if (!session_.active()) return std::nullopt;
    std::optional<double> value;
    std::uint64_t latest = 0;
    for (const SessionTrack& t : session_.tracks) {
        const ClipVoice& voice = t.voice;
        if (voice.state == VoiceState::Idle || !voice.clip || !voice.clip->rate) continue;
        if (!value || voice.generation >= latest) {
            latest = voice.generation;
            value = voice.clip->rate;
        }
    }
    return value;
}

void SessionGraph::publish(RenderState& state) { publish_session(state); }

}  // namespace ortle::audio

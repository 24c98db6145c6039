#pragma once
// The clip-launcher session as the block render sees it: whether it is active, which audio tracks
// play a session clip instead of the arrangement and the clip's sound for the track's strip, the
// value the playing clips bring for section-driven rigs, live input for a tablature recording, and
// the session tracks' status at the block end. Runs on the audio thread; allocates nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "ortle/audio/graph/block_render.hpp"
#include "ortle/audio/session/session.hpp"

namespace ortle::audio {

class SessionGraph final : public GraphSession {
public:
    explicit SessionGraph(Session& session) : session_(session) {}

    bool active() const override { return session_.active(); }
    void begin_sub_block() override;
    void record_live_input(std::uint16_t track, double position, const LiveMidiList& input) override {
        session_.record_live_input(track, position, input);
    }
    void capture_input(const SongPlayer& player, double position, std::span<const float> input, std::size_t channels,
                       std::size_t input_frames, std::size_t offset, std::size_t frames) override {
        session_.capture_audio(player, position, input, channels, input_frames, offset, frames);
    }
    bool follows_arrangement(std::size_t audio_track) const override;
    bool render_clip(std::size_t audio_track, double sample_rate, WsolaStretcher* stretcher, std::span<float> left,
                     std::span<float> right) override;
    std::optional<double> section_position() const override;
    void publish(RenderState& state) override;

private:
    // What each audio track's clip stretcher last served: the stretcher and the launch.
    struct Served {
        const WsolaStretcher* stretcher = nullptr;
        std::uint64_t launch = 0;
        bool in_use = false;
    };
    Session& session_;
    std::array<Served, kSessionTracks - kTabSlots> served_{};
};

// Adds the frames an audio clip voice moved on in the last segment into `left`/`right`, at
// most as many as they hold, from its previous frame position (rounded), wrapping at its loop
// length; then clears the count. At speed 1, or at the voice's rate through `stretcher` when
// one is given. False when the voice has no audio clip or did not move.
bool mix_clip_voice(ClipVoice& voice, std::span<float> left, std::span<float> right,
                    WsolaStretcher* stretcher = nullptr, double sample_rate = 0) noexcept;

}  // namespace ortle::audio

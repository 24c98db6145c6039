// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The tremolo ("mod.tremolo"): a volume pulse from sine to choppy, free-running or locked to the
// song tempo, with an optional auto-pan that pulses the right channel against the left. The LFO
// follows the song clock (SongLfo).

#include <array>
#include <limits>
#include <span>

#include "ortle/audio/dsp/effect.hpp"
#include "ortle/audio/dsp/song_lfo.hpp"

namespace ortle::audio {

// Rate in Hz; "sync" in beats per cycle, 0 off (the rate applies), any length above 0 kept; "pan"
// pulses the right channel against the left.
inline constexpr std::array kTremoloParams{
    continuous("rate", 0.1f, 20.0f, 5.0f), continuous("sync", 0.0f, std::numeric_limits<float>::infinity(), 0.0f),
    continuous("depth", 0.0f, 1.0f, 0.5f),
    continuous("shape", 0.0f, 1.0f, 0.2f), toggle("pan"),
};

class Tremolo final : public Effect {
public:
    static constexpr std::size_t kRate = param_at(kTremoloParams, "rate");
    static constexpr std::size_t kSync = param_at(kTremoloParams, "sync");
    static constexpr std::size_t kDepth = param_at(kTremoloParams, "depth");
    static constexpr std::size_t kShape = param_at(kTremoloParams, "shape");
    static constexpr std::size_t kPan = param_at(kTremoloParams, "pan");

    explicit Tremolo(std::uint32_t sample_rate);

    void process(std::span<float> left, std::span<float> right) override;
    std::span<const EffectParam> params() const override { return params_.table(); }
    // A NaN "sync" turns sync off.
    void set_param(std::size_t index, float value) override;
    float param_value(std::size_t index) const override { return params_.value(index); }
    // Stores the tempo held to 20..600 BPM.
    void set_tempo(float bpm) override;
    // The LFO back to phase 0 (until the song clock next gives it a place) and the depth ramp
    // restarted.
    void reset() override;
    void locate(bool running, double seconds, double beats) override { lfo_.locate(running, seconds, beats); }
    // A lane driving the rate, while "sync" is off, gives the LFO its phase (SongLfo::follow)
    // from the rate the effect has of its own (the last one set outside a block the lane drives).
    void follow_lane(std::size_t index, double start, double integral) override;

    float rate() const { return params_[kRate]; }
    float sync() const { return params_[kSync]; }
    float depth() const { return params_[kDepth]; }
    float shape() const { return params_[kShape]; }
    float tempo() const { return tempo_; }
    bool pan() const { return params_.on(kPan); }
    // The LFO's rate in Hz as the next block uses it.
    float lfo_rate() const { return sync() > 0.0f ? tempo_ / 60.0f / sync() : rate(); }

private:
    float sample_rate_;
    ParamValues<kTremoloParams.size()> params_{kTremoloParams};
    float tempo_ = 120.0f;
    SongLfo lfo_;
    ParamRamp depth_ramp_;
    float own_rate_ = kTremoloParams[kRate].default_value;
    bool lane_drives_rate_ = false;  // in the next block
};

}  // namespace ortle::audio

#pragma once
// The delays ("delay.digital", "delay.tape", "delay.analog"): one stereo pair of 2.5-second lines
// with feedback, tone and wet/dry mix. Tape and analog add wow and flutter (a drifting and a
// wobbling delay time) and saturate what is fed back; analog adds a bucket-brigade stage (a
// clocked device whose clock follows the delay time, with its filters, compander, clock noise and
// sample-and-hold). Every buffer exists from construction on: processing allocates nothing.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "ortle/audio/dsp/effect.hpp"

namespace ortle::audio {

enum class DelayMode : std::uint8_t { digital = 0, tape = 1, analog = 2 };

class DelayEffect final : public Effect {
public:
    DelayEffect(DelayMode mode, std::uint32_t sample_rate);

    void process(std::span<float> left, std::span<float> right) override;
    // "time" 1..2400 ms, "sync" beats (0 or less: off), "feedback" 0..0.98, "mix" 0..1,
    // "tone" 200..18000 Hz, "wow" and "flutter" 0..1, "wobble" both, "pingPong" (from 0.5 up).
    void set_param(std::string_view name, float value) override;
    // Stores the tempo held to 20..600 BPM.
    void set_tempo(float bpm) override;
    // Silences the lines and the filters; the next block starts delay time and mix without a glide.
    void reset() override;

    DelayMode mode() const { return mode_; }
    std::size_t line_length() const { return line_left_.size(); }
    float time_ms() const { return time_ms_; }
    float sync_beats() const { return sync_beats_; }
    float feedback() const { return feedback_; }
    float mix() const { return mix_param_; }
    float tone_hz() const { return tone_hz_; }
    float wow() const { return wow_; }
    float flutter() const { return flutter_; }
    float tempo() const { return tempo_bpm_; }
    bool ping_pong() const { return ping_pong_; }
    std::uint32_t rng() const { return rng_; }
    float current_delay() const { return current_delay_; }
    const ParamRamp& mix_smoother() const { return mix_; }
    // The delay in samples the next block aims at.
    float target_delay() const;
    // Hold updates of the bucket-brigade stage so far (analog).
    std::uint64_t clock_ticks() const { return clock_ticks_; }

private:
    // The per-channel filter states.
    struct Channel {
        float s1 = 0, s2 = 0;            // feedback tone
        float i1 = 0, i2 = 0;            // input pre-filter
        float lo = 0;                    // low cut
        float env_w = 0, b1 = 0, b2 = 0, hold = 0;  // bucket-brigade write stage
        float r1 = 0, r2 = 0, env_r = 0;           // bucket-brigade read stage
    };

    std::uint32_t next_random();

    std::vector<float> line_left_;
    std::vector<float> line_right_;
    ParamRamp mix_;
    std::uint64_t write_pos_ = 0;
    Channel ch_[2];
    float sample_rate_;
    float time_ms_ = 375.0f;
    float sync_beats_ = 0.0f;
    float feedback_ = 0.35f;
    float mix_param_ = 0.3f;
    float tone_hz_;
    float wow_;
    float flutter_;
    float tempo_bpm_ = 120.0f;
    float current_delay_;
    float lfo_time_ = 0.0f;
    float drift_ = 0.0f;
    std::uint32_t rng_ = 0x2545F491u;
    float clock_phase_ = 0.0f;
    std::uint64_t clock_ticks_ = 0;
    bool ping_pong_ = false;
    bool delay_started_ = false;
    DelayMode mode_;
};

// The delay of a mode at a rate (a mode beyond analog is taken as digital).
std::unique_ptr<Effect> new_delay(std::uint8_t mode, std::uint32_t sample_rate);

}  // namespace ortle::audio

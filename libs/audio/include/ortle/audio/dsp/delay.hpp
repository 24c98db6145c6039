// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The delays ("delay.digital", "delay.tape", "delay.analog"): one stereo pair of 2.5-second lines
// with feedback, tone and wet/dry mix. Tape and analog add wow and flutter (a drifting and a
// wobbling delay time) and saturate what is fed back; analog adds a bucket-brigade stage (a
// clocked device whose clock follows the delay time, with its filters, compander, clock noise and
// sample-and-hold). Every buffer exists from construction on: processing allocates nothing.
// The wow and flutter follow the song clock: their time is the song frame (taken where the clock
// starts or jumps, counted on from there), and their noise a hash of that frame, so live
// playback and an export drift alike at the same place.

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "ortle/audio/dsp/effect.hpp"

namespace ortle::audio {

enum class DelayMode : std::uint8_t { digital = 0, tape = 1, analog = 2 };

// The delays' one layout, whose defaults of tone, wow and flutter differ: time in ms, "sync" in
// beats (0 off: the time applies; any length above 0 is kept), feedback, tone (the fed-back
// signal's corner) in Hz, wow (a slow drift of the delay time) and flutter (a fast wobble),
// ping-pong, mix; and "wobble", which sets wow and flutter at once.
constexpr std::array<EffectParam, 9> delay_params(float tone, float wow, float flutter) {
    return {{continuous("time", 1.0f, 2400.0f, 375.0f),
             continuous("sync", 0.0f, std::numeric_limits<float>::infinity(), 0.0f),
             continuous("feedback", 0.0f, 0.98f, 0.35f), continuous("tone", 200.0f, 18000.0f, tone),
             continuous("wow", 0.0f, 1.0f, wow), continuous("flutter", 0.0f, 1.0f, flutter), toggle("pingPong"),
             continuous("mix", 0.0f, 1.0f, 0.3f), not_offered(continuous("wobble", 0.0f, 1.0f, 0.0f))}};
}
inline constexpr std::array kDigitalDelayParams = delay_params(12000.0f, 0.0f, 0.0f);
inline constexpr std::array kTapeDelayParams = delay_params(4500.0f, 0.35f, 0.3f);
inline constexpr std::array kAnalogDelayParams = delay_params(2600.0f, 0.2f, 0.15f);

class DelayEffect final : public Effect {
public:
    static constexpr std::size_t kTime = param_at(kDigitalDelayParams, "time");
    static constexpr std::size_t kSync = param_at(kDigitalDelayParams, "sync");
    static constexpr std::size_t kFeedback = param_at(kDigitalDelayParams, "feedback");
    static constexpr std::size_t kTone = param_at(kDigitalDelayParams, "tone");
    static constexpr std::size_t kWow = param_at(kDigitalDelayParams, "wow");
    static constexpr std::size_t kFlutter = param_at(kDigitalDelayParams, "flutter");
    static constexpr std::size_t kPingPong = param_at(kDigitalDelayParams, "pingPong");
    static constexpr std::size_t kMix = param_at(kDigitalDelayParams, "mix");
    static constexpr std::size_t kWobble = param_at(kDigitalDelayParams, "wobble");

    DelayEffect(DelayMode mode, std::uint32_t sample_rate);

    void process(std::span<float> left, std::span<float> right) override;
    std::span<const EffectParam> params() const override { return params_.table(); }
    // "wobble" keeps the last value given and stores it into wow and flutter by their rules.
    void set_param(std::size_t index, float value) override;
    float param_value(std::size_t index) const override { return params_.value(index); }
    // Stores the tempo held to 20..600 BPM.
    void set_tempo(float bpm) override;
    // Silences the lines and the filters; the next block starts delay time and mix without a glide.
    void reset() override;
    // Where the song clock starts or jumps, the modulation's frame becomes the song's there. The
    // bucket-brigade clock then takes the phase one that ran from the song's start has there
    // when its rate is a function of nothing but the settings (no wow, flutter or drift, the
    // delay time settled): the song frame times its rate. Otherwise (its rate follows the drift
    // and the glide, filters whose state is the whole way there) it starts a new period.
    void locate(bool running, double seconds, double beats) override;

    DelayMode mode() const { return mode_; }
    std::size_t line_length() const { return line_left_.size(); }
    float time_ms() const { return params_[kTime]; }
    float sync_beats() const { return params_[kSync]; }
    float feedback() const { return params_[kFeedback]; }
    float mix() const { return params_[kMix]; }
    float tone_hz() const { return params_[kTone]; }
    float wow() const { return params_[kWow]; }
    float flutter() const { return params_[kFlutter]; }
    float tempo() const { return tempo_bpm_; }
    bool ping_pong() const { return params_.on(kPingPong); }
    // The last noise value drawn (0x2545F491 before the first).
    std::uint32_t rng() const { return rng_; }
    // The modulation's frame: the song frame of the last sample processed, or counted on from it.
    std::uint64_t lfo_frame() const { return lfo_frame_; }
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

    // The noise value of stream `stream` (0 the drift, 1 and 2 the left and right clock noise) at
    // the modulation's frame.
    std::uint32_t next_random(std::uint32_t stream);

    std::vector<float> line_left_;
    std::vector<float> line_right_;
    ParamRamp mix_;
    std::uint64_t write_pos_ = 0;
    Channel ch_[2];
    float sample_rate_;
    ParamValues<kDigitalDelayParams.size()> params_;
    float tempo_bpm_ = 120.0f;
    float current_delay_;
    std::uint64_t lfo_frame_ = 0;
    bool following_ = false;  // the song clock ran on into the next block from lfo_frame_
    float drift_ = 0.0f;
    std::uint32_t rng_ = 0x2545F491u;
    double clock_phase_ = 0.0;
    bool clock_pending_ = false;  // the clock jumped: the next block places the phase
    std::uint64_t clock_ticks_ = 0;
    bool delay_started_ = false;
    DelayMode mode_;
};

// The delay of a mode at a rate (a mode beyond analog is taken as digital).
std::unique_ptr<Effect> new_delay(std::uint8_t mode, std::uint32_t sample_rate);

}  // namespace ortle::audio

// The delays on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/dsp/delay.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/param_rules.hpp"

namespace ortle::audio {

namespace {

constexpr float kFullTurn = 6.2831853f;
// A clock phase this close under a whole cycle is the cycle's end: a rate of a tenth of the
// sample rate summed ten times in double precision falls short of 1 by a rounding.
constexpr double kWholeCycle = 1e-9;

// The coefficient of a one-pole low-pass with corner `hz`: s += (x − s) × a.
float one_pole(float hz, float sample_rate) { return 1.0f - std::exp(-kFullTurn * hz / sample_rate); }

// A random value of the generator as noise in −1..1.
float noise_of(std::uint32_t value) { return static_cast<float>(value >> 8) * (1.0f / 8388608.0f) - 1.0f; }

}  // namespace

void DelayEffect::set_param(std::size_t index, float value) {
    if (!params_.store(index, value) || index != kWobble) return;
    params_.store(kWow, value);
    params_.store(kFlutter, value);
}

void DelayEffect::set_tempo(float bpm) { store_tempo(tempo_bpm_, bpm); }

void DelayEffect::reset() {
    std::fill(line_left_.begin(), line_left_.end(), 0.0f);
    std::fill(line_right_.begin(), line_right_.end(), 0.0f);
    ch_[0] = Channel{};
    ch_[1] = Channel{};
    delay_started_ = false;
    mix_.restart();
}

float DelayEffect::target_delay() const {
    const float sync = sync_beats();
    const float ms = sync > 0.0f ? sync * 60000.0f / std::max(tempo_bpm_, 1.0f) : time_ms();
    const float longest = static_cast<float>(line_left_.size()) - 4.0f;
    return std::clamp(ms * sample_rate_ / 1000.0f, 1.0f, longest);
}

std::uint32_t DelayEffect::next_random(std::uint32_t stream) {
    // A 64-bit mix (splitmix64's finaliser) of the frame and the stream: the same value at the
    // same song frame however the frame was reached.
    std::uint64_t x = lfo_frame_ * 3u + stream + 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    rng_ = static_cast<std::uint32_t>(x >> 32);
    return rng_;
}

void DelayEffect::locate(bool running, double seconds, double /*beats*/) {
    if (!running || !(seconds >= 0.0) || !(seconds * sample_rate_ < 9.0e18)) {
        following_ = false;
        return;
    }
    const auto frame = static_cast<std::uint64_t>(std::llround(seconds * static_cast<double>(sample_rate_)));
    const std::uint64_t apart = frame > lfo_frame_ ? frame - lfo_frame_ : lfo_frame_ - frame;
    // Within a frame of where the last block ended the clock ran on.
    if (following_ && apart <= 1) return;
    lfo_frame_ = frame;
    clock_pending_ = true;
    following_ = true;
}

void DelayEffect::process(std::span<float> left, std::span<float> right) {
    const std::size_t frames = std::min(left.size(), right.size());
    const float sr = sample_rate_;
    const std::size_t length = line_left_.size();
    const float line = static_cast<float>(length);

    const float target = target_delay();
    if (!delay_started_) {
        current_delay_ = target;
        delay_started_ = true;
    }
    mix_.update(mix());

    const bool analog = mode_ == DelayMode::analog;
    const bool tape = mode_ == DelayMode::tape;
    const float a_tone = one_pole(tone_hz(), sr);
    const float a_low = one_pole(analog ? 150.0f : 60.0f, sr);
    const float a_in = one_pole((analog ? 1.3f : 1.6f) * tone_hz(), sr);
    const float a_env = one_pole(10.0f, sr);
    const float a_drift = one_pole(0.7f, sr);
    const float fb = feedback();
    const float glide = 0.05f * sr;
    const float wow = this->wow();
    const float flutter = this->flutter();
    const bool ping_pong = this->ping_pong();
    const bool modulated = wow > 0.0f || flutter > 0.0f;
    // The clock's rate as the loop below finds it for an unmodulated, settled delay.
    const auto clock_of = [&](float d) { return std::min(4096.0f * sr / std::max(d, 1.0f), sr); };
    if (clock_pending_) {
        clock_pending_ = false;
        clock_phase_ = 0.0;
        if (analog && !modulated && current_delay_ == target) {
            const double cycles = static_cast<double>(lfo_frame_) *
                                  (static_cast<double>(clock_of(std::clamp(target, 1.0f, line - 2.0f))) / sr);
            clock_phase_ = std::max(cycles - std::floor(cycles + kWholeCycle), 0.0);
        }
    }

    for (std::size_t n = 0; n < frames; ++n) {
        const float in[2] = {left[n], right[n]};
        current_delay_ += (target - current_delay_) / glide;

        float m = 0.0f;
        // The modulation's frame moves on with every sample, modulated or not.
        ++lfo_frame_;
        if (modulated) {
            const auto t = static_cast<float>(std::fmod(static_cast<double>(lfo_frame_) / sr, 1000.0));
            drift_ += (noise_of(next_random(0)) - drift_) * a_drift;
            const float dr = std::clamp(18.0f * drift_, -1.0f, 1.0f);
            const float wow_term = wow * (0.4f * dr + 0.6f * std::sin(3.1415927f * t)) * 0.004f;
            const float flutter_term =
                flutter * (0.3f * std::sin(74.769905f * t) + 0.7f * std::sin(45.867256f * t)) * 0.00035f;
            m = (wow_term + flutter_term) * sr;
        }
        const float d = std::clamp(current_delay_ + m, 1.0f, line - 2.0f);

        const double r = static_cast<double>(write_pos_) + static_cast<double>(length) - static_cast<double>(d);
        const double k = std::floor(r);
        const float frac = static_cast<float>(r - k);
        const std::size_t k0 = static_cast<std::size_t>(k) % length;
        const std::size_t k1 = (k0 + 1) % length;
        float y[2] = {line_left_[k0] + (line_left_[k1] - line_left_[k0]) * frac,
                      line_right_[k0] + (line_right_[k1] - line_right_[k0]) * frac};

        float a_bbd = 0.0f;
        bool tick = false;
        if (analog) {
            const float clock = clock_of(d);
            a_bbd = one_pole(std::min(0.3f * clock, 0.45f * sr), sr);
            clock_phase_ += static_cast<double>(clock) / sr;
            tick = clock_phase_ >= 1.0 - kWholeCycle;
            if (tick) clock_phase_ = std::max(clock_phase_ - std::floor(clock_phase_ + kWholeCycle), 0.0);
            if (tick) ++clock_ticks_;
        }

        float wet[2];
        float fbk[2];
        float feed[2];
        for (int c = 0; c < 2; ++c) {
            Channel& s = ch_[c];
            if (analog) {
                s.r1 += (y[c] - s.r1) * a_bbd;
                s.r2 += (s.r1 - s.r2) * a_bbd;
                s.env_r += (std::fabs(s.r2) - s.env_r) * a_env;
                wet[c] = s.r2 * std::min(s.env_r / 0.1f, 30.0f);
            } else {
                wet[c] = y[c];
            }
            s.s1 += (wet[c] - s.s1) * a_tone;
            if (analog) {
                s.s2 += (s.s1 - s.s2) * a_tone;
                s.lo += (s.s2 - s.lo) * a_low;
                fbk[c] = std::tanh(1.6f * fb * (s.s2 - s.lo)) / 1.6f;
                s.i1 += (in[c] - s.i1) * a_in;
                s.i2 += (s.i1 - s.i2) * a_in;
                feed[c] = s.i2;
            } else if (tape) {
                s.lo += (s.s1 - s.lo) * a_low;
                fbk[c] = std::tanh(fb * (s.s1 - s.lo));
                s.i1 += (in[c] - s.i1) * a_in;
                feed[c] = s.i1;
            } else {
                fbk[c] = fb * s.s1;
                feed[c] = in[c];
            }
        }

        float w[2];
        if (ping_pong) {
            w[0] = fbk[1] + (feed[0] + feed[1]) * 0.5f;
            w[1] = fbk[0];
        } else {
            w[0] = fbk[0] + feed[0];
            w[1] = fbk[1] + feed[1];
        }

        if (analog) {
            const float noise[2] = {noise_of(next_random(1)) * 0.0006f, noise_of(next_random(2)) * 0.0006f};
            for (int c = 0; c < 2; ++c) {
                Channel& s = ch_[c];
                s.env_w += (std::fabs(w[c]) - s.env_w) * a_env;
                const float g = std::min(std::sqrt(0.1f / std::max(s.env_w, 0.0001f)), 30.0f);
                s.b1 += (g * w[c] - s.b1) * a_bbd;
                s.b2 += (s.b1 - s.b2) * a_bbd;
                if (tick) s.hold = std::tanh((noise[c] + s.b2) * 1.5f) / 1.5f;
                w[c] = s.hold;
            }
        }

        line_left_[write_pos_] = w[0];
        line_right_[write_pos_] = w[1];
        write_pos_ = (write_pos_ + 1) % length;

        const float mx = mix_.advance();
        left[n] = (1.0f - mx) * in[0] + mx * wet[0];
        right[n] = (1.0f - mx) * in[1] + mx * wet[1];
    }
}

}  // namespace ortle::audio

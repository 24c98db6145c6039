// The drive pedals on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/dsp/drive.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/param_rules.hpp"
#include "ortle/base/numbers.hpp"

namespace ortle::audio {

namespace {

// A one-pole low-pass on its memory.
inline float low_pass(float& m, float x, float c) {
    m += (x - m) * c;
    return m;
}

const float kTanh02 = std::tanh(0.2f);
const float kTanh035 = std::tanh(0.35f);

}  // namespace

// The one-pole coefficients of a block.
struct Drive::Coefficients {
    float tone, c720, fc, c723, c1500, c60, c8000, c75, c220, c1600, c450, c5000, c15, c55;
    std::uint32_t crush_length;
};

void Drive::set_param(std::size_t index, float value) { params_.store(index, value); }

void Drive::reset() {
    channels_ = {};
    gain_ramp_.restart();
    root_ramp_.restart();
    level_ramp_.restart();
}

namespace {

using Channel = Drive::Channel;
using Coefficients = Drive::Coefficients;

// g, √g and the output level of one frame.
struct Gains {
    float g, root, level;
};

struct Screamer {
    float operator()(Channel& ch, const Coefficients& c, const Gains& k, float x) const {
        const float l = low_pass(ch.s[0], x, c.c720);
        const float h = low_pass(ch.s[1], k.g * (x - l), c.fc);
        const float y = shape(ShaperFn::tanh, ch.a, h / 0.6f);
        const float q = x + 0.6f * y;
        const float v = low_pass(ch.s[2], q, c.c723);
        return v + 0.55f * (q - v);
    }
};

struct Breaker {
    float operator()(Channel& ch, const Coefficients& c, const Gains& k, float x) const {
        const float l = low_pass(ch.s[0], x, c.c1500);
        const float q = x + 0.5f * (x - l);
        const float b = low_pass(ch.s[1], q, c.c60);
        const float y = shape(ShaperFn::tanh, ch.b, (q - b) * k.root / 4.5f);
        const float u = low_pass(ch.s[2], 4.5f * k.root * y, c.c8000) / 1.2f;
        return 0.6f * shape(ShaperFn::algebraic, ch.a, u);
    }
};

template <int Mode>
struct Distortion {
    float operator()(Channel& ch, const Coefficients& c, const Gains& k, float x) const {
        const float l = low_pass(ch.s[0], x, c.c75);
        const float x1 = x - l;
        const float a = low_pass(ch.s[1], x1, c.c220);
        const float b = low_pass(ch.s[2], x1, c.c1600);
        const float m = low_pass(ch.s[3], x1, c.c450);
        const float p = x1 + 0.8f * a + 0.6f * (b - m);
        float d;
        if constexpr (Mode == 0) {
            const float y = shape(ShaperFn::tanh, ch.a, 2.0f * k.root * p + 0.2f);
            const float t = low_pass(ch.s[4], y - kTanh02, c.c5000);
            d = shape(ShaperFn::tanh, ch.b, 1.5f * k.root * t);
        } else if constexpr (Mode == 1) {
            d = shape(ShaperFn::clip, ch.a, k.g * p);
        } else if constexpr (Mode == 2) {
            const float y = shape(ShaperFn::tanh, ch.b, 0.5f * k.g * p);
            d = shape(ShaperFn::sine, ch.a, 2.6f * y);
        } else if constexpr (Mode == 3) {
            const float y = shape(ShaperFn::tanh, ch.a, 0.5f * k.g * p);
            d = 0.45f * y + 0.9f * shape(ShaperFn::abs, ch.b, y);
        } else {
            const float y = shape(ShaperFn::tanh, ch.a, 0.5f * k.g * p);
            if (ch.crush_counter == 0) {
                ch.crush_value = std::round(6.0f * y) / 6.0f;
                ch.crush_counter = c.crush_length;
            }
            d = ch.crush_value;
            --ch.crush_counter;
        }
        const float d1 = d - low_pass(ch.dc, d, c.c15);
        const float d2 = d1 - low_pass(ch.s[5], d1, c.c55);
        const float e = low_pass(ch.s[6], d2, c.tone);
        return low_pass(ch.s[7], e, c.tone);
    }
};

struct Fuzz {
    const std::array<float, 16>* taps;

    float operator()(Channel& ch, const Coefficients& c, const Gains& k, float x) const {
        const std::array<float, 16>& h = *taps;
        ch.input_pos = (ch.input_pos + 15) & 15;
        ch.inputs[ch.input_pos] = x;
        ch.inputs[ch.input_pos + 16] = x;
        const float* in = &ch.inputs[ch.input_pos];
        float odd = 0.0f;
        for (int i = 0; i < 16; ++i) odd += h[i] * in[i];
        odd *= 2.0f;
        const float even = in[7];
        const float ya = shape(ShaperFn::tanh, ch.a, k.g * odd + 0.35f) - kTanh035;
        const float yb = shape(ShaperFn::tanh, ch.a, k.g * even + 0.35f) - kTanh035;

        ch.output_pos = (ch.output_pos + 15) & 15;
        ch.outputs[ch.output_pos] = ya;
        ch.outputs[ch.output_pos + 16] = ya;
        ch.delay[ch.delay_pos] = yb;
        ch.delay_pos = ch.delay_pos == 8 ? 0 : ch.delay_pos + 1;
        const float late_even = ch.delay[ch.delay_pos];  // written 8 samples ago
        const float* out = &ch.outputs[ch.output_pos];
        float o = 0.0f;
        for (int i = 0; i < 16; ++i) o += h[i] * out[i];
        o += 0.5f * late_even;
        return o - low_pass(ch.dc, o, c.c15);
    }
};

}  // namespace

template <class Stage>
void Drive::run(std::span<float> left, std::span<float> right, const Stage& stage) {
    const float fs = sample_rate_;
    const auto pole = [fs](float f) {
        return 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * std::min(f, 0.45f * fs) / fs);
    };
    const float g = db_to_gain(params_[kGain]);
    gain_ramp_.update(g);
    root_ramp_.update(std::sqrt(g));
    level_ramp_.update(db_to_gain(params_[kLevel]));
    // The corner of a 51 pF capacitor across the drive resistance.
    const float fc = 1.0f / (std::max(4700.0f * (g - 1.0f), 1.0f) * 3.2044245e-10f);
    const Coefficients c{pole(params_[kTone]),  pole(720.0f),  pole(fc),     pole(723.0f),  pole(1500.0f),
                         pole(60.0f),  pole(8000.0f), pole(75.0f),  pole(220.0f),  pole(1600.0f),
                         pole(450.0f), pole(5000.0f), pole(15.0f),  pole(55.0f),
                         std::max<std::uint32_t>(1, base::round_to<std::uint32_t>(fs / 6000.0f))};

    Gains k{gain_ramp_.current(), root_ramp_.current(), level_ramp_.current()};
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (gain_ramp_.moving() || root_ramp_.moving() || level_ramp_.moving()) {
            k = Gains{gain_ramp_.advance(), root_ramp_.advance(), level_ramp_.advance()};
        }
        Channel& l = channels_[0];
        left[i] = low_pass(l.tone, stage(l, c, k, left[i]), c.tone) * k.level;
        Channel& r = channels_[1];
        right[i] = low_pass(r.tone, stage(r, c, k, right[i]), c.tone) * k.level;
    }
}

void Drive::process(std::span<float> left, std::span<float> right) {
    switch (variant_) {
        case DriveVariant::overdrive:
            if (mode() == 0) {
                run(left, right, Screamer{});
            } else {
                run(left, right, Breaker{});
            }
            break;
        case DriveVariant::distortion:
            switch (mode()) {
                case 0: run(left, right, Distortion<0>{}); break;
                case 1: run(left, right, Distortion<1>{}); break;
                case 2: run(left, right, Distortion<2>{}); break;
                case 3: run(left, right, Distortion<3>{}); break;
                default: run(left, right, Distortion<4>{}); break;
            }
            break;
        case DriveVariant::fuzz: run(left, right, Fuzz{&taps_}); break;
    }
}

}  // namespace ortle::audio

// The electric piano's audio-thread side: messages and rendering, on the fixed voice array.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ortle/sampler/epiano/epiano.hpp"
#include "voice_slot.hpp"

namespace ortle::sampler {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The factor per sample that brings a level down to 1/e after the given seconds. The 1 ms minimum
// prevents a division by zero.
double decay_factor(double seconds, double rate) { return std::exp(-1.0 / (std::max(seconds, 0.001) * rate)); }

}  // namespace

// Sets only the rotation per sample of the two partials, the second at 6.9 times the first. The
// oscillator state is left alone, so a bend during a note changes pitch without a jump.
void Epiano::tune(Voice& v) const {
    v.frequency = 440.0 * std::exp2((static_cast<double>(v.key) - 69.0 + bend_[v.channel]) / 12.0);
    const double w1 = kTwoPi * v.frequency / sample_rate_;
    const double w2 = kTwoPi * 6.9 * v.frequency / sample_rate_;
    v.cos1 = std::cos(w1);
    v.sin1 = std::sin(w1);
    v.cos2 = std::cos(w2);
    v.sin2 = std::sin(w2);
}

// e^−4.6 is about 0.01, so the fundamental falls to 1% in the release time and the bell in half of
// it.
void Epiano::release(Voice& v) const {
    v.stage = Stage::Released;
    v.k1 = decay_factor(release_ / 4.6, sample_rate_);
    v.k2 = decay_factor(release_ / 4.6 * 0.5, sample_rate_);
}

void Epiano::note_on(std::uint8_t ch, std::uint8_t key, std::uint8_t velocity) {
    const std::uint64_t stamp = counter_++;
    const double k = key;
    const double vel = static_cast<double>(velocity & 0x7F) / 127.0;
    // Thins the bell above key 84: at key 108 the cut reaches its limit of 0.8 and leaves a fifth.
    const double hi_cut = std::clamp((k - 84.0) / 30.0, 0.0, 0.8);
    const double bell_time = std::clamp(0.35 * std::exp2(-(k - 60.0) / 30.0), 0.05, 0.8);
    // 7.5 s at key 48, halved every 16 keys upwards, so key 64 gets 3.75 s before the decay
    // setting is applied.
    const double fundamental_time = std::clamp(7.5 * std::exp2(-(k - 48.0) / 16.0), 0.4, 14.0) * decay_;
    // At a velocity setting of 0 every note gets 1; at 0.8 the softest approach 0.2.
    const double amp = (1.0 - velocity_) + velocity_ * std::pow(vel, 1.3);
    const double bell_amp = (1.0 - hi_cut) * ((std::pow(vel, 1.6) * 0.85 + 0.15) * bell_ * 0.35) * amp;
    Voice& v = note_on_slot(voices_, key, ch, [](const Voice& x) { return x.stage == Stage::Free; });
    // The slot may hold an earlier note, so everything is reset before the new values go in.
    v = Voice{};
    v.key = key;
    v.channel = ch;
    tune(v);
    v.y1 = amp;
    v.k1 = decay_factor(fundamental_time, sample_rate_);
    v.y2 = bell_amp;
    v.k2 = decay_factor(bell_time, sample_rate_);
    v.stamp = stamp;
    v.held = true;
    v.stage = Stage::Sounding;
}

void Epiano::note_off(std::uint8_t ch, std::uint8_t key) {
    for (Voice& v : voices_) {
        // A voice whose key is already up is passed over, so a repeated note under the pedal does
        // not touch the earlier one.
        if (v.stage == Stage::Free || v.channel != ch || v.key != key || !v.held) continue;
        v.held = false;
        if (sustain_[ch]) v.sustained = true;
        else release(v);
    }
}

void Epiano::handle_midi(std::uint8_t channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    const std::uint8_t ch = channel & 0x0F;
    const std::uint8_t key = data1 & 0x7F;
    switch (status >> 4) {
    case 0x9:
        // In MIDI a note-on with velocity 0 means note-off.
        if (data2 != 0) note_on(ch, key, data2);
        else note_off(ch, key);
        break;
    case 0x8: note_off(ch, key); break;
    case 0xB:
        if (data1 == 64) {
            sustain_[ch] = data2 >= 64;
            if (!sustain_[ch])
                for (Voice& v : voices_)
                    if (v.stage != Stage::Free && v.channel == ch && v.sustained) {
                        v.sustained = false;
                        release(v);
                    }
        } else if (data1 == 120) {
            // Controllers 120 and 123 act on the voices of all channels, not just ch.
            all_notes_off(true);
        } else if (data1 == 123) {
            all_notes_off(false);
        }
        break;
    case 0xE:
        // Joins two 7-bit halves into a range of ±2 semitones around 8192: data2 = 96 with data1 =
        // 0 gives 12288, one semitone up.
        bend_[ch] = (static_cast<double>(data2 * 128 + data1) - 8192.0) / 8192.0 * 2.0;
        for (Voice& v : voices_)
            if (v.stage != Stage::Free && v.channel == ch) tune(v);
        break;
    default: break;
    }
}

void Epiano::all_notes_off(bool hard) {
    if (hard) {
        for (Voice& v : voices_) v.stage = Stage::Free;
        // Clears the output filter as well, or its remainder would still sound after the cut.
        left_ = right_ = 0;
        return;
    }
    // The pedals are cleared too, so later note-offs release at once.
    sustain_.fill(false);
    for (Voice& v : voices_) {
        if (v.stage == Stage::Free) continue;
        v.held = false;
        v.sustained = false;
        release(v);
    }
}

bool Epiano::is_idle() const {
    return std::all_of(voices_.begin(), voices_.end(), [](const Voice& v) { return v.stage == Stage::Free; });
}

// Each voice runs two decaying oscillators through a curved pickup response and a high-pass; the
// sum is saturated, given tremolo and smoothed by a low-pass. Voice, filter and tremolo state
// carries over between calls, so block borders are not heard.
void Epiano::render(std::span<float> left, std::span<float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    const double lp = 1.0 - std::exp(-kTwoPi * 7000.0 / sample_rate_);
    const double hp = 1.0 - kTwoPi * 20.0 / sample_rate_;
    // Fades a new voice in over 1.5 ms, 72 samples at 48 kHz, to avoid a click.
    const double ramp_step = 1.0 / (0.0015 * sample_rate_);
    const double d = 2.4 - 1.25 * bark_;
    const double b = d * d + 0.36;
    // The inverse of the curve's slope at rest, so quiet notes keep their level while bark changes
    // the distortion.
    const double pickup_scale = std::pow(b, 1.5) / d;
    const double inv_sqrt_b = 1.0 / std::sqrt(b);
    const double drive = 1.0 + 4.0 * drive_;
    const double gain = output_gain_ * 0.28;
    const double trem_step = kTwoPi * trem_rate_ / sample_rate_;
    for (std::size_t i = 0; i < n; ++i) {
        double sum = 0;
        for (Voice& v : voices_) {
            if (v.stage == Stage::Free) continue;
            // The four new values are computed before any is stored, because each rotation needs
            // both old coordinates.
            const double x1 = (v.x1 * v.cos1 - v.y1 * v.sin1) * v.k1;
            const double y1 = (v.cos1 * v.y1 + v.x1 * v.sin1) * v.k1;
            const double x2 = (v.x2 * v.cos2 - v.y2 * v.sin2) * v.k2;
            const double y2 = (v.cos2 * v.y2 + v.x2 * v.sin2) * v.k2;
            const double u = (v.y1 + v.y2) * v.ramp;
            v.ramp = std::min(v.ramp + ramp_step, 1.0);
            v.x1 = x1;
            v.y1 = y1;
            v.x2 = x2;
            v.y2 = y2;
            const double a = (d - u) * (d - u) + 0.36;
            const double p = (1.0 / std::sqrt(a) - inv_sqrt_b) * pickup_scale;
            // Passing on changes of p removes the constant offset that the uneven curve adds.
            v.highpass = v.highpass * hp + (p - v.pickup);
            v.pickup = p;
            sum += v.highpass;
            // Both partials must have died away. The ramp condition keeps a very soft new note
            // from being freed during its fade-in.
            if (std::sqrt(x1 * x1 + y1 * y1) < 0.00001 && std::sqrt(x2 * x2 + y2 * y2) < 0.00001 &&
                (v.ramp >= 1.0 || v.stage == Stage::Released))
                v.stage = Stage::Free;
        }
        const double e = std::tanh(sum * gain * drive);
        const double t = std::sin(trem_phase_);
        trem_phase_ = std::fmod(trem_phase_ + trem_step, kTwoPi);
        // With depth 0.5 and t = 1 the left gain is 0.5 and the right 1; at t = −1 they swap. In
        // mono both follow the left.
        const double g_left = 1.0 - (t + 1.0) * trem_depth_ * 0.5;
        const double g_right = stereo_ ? 1.0 - (1.0 - t) * trem_depth_ * 0.5 : g_left;
        // Dividing by drive undoes its gain for small signals, so more drive adds saturation
        // rather than level.
        left_ += (e / drive * g_left - left_) * lp;
        right_ += (e / drive * g_right - right_) * lp;
        left[i] = static_cast<float>(left_);
        right[i] = static_cast<float>(right_);
    }
}

}  // namespace ortle::sampler

// The tape instrument's audio-thread side: messages and rendering, on the fixed voice array and
// the shared, read-only tape set.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ortle/sampler/tape/tape_instrument.hpp"
#include "voice_slot.hpp"

namespace ortle::sampler {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The soft attack at a = age / attack time (0 to 4), rounded to single precision.
float attack_shape(double a) {
    return static_cast<float>((1.0 - std::exp(-3.0 * a)) * (1.0 + 0.12 * std::exp(-a) * std::sin(a * std::numbers::pi / 2.0)));
}

}  // namespace

// Tape frames advanced per output frame: the equal-tempered ratio from the recorded note to the
// bent key, times the ratio of the rates. Key 72 on a 44100 Hz tape of note 60, played at 48000 Hz
// without bend, gives 2 × 0.91875 = 1.8375.
double TapeInstrument::step_for(std::uint16_t sample, std::uint8_t key, std::uint8_t channel) const {
    const TapeSample& s = set_->samples[sample];
    return std::exp2((static_cast<double>(key) - static_cast<double>(s.note) + bend_[channel]) / 12.0) * s.sample_rate /
           sample_rate_;
}

// Drops the low eight bits, the least random ones of a linear congruential generator. The result
// runs from -1 to just below 1.
float TapeInstrument::noise() {
    noise_ = noise_ * 1664525u + 1013904223u;
    return static_cast<float>(noise_ >> 8) * 0x1p-24f * 2.0f - 1.0f;
}

void TapeInstrument::note_on(std::uint8_t ch, std::uint8_t key, std::uint8_t velocity) {
    const std::uint16_t sample = set_->key_map[key];
    const double step = step_for(sample, key, ch);
    // Stamps grow with each note, which lets note_on_slot find the voice that started longest ago
    // when no slot is free.
    const std::uint64_t stamp = counter_++;
    Voice& slot = note_on_slot(voices_, key, ch, [](const Voice& v) { return v.free; });
    const float vel = static_cast<float>(velocity) / 127.0f;
    // Replacing the whole voice restarts position, age and release. The gain blends from 1 towards
    // the squared velocity: with a setting of 0.5, velocity 64 gives 0.5 + 0.5 × 0.254 = 0.627.
    slot = Voice{sample, 0.0, step, 0.0, stamp, (1.0f - velocity_) + velocity_ * vel * vel, 1.0f, key, ch, true, false,
                  false};
}

void TapeInstrument::handle_midi(std::uint8_t channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    const std::uint8_t ch = channel & 0x0F;
    const std::uint8_t key = data1 & 0x7F;
    const int kind = status >> 4;
    if (kind == 0x9 && data2 != 0) {
        note_on(ch, key, data2 & 0x7F);
    } else if (kind == 0x8 || kind == 0x9) {
        for (Voice& v : voices_)
            if (!v.free && v.key == key && v.channel == ch && v.held) {
                // With the pedal down the voice passes from held to sustained and sounds on;
                // otherwise both flags are false and render starts its decay.
                v.held = false;
                v.sustained = sustain_[ch];
            }
    } else if (kind == 0xB) {
        if (data1 == 64) {
            sustain_[ch] = data2 >= 64;
            // Lifting the pedal releases just the voices whose key is already up; keys still held
            // keep sounding.
            if (!sustain_[ch])
                for (Voice& v : voices_)
                    if (!v.free && v.channel == ch && v.sustained) v.held = v.sustained = false;
        } else if (data1 == 120) {
            all_notes_off(true);
        } else if (data1 == 123) {
            all_notes_off(false);
        }
    } else if (kind == 0xE) {
        // The two 7-bit halves make a value centred on 8192, for a range of about two semitones
        // each way: 12288 gives +1. Sounding voices store their step, so it must be computed again
        // here.
        bend_[ch] = (static_cast<double>(data2 * 128 + data1) - 8192.0) / 8192.0 * 2.0;
        for (Voice& v : voices_)
            if (!v.free && v.channel == ch) v.step = step_for(v.sample, v.key, ch);
    }
}

// A hard stop frees the voices at once and leaves the pedals as they are. A soft one lifts the
// pedals on all channels and lets render fade the voices out.
void TapeInstrument::all_notes_off(bool hard) {
    if (hard) {
        for (Voice& v : voices_) v.free = true;
        return;
    }
    sustain_.fill(false);
    for (Voice& v : voices_)
        if (!v.free) v.held = v.sustained = false;
}

bool TapeInstrument::is_idle() const {
    return std::all_of(voices_.begin(), voices_.end(), [](const Voice& v) { return v.free; });
}

void TapeInstrument::render(std::span<float> left, std::span<float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    const TapeSet& set = *set_;
    const float b = std::exp(static_cast<float>(-kTwoPi * tone_ / sample_rate_));
    // The release level falls by a factor of e^-4.6, about 0.01 or -40 dB, over the release time.
    const auto c = static_cast<float>(std::exp(-1.0 / (release_ / 4.6 * sample_rate_)));
    const float drive = 1.0f + 3.0f * drive_;
    const float hiss = hiss_ * 0.004f;
    const double wow_step = kTwoPi * 0.55 / sample_rate_;
    const double flutter_step = kTwoPi * 8.5 / sample_rate_;
    const double frame_time = 1.0 / sample_rate_;
    // In octaves: a new note starts slightly flat and rises to pitch. The floor of 0.2 leaves a
    // scoop of 3 cents even with wow at 0.
    const double scoop_depth = std::max(wow_, 0.2) * -15.0 / 1200.0;
    const auto dc_keep = static_cast<float>(1.0 - kTwoPi * 50.0 / sample_rate_);
    const float full_shape = attack_shape(4.0);
    for (std::size_t i = 0; i < n; ++i) {
        // Wow, flutter and drift add up in cents, at most 16.5 with the setting at 1. One factor
        // serves all voices, so a chord wavers together.
        const double m = std::exp2((std::sin(wow_phase_) * 9.0 + std::sin(flutter_phase_) * 3.5 + drift_ * 4.0) * wow_ / 1200.0);
        wow_phase_ = std::fmod(wow_phase_ + wow_step, kTwoPi);
        flutter_phase_ = std::fmod(flutter_phase_ + flutter_step, kTwoPi);
        drift_ = std::clamp(drift_ * 0.99995 + static_cast<double>(noise()) * 0.00005 * 30.0, -1.0, 1.0);
        float sum = 0, level = 0;
        for (Voice& v : voices_) {
            if (v.free) continue;
            const std::vector<float>& s = set.samples[v.sample].samples;
            const auto length = static_cast<double>(s.size());
            // Checked before the voice is read, so one that ran off its tape or decayed below -80
            // dB frees its slot without adding to this frame.
            if (v.position >= length || v.release_level < 0.0001f) {
                v.free = true;
                continue;
            }
            const double old = v.position;
            const auto j = static_cast<std::int64_t>(std::floor(old));
            // Silence outside the tape lets the four-point interpolation reach one frame back and
            // two ahead at either end.
            const auto at = [&](std::int64_t k) {
                return k < 0 || k >= static_cast<std::int64_t>(s.size()) ? 0.0f : s[static_cast<std::size_t>(k)];
            };
            const float p0 = at(j - 1), p1 = at(j), p2 = at(j + 1), p3 = at(j + 2);
            // Past four attack times the shape stays at its value for 4, and past 60 ms the scoop
            // at 1: both are taken as they are instead of computed again.
            const double a = std::min(v.age / attack_, 4.0);
            const float shape = a < 4.0 ? attack_shape(a) : full_shape;
            const double scoop = v.age < 0.06 ? std::exp2((1.0 - v.age / 0.06) * scoop_depth) : 1.0;
            v.position += v.step * m * scoop;
            v.age += frame_time;
            const float release_level = v.release_level;
            if (!v.held && !v.sustained) v.release_level *= c;
            const auto f = static_cast<float>(old - static_cast<double>(j));
            // A cubic that passes through p1 at f = 0 and p2 at f = 1, with slopes taken from the
            // neighbours on each side.
            const float value =
                p1 + f * (0.5f * (p2 - p0) +
                          f * ((p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3) + f * (1.5f * (p1 - p2) + 0.5f * (p3 - p0))));
            const float amplitude = v.gain * release_level * shape;
            sum += value * amplitude;
            level += amplitude;
        }
        // Hiss follows the square root of the summed voice amplitudes, so it fades out with the
        // notes instead of running on.
        const float h = std::sqrt(std::min(level, 6.0f)) * noise() * hiss;
        // Dividing by drive again keeps quiet signals near their level while loud ones bend
        // towards 1 / drive: a setting of 0.25 gives drive 1.75 and a ceiling of 0.57.
        const float y = std::tanh((sum + h) * drive * output_gain_) / drive;
        tone_state_ += (y - tone_state_) * (1.0f - b);
        // A one-pole high-pass that removes any constant offset; it needs the previous input and
        // output, saved just below.
        const float out = dc_out_ * dc_keep + (tone_state_ - dc_in_);
        dc_in_ = tone_state_;
        dc_out_ = out;
        left[i] = out;
        right[i] = out;
    }
}

}  // namespace ortle::sampler

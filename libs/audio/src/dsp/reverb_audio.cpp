// The reverbs on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/dsp/reverb.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/reverb_tank.hpp"

namespace ortle::audio {

namespace {

constexpr double kPi = 3.14159265358979323846;

constexpr float kDispersion = 0.3f;

// Weight a for a filter stepped as y += (x - y) * a. For a positive hz it lies between 0 and 1, so
// such a filter cannot overshoot: 40 Hz at 48000 Hz gives about 0.0052.
float one_pole(double hz, double sample_rate) {
    return static_cast<float>(1.0 - std::exp(-2.0 * kPi * hz / sample_rate));
}

}  // namespace

// Two second-order low-passes, meant to run in series, with a0 already divided out and a gain of 1
// at 0 Hz. The corner is 4750 Hz unless 0.45 of the rate is lower (3600 Hz at a rate of 8000),
// which keeps it below half the rate.
std::array<LowPassSection, 2> spring_output_sections(double sample_rate) {
    const double fc = std::min(0.45 * sample_rate, 4750.0);
    const double w0 = 2.0 * kPi * fc / sample_rate;
    const double c = std::cos(w0);
    std::array<LowPassSection, 2> sections;
    // Twice the Q of each section: about 0.54 droops early and 1.31 peaks near the corner, so the
    // two even out in series.
    const double divisors[2] = {1.0824, 2.6132};
    for (int i = 0; i < 2; ++i) {
        const double alpha = std::sin(w0) / divisors[i];
        const double a0 = 1.0 + alpha;
        sections[i] = {(1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
    }
    return sections;
}

void ReverbEffect::set_param(std::size_t index, float value) { params_.store(index, value); }

// The positions in the comb, all-pass and pre-delay rings stay where they are: in a ring of zeros
// it makes no difference where writing resumes.
void ReverbEffect::reset() {
    for (auto& side : combs_) {
        for (Comb& comb : side) {
            std::fill(comb.buffer.begin(), comb.buffer.end(), 0.0f);
            comb.store = 0;
        }
    }
    for (auto& side : allpasses_) {
        for (Allpass& pass : side) std::fill(pass.buffer.begin(), pass.buffer.end(), 0.0f);
    }
    std::fill(predelay_line_.begin(), predelay_line_.end(), 0.0f);
    if (spring_) spring_->clear();
    output_ = {};
    drive_state_ = 0;
    mix_.restart();
}

// Call once per frame. It writes before it reads, so a delay of zero would hand x straight back.
// With length 5, write position 1 and a delay of 3, the read slot is (1 + 5 - 3) % 5 = 3, filled
// three calls ago. Adding length first keeps the unsigned difference from wrapping.
float ReverbEffect::predelayed(float x) {
    const std::size_t length = predelay_line_.size();
    predelay_line_[predelay_write_] = x;
    const std::size_t read = (predelay_write_ + length - predelay_samples_ % length) % length;
    predelay_write_ = (predelay_write_ + 1) % length;
    return predelay_line_[read];
}

void ReverbEffect::process(std::span<float> left, std::span<float> right) {
    const std::size_t frames = std::min(left.size(), right.size());
    const std::uint64_t longest = predelay_line_.size() - 1;
    // Rounded down to whole frames: 20 ms at 48000 Hz is 960. The cap is one less than the line's
    // length, because a full length would wrap round to no delay.
    std::uint64_t samples = static_cast<std::uint64_t>(predelay_ms() * sample_rate_ / 1000.0f);
    if (samples == 0) samples = 1;
    predelay_samples_ = std::min(samples, std::max<std::uint64_t>(longest, 1));
    mix_.update(mix());
    if (spring_) {
        process_spring(left.first(frames), right.first(frames));
    } else {
        process_plate(left.first(frames), right.first(frames));
    }
}

void ReverbEffect::process_plate(std::span<float> left, std::span<float> right) {
    // Comb feedback: a size of 0.5 gives 0.84, and a size of 1 gives 0.98, still under 1, so the
    // tail dies away.
    const float g = 0.7f + 0.28f * size();
    const float damp1 = 0.05f + 0.6f * damping();
    const float damp2 = 1.0f - damp1;
    for (std::size_t n = 0; n < left.size(); ++n) {
        const float input = predelayed((left[n] + right[n]) * 0.5f);
        float wet[2];
        for (int c = 0; c < 2; ++c) {
            float sum = 0.0f;
            for (Comb& comb : combs_[c]) {
                // Reading before overwriting makes the delay the full buffer length. The low-pass
                // sits inside the loop and its two weights add up to 1, so highs fade faster than
                // lows on each pass while the loop gain never exceeds g.
                const float y = comb.buffer[comb.position];
                comb.store = comb.store * damp1 + y * damp2;
                comb.buffer[comb.position] = comb.store * g + input * 0.03f;
                comb.position = (comb.position + 1) % comb.buffer.size();
                sum += y;
            }
            for (Allpass& pass : allpasses_[c]) {
                const float b = pass.buffer[pass.position];
                pass.buffer[pass.position] = b * 0.5f + sum;
                sum = b - sum * 0.5f;
                pass.position = (pass.position + 1) % pass.buffer.size();
            }
            wet[c] = sum;
        }
        const float mx = mix_.advance();
        left[n] = left[n] * (1.0f - mx) + wet[0] * mx;
        right[n] = right[n] * (1.0f - mx) + wet[1] * mx;
    }
}

// Needs spring_ to be set. The mono input is pre-delayed, high-passed, saturated and dispersed,
// then feeds all four lines. Each line's loop runs through the feedback chain, two all-passes, a
// low-pass and a high-pass; taps halfway along the lines make the output.
void ReverbEffect::process_spring(std::span<float> left, std::span<float> right) {
    SpringTank& tank = *spring_;
    const double sr = sample_rate_;
    const float damping = this->damping();
    const float dwell = this->dwell();
    const float a_damp = one_pole(std::min(13000.0 - 9000.0 * damping, 0.45 * sr), sr);
    const float a_hp = one_pole(40.0, sr);
    const float a_drive = one_pole(60.0 + 240.0 * dwell * dwell, sr);
    const float drive = 1.0f + 10.0f * dwell;
    // Falls with damping until it meets the 60 Hz floor at about 0.73.
    const double a_tone = one_pole(std::max(300.0 - 330.0 * damping, 60.0), sr);
    const double direct = 0.06 * (1.0 - damping);
    const float q = 0.57f + 0.37f * size();
    const auto sections = spring_output_sections(sr);
    const std::size_t stride = tank.stride;

    // Four consecutive frames run their dispersion chains side by side when they cannot reach one
    // another: each uses its own row (the stride is at least 4) and reads a main-line sample no
    // frame of the four writes (every line is at least 4 long). The recursive filters, the
    // all-passes and the output stay frame by frame, so the results are those of one frame at a
    // time.
    std::size_t shortest = tank.lines[0].main.size();
    for (const auto& line : tank.lines) shortest = std::min(shortest, line.main.size());
    // At 48000 Hz the stride is 5, so frames go in fours; at 22050 Hz it is 2 and they go singly.
    const std::size_t group = stride >= 4 && shortest >= 4 ? 4 : 1;

    const std::size_t frames = left.size();
    for (std::size_t n = 0; n < frames;) {
        // Leftover frames go singly: 10 frames run as 4, 4, 1, 1. The output loop below is what
        // advances n.
        const std::size_t count = frames - n >= group ? group : 1;
        float w[4];
        for (std::size_t f = 0; f < count; ++f) {
            const float x = predelayed((left[n + f] + right[n + f]) * 0.5f);
            drive_state_ += (x - drive_state_) * a_drive;
            w[f] = std::tanh((x - drive_state_) * drive) * 0.25f;
        }

        float* rows[4];
        for (std::size_t f = 0; f < count; ++f) {
            rows[f] = tank.input_rows.data() + ((tank.input_row + f) % stride) * (kInputStages + 1);
        }
        for (std::size_t i = 0; i < kInputStages; ++i) {
            for (std::size_t f = 0; f < count; ++f) {
                float* row = rows[f];
                // An all-pass stage with a delay of stride frames: cell i holds its old input and
                // cell i + 1 its old output, which is also the next stage's old input. Hence one
                // cell more than there are stages, and cell i + 1 must be read before the next
                // stage overwrites it.
                const float d = row[i];
                const float e = row[i + 1];
                row[i] = w[f];
                w[f] = kDispersion * w[f] + d - kDispersion * e;
            }
        }
        for (std::size_t f = 0; f < count; ++f) rows[f][kInputStages] = w[f];
        tank.input_row = (tank.input_row + count) % stride;

        float v[4][4];
        for (std::size_t f = 0; f < count; ++f) {
            for (std::size_t k = 0; k < 4; ++k) {
                const auto& line = tank.lines[k];
                // The oldest sample of the line for this frame. The output loop later writes the
                // same slot, so it has to be read first.
                v[f][k] = line.main[(line.pos + f) % line.main.size()];
            }
            rows[f] = tank.feedback_rows.data() + ((tank.feedback_row + f) % stride) * (kFeedbackStages + 1) * 4;
        }
        for (std::size_t i = 0; i < kFeedbackStages; ++i) {
            for (std::size_t f = 0; f < count; ++f) {
                float* d = rows[f] + i * 4;
                const float* e = rows[f] + (i + 1) * 4;
                for (std::size_t k = 0; k < 4; ++k) {
                    const float dk = d[k];
                    d[k] = v[f][k];
                    v[f][k] = kDispersion * v[f][k] + dk - kDispersion * e[k];
                }
            }
        }
        for (std::size_t f = 0; f < count; ++f) {
            for (std::size_t k = 0; k < 4; ++k) rows[f][kFeedbackStages * 4 + k] = v[f][k];
        }
        tank.feedback_row = (tank.feedback_row + count) % stride;

        for (std::size_t f = 0; f < count; ++f, ++n) {
            float tap[4];
            for (std::size_t k = 0; k < 4; ++k) {
                SpringTank::Line& line = tank.lines[k];
                const float d = line.a[line.pos_a];
                const float a = v[f][k] - 0.6f * d;
                line.a[line.pos_a] = a;
                line.pos_a = (line.pos_a + 1) % line.a.size();
                const float y = d + 0.6f * a;
                const float e = line.b[line.pos_b];
                line.b[line.pos_b] = y - 0.6f * e;
                line.pos_b = (line.pos_b + 1) % line.b.size();
                const float z = e + 0.6f * (y - 0.6f * e);
                line.lp += (z - line.lp) * a_damp;
                // hs follows the part below about 40 Hz, and subtracting it keeps a constant
                // offset from circulating in the loop.
                line.hs += (line.lp - line.hs) * a_hp;
                const float h = line.lp - line.hs;
                const std::size_t length = line.main.size();
                line.main[line.pos] = h * q + w[f];
                // Half a length behind the sample just written: a line of 2342 samples is tapped
                // 1171 frames back.
                tap[k] = line.main[(line.pos + length - length / 2) % length];
                line.pos = (line.pos + 1) % length;
            }

            const float wet[2] = {tap[0] + tap[1], tap[2] + tap[3]};
            float out[2];
            for (int c = 0; c < 2; ++c) {
                auto& s = output_[c];
                s[0] += (wet[c] - s[0]) * a_tone;
                double y = s[0] + direct * wet[c];
                for (int i = 0; i < 2; ++i) {
                    const LowPassSection& fs = sections[i];
                    // s[0] belongs to the tone filter, s[1] and s[2] to the first section, s[3]
                    // and s[4] to the second. z1 takes the old z2, so it is updated first.
                    double& z1 = s[1 + 2 * i];
                    double& z2 = s[2 + 2 * i];
                    const double o = fs.b0 * y + z1;
                    z1 = fs.b1 * y - fs.a1 * o + z2;
                    z2 = fs.b2 * y - fs.a2 * o;
                    y = o;
                }
                out[c] = static_cast<float>(2.9 * y);
            }
            const float mx = mix_.advance();
            left[n] = left[n] * (1.0f - mx) + out[0] * mx;
            right[n] = right[n] * (1.0f - mx) + out[1] * mx;
        }
    }
}

}  // namespace ortle::audio

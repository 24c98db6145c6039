#pragma once
// The spring reverb's tank, shared by the two halves of the reverb: built (allocating) with the
// effect, cleared and run on the audio thread.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "ortle/audio/dsp/reverb.hpp"

namespace ortle::audio {

inline constexpr std::array<double, 4> kSpringLineMs = {48.8, 63.8, 50.3, 62.3};
inline constexpr std::size_t kInputStages = 60;
inline constexpr std::size_t kFeedbackStages = 120;

inline std::size_t whole_at_least_one(double samples) {
    return samples >= 1.0 ? static_cast<std::size_t>(samples) : std::size_t{1};
}

// Four lines with their all-passes and filters, and the two dispersion chains.
struct ReverbEffect::SpringTank {
    struct Line {
        std::vector<float> main, a, b;
        std::size_t pos = 0, pos_a = 0, pos_b = 0;
        float lp = 0, hs = 0;
    };
    std::array<Line, 4> lines;
    std::size_t stride = 1;
    std::vector<float> input_rows;     // stride rows of 61 samples
    std::size_t input_row = 0;
    std::vector<float> feedback_rows;  // stride rows of 121 four-lane frames
    std::size_t feedback_row = 0;

    explicit SpringTank(double sample_rate) {
        for (std::size_t k = 0; k < 4; ++k) {
            const double ms = kSpringLineMs[k];
            lines[k].main.assign(whole_at_least_one(ms * sample_rate / 1000.0), 0.0f);
            lines[k].a.assign(whole_at_least_one(0.027 * ms * sample_rate / 1000.0), 0.0f);
            lines[k].b.assign(whole_at_least_one(0.061 * ms * sample_rate / 1000.0), 0.0f);
        }
        stride = std::max<std::size_t>(1, static_cast<std::size_t>(std::llround(5.0 * sample_rate / 48000.0)));
        input_rows.assign(stride * (kInputStages + 1), 0.0f);
        feedback_rows.assign(stride * (kFeedbackStages + 1) * 4, 0.0f);
    }

    void clear() {
        for (Line& line : lines) {
            std::fill(line.main.begin(), line.main.end(), 0.0f);
            std::fill(line.a.begin(), line.a.end(), 0.0f);
            std::fill(line.b.begin(), line.b.end(), 0.0f);
            line.lp = 0;
            line.hs = 0;
        }
        std::fill(input_rows.begin(), input_rows.end(), 0.0f);
        std::fill(feedback_rows.begin(), feedback_rows.end(), 0.0f);
        input_row = 0;
        feedback_row = 0;
    }
};

}  // namespace ortle::audio

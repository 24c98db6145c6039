// The hardware insert on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/graph/hw_insert.hpp"

#include <algorithm>

#include "ortle/audio/graph/hw_io.hpp"

namespace ortle::audio {

void HwInsert::process(std::span<float> left, std::span<float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t at = 0; at < n; at += return_left_.size()) {
        const std::size_t length = std::min(return_left_.size(), n - at);
        const auto l = left.subspan(at, length);
        const auto r = right.subspan(at, length);
        const auto back_l = std::span(return_left_).first(length);
        const auto back_r = std::span(return_right_).first(length);
        // Sent before delay_line_process puts the delayed signal into l and r.
        hw_output_pair_add(output_pair_, 1.0f, l, r);
        // hw_input_pair_read may fill fewer frames than asked, and the rest has to be silence.
        std::fill(back_l.begin(), back_l.end(), 0.0f);
        std::fill(back_r.begin(), back_r.end(), 0.0f);
        const bool returned = hw_input_pair_read(input_pair_, back_l, back_r);
        // Runs even when nothing came back, so the line stays in step; the chunk is then the
        // delayed dry signal alone.
        delay_line_process(dry_, l, r);
        if (!returned) continue;
        const float share = mix();
        for (std::size_t i = 0; i < length; ++i) {
            // With share 0.25, a returned 0.8 and a dry 0.4 give 0.2 + 0.3 = 0.5.
            l[i] = back_l[i] * share + l[i] * (1.0f - share);
            r[i] = back_r[i] * share + r[i] * (1.0f - share);
        }
    }
}

void HwInsert::set_param(std::size_t index, float value) { params_.store(index, value); }

// The position can stay where it is, since the whole line is zero afterwards.
void HwInsert::reset() {
    std::fill(dry_.left.begin(), dry_.left.end(), 0.0f);
    std::fill(dry_.right.begin(), dry_.right.end(), 0.0f);
}

}  // namespace ortle::audio

#include "ortle/audio/dsp/wsola.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "ortle/base/debug.hpp"
#include "ortle/base/utf8.hpp"
#include "wsola_sizes.hpp"

namespace ortle::audio {

namespace {

// WSOLA_DBG set to valid text turns the debug lines on; read once, here, never while stretching.
bool debug_lines_wanted() {
    const char* value = std::getenv("WSOLA_DBG");
    return value != nullptr && base::is_valid_utf8(value);
}

}  // namespace

WsolaStretcher wsola_new(StretchQuality quality, double sample_rate) {
    WsolaStretcher s;
    s.sample_rate_ = sample_rate;
    std::size_t window = 0, hop = 0, radius = 0, phases = 0;
    for (const StretchQuality q : {StretchQuality::fast, StretchQuality::balanced, StretchQuality::best}) {
        const WsolaSizes z = wsola_sizes(q, sample_rate);
        window = std::max(window, z.window);
        hop = std::max(hop, z.hop);
        radius = std::max(radius, z.radius);
        phases = std::max(phases, z.window + 2 * z.radius + z.correlation_step);
    }
    const std::size_t candidate = window + 2 * radius;
    const std::size_t analysis = window + kWsolaLookBack;
    for (auto* v : {&s.hann_, &s.acc_left_, &s.acc_right_, &s.envelope_}) v->assign(window, 0.0f);
    for (auto* v : {&s.ready_left_, &s.ready_right_, &s.target_left_, &s.target_right_, &s.mono_target_, &s.target_steps_}) {
        v->assign(hop, 0.0f);
    }
    for (auto* v : {&s.candidate_left_, &s.candidate_right_, &s.mono_candidate_}) v->assign(candidate, 0.0f);
    s.candidate_phases_.assign(phases, 0.0f);
    for (auto* v : {&s.analysis_left_, &s.analysis_right_, &s.mono_analysis_}) v->assign(analysis, 0.0f);
    s.debug_lines_ = debug_lines_wanted();
    wsola_set_quality(s, quality);
    return s;
}

// The debug lines, written from the audio thread only when WSOLA_DBG was set at construction.
void WsolaStretcher::write_candidate_line(const Frame& frame, double onset, double due) const {
    const std::optional<double> carry = hold_active_ ? std::optional<double>(hold_onset_) : std::nullopt;
    const std::string line = fmt::format("CAND {:.4f} want {:.0f} forced {} carry {} played {:.4f} t0 {}\n", onset, due,
                                         frame.hold_frame, base::debug_text(carry), played_onset_, frame.t0);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void WsolaStretcher::write_hit_line(double onset) const {
    const std::string line = fmt::format("HIT {:.4f}\n", onset);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace ortle::audio

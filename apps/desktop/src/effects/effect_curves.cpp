/*
 * Turns effect parameters into points to plot. The equaliser and amp curves give the shared
 * frequency grid to a short-lived processor and pair the levels it returns with that same grid,
 * index by index. The compressor curve only reads settings back from its processor and works out
 * the line itself. The grid is the one thing kept between calls.
 */
#include "effects/effect_curves.hpp"

#include <algorithm>
#include <cmath>

#include "ortle/audio/dsp/amp.hpp"
#include "ortle/audio/dsp/compressor.hpp"
#include "ortle/audio/dsp/equaliser.hpp"
#include "ortle/json/write/writer.hpp"

namespace ortle::desktop {

namespace {

// Half this rate, 24 kHz, lies above the grid's top frequency of 20 kHz.
constexpr std::uint32_t kCurveRate = 48000;

// The map keeps its names in byte order, the order set_param sees them in.
void set_all(audio::Effect& effect, const project::CurveParams& params) {
    for (const auto& [name, value] : params) (void)audio::set_param_by_name(effect, name, value);
}

std::vector<CurvePoint> on_grid(const std::vector<float>& levels) {
    const std::span<const float> grid = curve_frequencies();
    std::vector<CurvePoint> points;
    points.reserve(grid.size());
    // Stops at the shorter of the two lists, so a short level list gives fewer points instead of a
    // read past its end.
    for (std::size_t i = 0; i < grid.size() && i < levels.size(); ++i) points.push_back({grid[i], levels[i]});
    return points;
}

}  // namespace

std::span<const float> curve_frequencies() {
    // Built on the first call and kept until the program ends, so the returned span stays valid;
    // f[0] is 20 Hz and f[127] is 20·1000 = 20000 Hz.
    static const std::array<float, 128> grid = [] {
        std::array<float, 128> f{};
        for (std::size_t i = 0; i < f.size(); ++i) f[i] = 20.0f * powf(1000.0f, static_cast<float>(i) / 127.0f);
        return f;
    }();
    return grid;
}

std::vector<CurvePoint> eq_response(const project::CurveParams& params) {
    audio::ParametricEq eq(kCurveRate);
    set_all(eq, params);
    return on_grid(eq.eq_response_points(curve_frequencies()));
}

std::vector<CurvePoint> amp_tone(const project::CurveParams& params) {
    audio::Amp amp(kCurveRate);
    set_all(amp, params);
    return on_grid(amp.amp_tone_points(curve_frequencies()));
}

std::vector<CurvePoint> compressor_curve(const project::CurveParams& params) {
    audio::Compressor compressor(kCurveRate);
    set_all(compressor, params);
    const float threshold = compressor.threshold();
    const float knee = std::max(compressor.knee(), 0.0f);
    // Gain change per dB above the threshold: ratio 4 gives 1/4 − 1 = −0.75; a ratio of 1 or less
    // gives 0, no compression.
    const float slope = 1.0f / std::max(compressor.ratio(), 1.0f) - 1.0f;
    const float makeup = compressor.makeup();
    std::vector<CurvePoint> points;
    points.reserve(121);
    for (int i = 0; i <= 120; ++i) {
        const float x = static_cast<float>(i) * 0.5f - 60.0f;
        const float d = x - threshold;
        float gain = 0.0f;
        if (!(2.0f * d < -knee)) {
            // A knee of 0 must take the other branch, as the curved part divides by it.
            if (knee > 0.0f && 2.0f * d <= knee) {
                // The curved part meets the straight line at d = knee/2, where into equals knee
                // and the gain is slope·knee/2. With slope −0.75 and knee 6, d = 0 gives
                // −0.75·9/12 = −0.5625 dB.
                const float into = d + knee / 2.0f;
                gain = slope * (into * into) / (2.0f * knee);
            } else {
                gain = slope * d;
            }
        }
        points.push_back({x, (gain + x) + makeup});
    }
    return points;
}

std::string curve_points_json(std::span<const CurvePoint> points) {
    std::string out;
    out.reserve(points.size() * 24);
    json::CompactWriter w(out);
    w.begin_array();
    for (const CurvePoint& p : points) {
        w.begin_array();
        w.f32(p[0]);
        w.f32(p[1]);
        w.end_array();
    }
    w.end_array();
    return out;
}

}  // namespace ortle::desktop

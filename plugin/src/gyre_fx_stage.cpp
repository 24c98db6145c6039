// The effects stage's set-up side: construction, filter design and preparation (audio stopped).
#include <cmath>
#include <cstdlib>
#include <new>

#include "engine_host.hpp"
#include "gyre_fx_stage.hpp"

namespace fernhollow {

// When the rate falls, the filter widens by the same ratio: 48000 to 44100 gives ceil(32 /
// 0.91875) = 35 half taps, while the way back keeps 32.
void PolyphaseFilter::design(double fromRate, double toRate) {
    const double ratio = std::min(1.0, toRate / fromRate);
    halfTaps = static_cast<std::int32_t>(std::ceil(32.0 / ratio));
    taps = 2 * halfTaps;
    table.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(taps), 0.0f);
    const double norm = bessel_i0(9.0);
    std::vector<double> h(static_cast<std::size_t>(taps));
    for (int p = 0; p < rows; ++p) {
        double sum = 0.0;
        for (int k = 0; k < taps; ++k) {
            // Row 0 peaks at tap halfTaps - 1 and row 512 one tap later, so the extra row is row 0
            // shifted by a sample and gives the last position an upper neighbour.
            const double x = static_cast<double>(k - halfTaps + 1) - static_cast<double>(p) / 512.0;
            const double u = x / static_cast<double>(halfTaps);
            const double w = std::fabs(u) < 1.0 ? bessel_i0(9.0 * std::sqrt(1.0 - u * u)) / norm : 0.0;
            const double a = M_PI * 0.92 * ratio * x;
            // Avoids 0 / 0 at the centre tap, where the sinc's limit is 1.
            const double s = std::fabs(a) < 1e-9 ? 1.0 : std::sin(a) / a;
            h[static_cast<std::size_t>(k)] = s * 0.92 * ratio * w;
            sum += h[static_cast<std::size_t>(k)];
        }
        for (int k = 0; k < taps; ++k) {
            table[static_cast<std::size_t>(p) * static_cast<std::size_t>(taps) + static_cast<std::size_t>(k)] =
                static_cast<float>(h[static_cast<std::size_t>(k)] / sum);
        }
    }
}

GyreFxStage::GyreFxStage() {
    fxState = static_cast<qze_fx_state_t*>(std::calloc(1, qze_fx_state_size()));
    if (fxState == nullptr) throw std::bad_alloc();
    qze_fx_state_init(fxState);
    qze_fx_defaults(&fx);
    inRing.assign(2 * ring_frames, 0.0f);
    outRing.assign(2 * ring_frames, 0.0f);
    // Runs last because it ends in reset, which needs the chain state and rings in place.
    prepare(44100.0);
}

GyreFxStage::~GyreFxStage() { std::free(fxState); }

void GyreFxStage::prepare(double rate) {
    // Written as a negation so that NaN also falls back to 44100.
    if (!(rate > 1000.0)) rate = 44100.0;
    hostRate = rate;
    hostRateInt = std::llround(rate);
    sameRate = hostRateInt == 44100;
    if (sameRate) {
        latencyFrames = 16;
    } else {
        down.design(static_cast<double>(hostRateInt), 44100.0);
        up.design(44100.0, static_cast<double>(hostRateInt));
        // Adding 44099 rounds the division up. At 48000 Hz, 49 * 48000 / 44100 gives 54, and the
        // latency is 35 + 2 + 54 = 91 frames.
        const std::int64_t upFrames = (static_cast<std::int64_t>(up.halfTaps + 17) * hostRateInt + 44099) / 44100;
        latencyFrames = static_cast<std::int32_t>(down.halfTaps + 2 + upFrames);
    }
    reset();
}

}  // namespace fernhollow

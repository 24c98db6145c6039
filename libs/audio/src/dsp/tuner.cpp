#include "ortle/audio/dsp/tuner.hpp"

#include <algorithm>

#include "ortle/base/numbers.hpp"

namespace ortle::audio {

Tuner::Tuner(std::uint32_t sample_rate)
    : reading_(std::make_shared<MeterCell>()), decimated_rate_(static_cast<float>(sample_rate) / 4.0f) {
    // Lags past the window would sum nothing, so the buffers need not grow past it.
    max_lag_ = std::min(base::saturate_cast<std::size_t>(decimated_rate_ / 38.0f), kWindow);
    min_lag_ = std::max<std::size_t>(base::saturate_cast<std::size_t>(decimated_rate_ / 1300.0f), 2);
    window_.reserve(kCapacity);
    difference_.assign(max_lag_ + 2, 0.0f);
    normalised_.assign(max_lag_ + 2, 1.0f);
}

}  // namespace ortle::audio

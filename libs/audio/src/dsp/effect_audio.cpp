// The parameter ramp on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/dsp/effect.hpp"

#include <cmath>

namespace ortle::audio {

void ParamRamp::update(float wanted) {
    if (!started_) {
        current_ = wanted;
        target_ = wanted;
        remaining_ = 0;
        started_ = true;
        return;
    }
    if (wanted != target_ || std::isnan(wanted) || std::isnan(target_)) {
        target_ = wanted;
        remaining_ = length_;
        step_ = (target_ - current_) / static_cast<float>(length_);
    }
}

}  // namespace ortle::audio

/*
 * Creates a libebur128 stereo meter and turns its linear true peaks into decibels.
 */
#include "ebur128_reference.hpp"

#include <algorithm>
#include <cmath>

namespace ortle::audio::testing {

Ebur128Meter ebur128_stereo_meter(std::uint32_t rate) {
    return Ebur128Meter(ebur128_init(2, rate, EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK));
}

double ebur128_true_peak_db(ebur128_state* st) {
    double l = 0, r = 0;
    ebur128_true_peak(st, 0, &l);
    ebur128_true_peak(st, 1, &r);
    // The floor keeps log10 from zero: 1e-10 gives -200.
    return 20.0 * std::log10(std::max(std::max(l, r), 1e-10));
}

}  // namespace ortle::audio::testing

#include "ortle/audio/dsp/bessel.hpp"

namespace ortle::audio {

double bessel_i0(double x) {
    double sum = 1.0;
    double term = 1.0;
    // The terms shrink once k passes x/2; a NaN or infinite x ends through the bound below.
    for (int k = 1; k < 100000; ++k) {
        const double half = x / (2.0 * k);
        term *= half * half;
        sum += term;
        if (!(term > 1e-12 * sum)) break;
    }
    return sum;
}

}  // namespace ortle::audio

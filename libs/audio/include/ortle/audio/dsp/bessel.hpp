#pragma once
// The modified Bessel function of the first kind and order zero, for Kaiser windows.

namespace ortle::audio {

// I0(x) by its power series, stopped after the first term no greater than 1e-12 of the sum.
double bessel_i0(double x);

}  // namespace ortle::audio

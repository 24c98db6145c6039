#pragma once
// The check the fuzz targets make of each promise: a broken one stops the run, so that libFuzzer
// keeps the input that broke it.

#include <cstdlib>

namespace ortle::fuzz {

// Stops the run (std::abort) when ok is false.
inline void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace ortle::fuzz

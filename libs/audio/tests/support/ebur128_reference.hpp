#pragma once
// libebur128 as the outside loudness and true-peak meter of the signal-processing tests.

#include <ebur128.h>

#include <cstdint>
#include <memory>

namespace ortle::audio::testing {

struct Ebur128Deleter {
    void operator()(ebur128_state* st) const { ebur128_destroy(&st); }
};
using Ebur128Meter = std::unique_ptr<ebur128_state, Ebur128Deleter>;

// A stereo meter at the rate measuring short-term and integrated loudness and the true peak.
Ebur128Meter ebur128_stereo_meter(std::uint32_t rate);

// The larger true peak of both channels in dBTP (−200 for silence).
double ebur128_true_peak_db(ebur128_state* st);

}  // namespace ortle::audio::testing

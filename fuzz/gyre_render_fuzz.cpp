// Everything the plug-in hands the GYRE engine comes from outside unchecked: parameter values and
// modulation slots from the host and saved state, source values, notes and bends from MIDI,
// samples and impulses from the user's files, the live input and the block sizes from the host.
// The input is read as a configuration followed by a stream of such calls with renders between
// them, each render as long as the input asks. The output must stay finite and within the
// master's reach (|out| <= 2), the voice count within the layers' voices plus their engines', and
// nothing may read or write outside the engine's records; everything created is freed at the end.
// The long renders; gyre_controls_fuzz.cpp reads the same stream with a small instance and a
// budget of frames, many times faster. The stream's decoding is gyre_stream.hpp's.

#include <cstddef>
#include <cstdint>

#include "gyre_stream.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The configuration as the input gives it, at every rate, and renders of any length.
    return ortle::fuzz::gyre::run(data, size, ortle::fuzz::gyre::kNoFrameBudget, nullptr);
}

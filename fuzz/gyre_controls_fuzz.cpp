// Everything the plug-in hands the GYRE engine comes from outside unchecked: parameter values and
// modulation slots from the host and saved state, source values, notes and bends from MIDI,
// samples and impulses from the user's files, the live input and the block sizes from the host.
// The input is read as a configuration followed by a stream of such calls with renders between
// them. The output must stay finite and within the master's reach (|out| <= 2), the voice count
// within the layers' voices plus their engines', and nothing may read or write outside the
// engine's records; everything created is freed at the end. The stream's decoding is
// gyre_stream.hpp's.
//
// The calls, not the engine's render, are what this target is for: the instance is a small one
// (rates up to 48 kHz, at most two voices with a convolver, the live input in one instance of four;
// making the convolvers was most of an input's time) and all renders of an input share a budget
// of frames. The long renders at every rate are gyre_render_fuzz.cpp's.

#include <cstddef>
#include <cstdint>

#include "gyre_stream.hpp"

namespace {

constexpr float kInstanceRates[] = {8000.0f, 22050.0f, 44100.0f, 48000.0f};

// The frames all renders of one input may take: enough for notes, envelopes and the layers'
// sources to run through a few blocks of each size. Blocks past it render nothing, so the calls
// around them, not the engine's render, take an input's time.
constexpr int kFrameBudget = 2048;

// The small instance: the conv_voices read from the input (any int8) cut to -2 to 2, so the
// clamps still run.
void small_instance(qze_gyre_config_t &config, uint8_t shape) {
    config.sample_rate = kInstanceRates[shape % 4];
    config.conv_voices = config.conv_voices % 3;
    // The live input's two convolvers of a second per layer are the dearest part of an instance.
    config.live_input = (shape & 48) == 48;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return ortle::fuzz::gyre::run(data, size, kFrameBudget, small_instance);
}

// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The host's real-time thread plughost-audio: for every block number the desktop publishes it
// copies the block's inputs out of the exchange, applies its parameter changes, runs the plug-in
// over it with its MIDI events (all under PluginCell's lock), writes the outputs back and then
// stores the number as done. The plug-in sees one process call per block number, each block
// taken from its own half by parity. Waiting is 499 spins with a pause hint, then a wait on the
// wake event of at most 20 ms (a 0.2 ms sleep without one); a frozen host sleeps 5 ms at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/host_shared.hpp"
#include "ortle/plughost/shm/exchange.hpp"

namespace ortle::plughost {

// Samples of F frames, 64-byte aligned and rounded up to whole groups of 16 samples.
class AlignedSamples {
public:
    explicit AlignedSamples(std::size_t frames);
    float* data() const noexcept { return data_.get(); }

private:
    struct Free {
        void operator()(float* p) const noexcept;
    };
    std::unique_ptr<float, Free> data_;
};

// Everything the loop uses, made once when the thread starts, with the maxima: C input and C
// output buffers of F samples, 64 parameter changes, 894 MIDI events; and the last block done.
struct AudioWorkingSet {
    std::vector<AlignedSamples> inputs;
    std::vector<AlignedSamples> outputs;
    std::vector<const float*> input_pointers;
    std::vector<float*> output_pointers;
    std::vector<ParamChange> params;  // capacity 64
    std::vector<MidiEvent> midi;      // capacity 894
    std::uint64_t last = 0;
};

// The working set for an exchange, with `last` read from its done counter.
AudioWorkingSet make_audio_working_set(const Exchange& exchange);

// The thread body: makes the working set, asks for the real-time class once (a refusal is
// ignored), then serves blocks until `stop`.
void host_audio_loop(Exchange& exchange, HostShared& shared, PluginCell& cell);

// The loop itself over a made working set; returns on `stop`, or when the cell is broken. An
// exception out of the plug-in leaves the cell broken and in_block set.
void serve_blocks(AudioWorkingSet& work, Exchange& exchange, HostShared& shared, PluginCell& cell);

}  // namespace ortle::plughost

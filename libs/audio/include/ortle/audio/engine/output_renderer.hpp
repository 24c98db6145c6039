#pragma once
// What every output stream renders with: the render state for the stream's rate and the source
// rack (the song player), which builds no source itself (its new slots' default sources come
// with the records that add the slots, made on the sending thread); and the engine's output
// callback built from them for the streams (streams.hpp). Built on the device thread before the
// stream runs; afterwards it belongs to the callback's thread alone.

#include <cstdint>
#include <memory>

#include "ortle/audio/engine/output_callback.hpp"
#include "ortle/audio/engine/streams.hpp"
#include "ortle/base/result.hpp"

namespace ortle::audio {

struct OutputRenderer {
    std::unique_ptr<RenderState> render;
    std::unique_ptr<ReleaseSink> release;
    std::unique_ptr<SourceRack> rack;
};

// The renderer for an output at `sample_rate`. With a SoundFont it first builds one source of it
// (with the shared clean-DI font) as a check: a font the synthesizer refuses fails with the
// synthesizer's own text and nothing is built. The hardware-output pairs hold 8192 frames, with
// live input on; what the audio thread lets go of goes into `released` (none: freed in place).
base::Result<OutputRenderer> new_output_renderer(std::shared_ptr<const SoundFont> soundfont, std::uint32_t sample_rate,
                                                 std::shared_ptr<PlayerStatus> status,
                                                 std::shared_ptr<RackMeters> rack_meters,
                                                 RingProducer<Released> released);

// The output state for a stream: the renderer, 4096-frame mix buffers, 131072 samples of input
// scratch, the stream's ring ends and records, its channel count and rate.
base::Result<std::unique_ptr<OutputState>> new_output_state(OutputSide side, const OutputFormat& format,
                                                            GraphRender graph);

// The engine's output callback factory for the streams and the simulated device; `graph` renders
// each block's graph.
OutputCallbackFactory engine_output_factory(GraphRender graph);

}  // namespace ortle::audio

#pragma once
// The MIDI port layer: the machine's MIDI output and input ports (the ALSA sequencer through
// RtMidi), or a test's fake. A layer lists its ports by name, connects to one under a connection
// name of ours, sends bytes to an output, and calls an input's handler for each message it
// receives, with system exclusive, timing clock and active sensing already filtered out. The
// layer's own error texts are passed through unchanged; nothing here prints.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"

namespace ortle::audio {

// An open output. Destroying it closes the port.
class MidiOutputPort {
public:
    virtual ~MidiOutputPort() = default;
    // Sends the bytes at once; the layer's text when it cannot.
    virtual base::Result<void> send(std::span<const std::uint8_t> bytes) = 0;
    // Ends every sounding note at the port (All Notes Off on every channel).
    virtual void reset() = 0;
};

// What an open input calls, on the layer's own thread, with each message it receives.
class MidiInputHandler {
public:
    virtual ~MidiInputHandler() = default;
    virtual void message(std::span<const std::uint8_t> bytes) noexcept = 0;
};

// An open input. Destroying it closes the port, then destroys the handler.
class MidiInputPort {
public:
    virtual ~MidiInputPort() = default;
};

class MidiPortLayer {
public:
    virtual ~MidiPortLayer() = default;
    // The port names in the layer's order; empty when the layer has none or cannot list them.
    virtual std::vector<std::string> output_names() = 0;
    virtual std::vector<std::string> input_names() = 0;
    // Connects to the port at `index` of the lists above under `connection` (our port's name).
    virtual base::Result<std::unique_ptr<MidiOutputPort>> open_output(std::size_t index, std::string_view connection) = 0;
    virtual base::Result<std::unique_ptr<MidiInputPort>> open_input(std::size_t index, std::string_view connection,
                                                                     std::unique_ptr<MidiInputHandler> handler) = 0;
};

// The system's ports: the ALSA sequencer through RtMidi. Without a sequencer (no /dev/snd/seq)
// it lists nothing and opens nothing.
std::shared_ptr<MidiPortLayer> system_midi_ports();

// The index of the port named `wanted` exactly, else of the first whose name contains it (so an
// empty name picks the first port); otherwise "{what} \"{wanted}\" isn't connected. Available:
// {names joined with ", "}." — `what` being "MIDI port" or "MIDI input".
base::Result<std::size_t> choose_midi_port(std::span<const std::string> names, std::string_view wanted,
                                           std::string_view what);

// "Could not open \"{wanted}\": {error}".
std::string midi_open_error(std::string_view wanted, std::string_view error);

}  // namespace ortle::audio

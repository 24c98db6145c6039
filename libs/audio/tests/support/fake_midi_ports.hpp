#pragma once
// A scripted MIDI port layer: output and input ports with the names a test gives, a refusal text
// for connecting, and one log of what happened at the outputs ("open Loop as Tunvale track",
// "send B0 7B 00", "reset", "close"), each send with its instant on CLOCK_MONOTONIC. A test feeds
// an open input with `deliver`.
//
//   auto ports = std::make_shared<FakeMidiPorts>(FakeMidiPortsSpec{.outputs = {"USB MIDI 1", "Loop"}});
//   auto source = open_midi_out_port(*ports, "Loop", std::nullopt);
//   ports->wait_for("close");

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ortle/audio/midi/midi_ports.hpp"

namespace ortle::audio::testing {

struct FakeMidiPortsSpec {
    std::vector<std::string> outputs;
    std::vector<std::string> inputs;
    std::optional<std::string> refuse_open;  // the layer's text when a connection is refused
};

struct FakeMidiEvent {
    std::string line;
    std::vector<std::uint8_t> bytes;  // what a send carried
    std::uint64_t at_ns = 0;          // CLOCK_MONOTONIC
};

class FakeMidiPorts final : public MidiPortLayer {
public:
    explicit FakeMidiPorts(FakeMidiPortsSpec spec) : spec_(std::move(spec)) {}

    std::vector<std::string> output_names() override { return spec_.outputs; }
    std::vector<std::string> input_names() override { return spec_.inputs; }
    base::Result<std::unique_ptr<MidiOutputPort>> open_output(std::size_t index, std::string_view connection) override;
    base::Result<std::unique_ptr<MidiInputPort>> open_input(std::size_t index, std::string_view connection,
                                                            std::unique_ptr<MidiInputHandler> handler) override;

    // The log's lines so far, and its events with bytes and instants.
    std::vector<std::string> lines() const;
    std::vector<FakeMidiEvent> events() const;
    // The bytes of every send so far, in order, as one list.
    std::vector<std::uint8_t> sent_bytes() const;
    // Waits (at most 10 s) until a line equal to `line` is in the log; whether it came.
    bool wait_for(const std::string& line) const;

    // Calls the handler of the input opened last (of those still open) with the bytes, as the
    // layer's thread would; false when no input is open.
    bool deliver(std::span<const std::uint8_t> bytes);
    // The same for the open input of the port named `port`; false when it is not open.
    bool deliver_to(const std::string& port, std::span<const std::uint8_t> bytes);
    // Whether an input is open now, and how many are.
    bool input_open() const;
    std::size_t open_inputs() const;

private:
    friend class FakeOutput;
    friend class FakeInput;
    void add(FakeMidiEvent event);

    FakeMidiPortsSpec spec_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<FakeMidiEvent> events_;
    struct OpenInput {
        std::string port;
        MidiInputHandler* handler = nullptr;
    };
    std::vector<OpenInput> inputs_;  // in the order opened
};

// "B0 7B 00": bytes as upper-case hexadecimal pairs.
std::string hex_bytes(std::span<const std::uint8_t> bytes);

}  // namespace ortle::audio::testing

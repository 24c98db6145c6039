/*
 * Connects a MIDI input to the engine through two rings. The port's handler fills the live ring,
 * whose consumer goes to the engine's `MidiInputState`; that state also holds the producer of the
 * recorded ring, which the desk side empties with `collect_recorded_midi`. Each ring end has a
 * single owner.
 */
#include "ortle/audio/midi/midi_in.hpp"

#include <utility>

#include "ortle/base/try.hpp"

namespace ortle::audio {
namespace {

// Owns the live ring's producer, so the ring end lives as long as the handler that the port layer
// receives.
class LiveRingHandler final : public MidiInputHandler {
public:
    explicit LiveRingHandler(RingProducer<LiveMidiMessage> live) : live_(std::move(live)) {}
    void message(std::span<const std::uint8_t> bytes) noexcept override { midi_input_callback(live_, bytes); }

private:
    RingProducer<LiveMidiMessage> live_;
};

}  // namespace

std::vector<std::string> list_midi_inputs(MidiPortLayer& ports) { return ports.input_names(); }

base::Result<std::unique_ptr<MidiInputPort>> open_midi_input(MidiPortLayer& ports, std::string_view port,
                                                            RingProducer<LiveMidiMessage> live) {
    const std::vector<std::string> names = ports.input_names();
    // The index refers to the list just fetched, and the same numbering is used to open the port.
    ORTLE_TAKE(index, choose_midi_port(names, port, "MIDI input"));
    auto connection = ports.open_input(index, "Tunvale in", std::make_unique<LiveRingHandler>(std::move(live)));
    if (!connection) return base::fail(midi_open_error(port, connection.error()));
    return std::move(*connection);
}

base::Result<ConnectedMidiInput> connect_midi_input(MidiPortLayer& ports, std::string_view port, std::uint16_t thru,
                                                    std::uint16_t track) {
    ORTLE_TAKE(live, SpscRing<LiveMidiMessage>::make(kLiveMidiRingEntries));
    ORTLE_TAKE(recorded, SpscRing<RecordedMidiEvent>::make(kRecordedMidiRingEntries));
    auto flags = std::make_shared<MidiInputFlags>();
    // The port is opened after both rings exist, so a failed ring leaves no port open. Messages
    // may arrive from here on and wait in the live ring until the engine state reads them.
    ORTLE_TAKE(connection, open_midi_input(ports, port, std::move(live.producer)));
    // `flags` is copied here and moved below, so engine and desk share one object.
    auto engine = std::make_unique<MidiInputState>(
        MidiInputState{flags, std::move(live.consumer), std::move(recorded.producer), thru, track});
    return ConnectedMidiInput{Owned<MidiInputState>(std::move(engine)),
                              MidiInputDesk{std::move(flags), std::move(recorded.consumer)}, std::move(connection)};
}

// Takes events in ring order until a pop finds nothing, including those that arrive meanwhile; an
// empty ring gives an empty vector. The vector allocates, so this isn't for the audio thread.
std::vector<RecordedMidiEvent> collect_recorded_midi(RingConsumer<RecordedMidiEvent>& ring) {
    std::vector<RecordedMidiEvent> events;
    while (auto event = ring.pop()) events.push_back(*event);
    return events;
}

}  // namespace ortle::audio

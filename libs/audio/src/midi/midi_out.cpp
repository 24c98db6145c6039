/*
 * Plays a track out to a MIDI port through a ring and a sending thread. `open_midi_out_port` opens
 * the port, then gives it to the thread together with the ring's consumer; the `MidiOutSource`
 * keeps the producer and the thread handle. Both sides share a `SenderShared`, used to wake the
 * thread and to stop it. Destroying the source drains the ring and closes the port before it
 * returns.
 */
#include "ortle/audio/midi/midi_out.hpp"

#include <chrono>
#include <utility>

#include "midi/sender_shared.hpp"
#include "ortle/base/try.hpp"

namespace ortle::audio {
namespace {

// The longest the thread parks before it looks at the ring and the stop flag again, even if no
// wake comes.
constexpr std::chrono::milliseconds kSendIdlePark{5};

// The sending thread: every entry in ring order, at once; parks while the ring is empty and ends
// when stopped with nothing left; then resets and closes the port.
void midi_out_main(RingConsumer<MidiOutMessage> ring, std::unique_ptr<MidiOutputPort> port,
                   std::shared_ptr<midi_detail::SenderShared> shared) {
    for (;;) {
        if (auto entry = ring.pop()) {
            const std::uint8_t bytes[3] = {entry->status, entry->data1, entry->data2};
            // Sends only the bytes the message has, at most the three stored: a program change has
            // length 2, so `data2` stays out.
            const std::size_t length = entry->length < 3 ? static_cast<std::size_t>(entry->length) : 3;
            (void)port->send(std::span<const std::uint8_t>(bytes, length));  // a send error loses the entry
            continue;
        }
        if (shared->stopping()) {
            // A push may have landed between the empty pop and the stop check.
            if (ring.item_count() != 0) continue;
            break;
        }
        shared->parker.park_for(kSendIdlePark);
    }
    // Reset and close run on this thread after the last send, so neither can overlap one.
    port->reset();
    port.reset();
}

}  // namespace

// `has_channel_` is kept apart from `channel_` because 0 is itself a valid channel and can't stand
// for "none".
MidiOutSource::MidiOutSource(RingProducer<MidiOutMessage> ring, std::shared_ptr<midi_detail::SenderShared> shared,
                             base::Thread thread, std::optional<std::uint8_t> channel)
    : ring_(std::move(ring)),
      shared_(std::move(shared)),
      thread_(std::move(thread)),
      has_channel_(channel.has_value()),
      channel_(channel.value_or(0)) {}

// The order matters. The note-offs are queued before the stop request, because the thread ends
// only when stopped with an empty ring; asked to stop first, it could end without sending them.
// The join then waits until the port is closed.
MidiOutSource::~MidiOutSource() {
    all_notes_off(true);
    shared_->request_stop();
    (void)thread_.join();
}

std::vector<std::string> list_midi_outputs(MidiPortLayer& ports) { return ports.output_names(); }

base::Result<std::unique_ptr<MidiOutSource>> open_midi_out_port(MidiPortLayer& ports, std::string_view port,
                                                               std::optional<std::uint8_t> channel) {
    const std::vector<std::string> names = ports.output_names();
    ORTLE_TAKE(index, choose_midi_port(names, port, "MIDI port"));
    auto connection = ports.open_output(index, "Tunvale track");
    if (!connection) return base::fail(midi_open_error(port, connection.error()));
    ORTLE_TAKE(ring, SpscRing<MidiOutMessage>::make(kMidiOutRingEntries));
    auto shared = std::make_shared<midi_detail::SenderShared>();
    // `shared` is copied into the thread because the source needs it too, while the consumer and
    // the connection move in and belong to the thread alone.
    auto thread = base::start_thread("ortle-midi-out", [consumer = std::move(ring.consumer),
                                                        connection = std::move(*connection), shared]() mutable {
        midi_out_main(std::move(consumer), std::move(connection), std::move(shared));
    });
    if (!thread) return base::fail(std::move(thread.error()));
    return std::make_unique<MidiOutSource>(std::move(ring.producer), std::move(shared), std::move(*thread), channel);
}

}  // namespace ortle::audio

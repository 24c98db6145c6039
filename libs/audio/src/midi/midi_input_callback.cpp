// The MIDI input port's callback, run on the port layer's thread for each message: copies a
// channel message into the live ring. No allocation, no lock.

#include "ortle/audio/midi/midi_in.hpp"

namespace ortle::audio {

void midi_input_callback(RingProducer<LiveMidiMessage>& live, std::span<const std::uint8_t> message) noexcept {
    if (message.size() < 2) return;
    const std::uint8_t status = message[0];
    if (status < 0x80 || status >= 0xF0) return;
    const std::uint8_t data2 = message.size() >= 3 ? message[2] : 0;
    (void)live.push(LiveMidiMessage{status, message[1], data2});  // a full ring drops the message
}

}  // namespace ortle::audio

// The MIDI-out source's instrument operations, run on the audio thread: each copies a message
// into the preallocated ring and wakes the sending thread. No allocation, no lock.

#include <algorithm>

#include "midi/sender_shared.hpp"
#include "ortle/audio/midi/midi_out.hpp"

namespace ortle::audio {

std::uint8_t MidiOutSource::map_channel(std::uint8_t channel) noexcept {
    if (has_channel_ && channel != 9) channel = channel_;
    channel &= 0x0F;
    used_[channel] = 1;
    return channel;
}

void MidiOutSource::queue(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint64_t length) noexcept {
    (void)ring_.push(MidiOutMessage{status, data1, data2, length});  // a full ring drops the message
    shared_->parker.unpark();
}

void MidiOutSource::handle_midi(std::uint8_t channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    const std::uint8_t mapped = map_channel(channel);
    const std::uint64_t length = (status & 0xE0) == 0xC0 ? 2 : 3;
    queue(static_cast<std::uint8_t>((status & 0xF0) | mapped), data1 & 0x7F, data2 & 0x7F, length);
}

void MidiOutSource::render(std::span<float> left, std::span<float> right) {
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
}

void MidiOutSource::all_notes_off(bool hard) {
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        if (used_[channel] == 0) continue;
        const auto status = static_cast<std::uint8_t>(0xB0 | channel);
        queue(status, 123, 0, 3);
        if (hard) queue(status, 120, 0, 3);
    }
}

void MidiOutSource::note(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity, std::uint8_t /*string*/) {
    const std::uint8_t mapped = map_channel(channel);
    queue(static_cast<std::uint8_t>(0x90 | mapped), key & 0x7F, velocity & 0x7F, 3);
}

}  // namespace ortle::audio

#pragma once
// A track's MIDI-out sound source: its notes and controllers go to a MIDI output port instead of
// being rendered. The audio thread queues each message into a ring (no allocation, no lock) and
// wakes the sending thread "ortle-midi-out", which sends every entry in order as soon as it
// reaches it and parks for at most 5 ms while the ring is empty.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/audio/engine/spsc_ring.hpp"
#include "ortle/audio/midi/midi_ports.hpp"
#include "ortle/audio/player/instrument.hpp"
#include "ortle/base/result.hpp"
#include "ortle/base/thread.hpp"

namespace ortle::audio {

// One entry of the output ring: `length` (2 or 3) bytes to send.
struct MidiOutMessage {
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint64_t length = 3;
};

inline constexpr std::uint64_t kMidiOutRingEntries = 4096;

namespace midi_detail {
struct SenderShared;
}

class MidiOutSource final : public Instrument {
public:
    MidiOutSource(RingProducer<MidiOutMessage> ring, std::shared_ptr<midi_detail::SenderShared> shared,
                  base::Thread thread, std::optional<std::uint8_t> channel);
    // Ends the notes (All Notes Off and All Sound Off on every channel used), stops the sending
    // thread once it has sent everything queued, and waits for it: the port is reset and closed
    // when this returns.
    ~MidiOutSource() override;
    MidiOutSource(const MidiOutSource&) = delete;
    MidiOutSource& operator=(const MidiOutSource&) = delete;

    // Queues the message on the mapped channel: two bytes for program change and channel
    // pressure, three otherwise.
    void handle_midi(std::uint8_t channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override;
    // Fills both outputs with silence.
    void render(std::span<float> left, std::span<float> right) override;
    // All Notes Off (and All Sound Off when `hard`) on every channel the source has used.
    void all_notes_off(bool hard) override;
    // Queues a note on (velocity 0 is a note off).
    void note(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity, std::uint8_t string) override;

private:
    std::uint8_t map_channel(std::uint8_t channel) noexcept;
    void queue(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint64_t length) noexcept;

    std::array<std::uint8_t, 16> used_{};
    RingProducer<MidiOutMessage> ring_;
    std::shared_ptr<midi_detail::SenderShared> shared_;
    base::Thread thread_;
    bool has_channel_ = false;
    std::uint8_t channel_ = 0;
};

// The output ports' names in the layer's order (never fails).
std::vector<std::string> list_midi_outputs(MidiPortLayer& ports);

// Opens the output `port` (exact name, else the first containing it) under "Tunvale track" and
// starts its sending thread. `channel` forces every message but those on channel 9 onto one
// channel. The port choice's "MIDI port … isn't connected" text, the "Could not open …" text, or
// the system's text when the thread cannot start.
base::Result<std::unique_ptr<MidiOutSource>> open_midi_out_port(MidiPortLayer& ports, std::string_view port,
                                                               std::optional<std::uint8_t> channel);

}  // namespace ortle::audio

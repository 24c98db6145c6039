#pragma once
// The sending side of MIDI clock and timecode: the port the clock messages leave by, and the
// thread "ortle-midi-clock" that sends each queued message at its instant (it sleeps until 2 ms
// before the instant, then spins), strictly in the order they were queued.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "ortle/audio/engine/owned.hpp"
#include "ortle/audio/midi/midi_clock.hpp"
#include "ortle/audio/midi/midi_ports.hpp"
#include "ortle/base/result.hpp"

namespace ortle::audio {

// The open clock port. Sending ignores the port layer's result; destroying it resets and closes
// the port.
class MidiClockPort {
public:
    explicit MidiClockPort(std::unique_ptr<MidiOutputPort> port) : port_(std::move(port)) {}
    MidiClockPort(MidiClockPort&&) noexcept = default;
    MidiClockPort& operator=(MidiClockPort&&) noexcept = default;
    ~MidiClockPort();

    void send(std::span<const std::uint8_t> bytes);

private:
    std::unique_ptr<MidiOutputPort> port_;
};

// Opens `port` (exact name, else the first containing it) under "Tunvale clock"; the texts of
// the MIDI-out port choice and "Could not open …" otherwise.
base::Result<MidiClockPort> open_midi_clock_port(MidiPortLayer& ports, std::string_view port);

// A clock on `port`: beat clock on, timecode off, nothing running; every send instant moves by
// `offset_us` microseconds (none: 0). Its sending thread is never joined: dropping the clock
// stops it once everything queued has been sent at its instant, and the thread then closes the
// port. "clock thread" when the thread cannot start.
base::Result<Owned<MidiClock>> start_midi_clock(MidiClockPort port, std::shared_ptr<std::atomic<std::uint32_t>> offset_us);

// The instant now on the clock the messages are timed on (CLOCK_MONOTONIC).
ClockInstant midi_clock_now() noexcept;

}  // namespace ortle::audio

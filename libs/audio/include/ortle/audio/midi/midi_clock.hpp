// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The audio-thread half of MIDI clock and timecode output: the `MidiClock` record the song
// player writes into, the queue of timed messages it fills (the producer end of a ring whose
// consumer sends each message at its instant), and the timecode generator. Queueing and the
// generator allocate nothing and take no lock. Opening the port and running the sending thread
// belong to whoever makes the record; it hands the record the ring's producer end and a wake
// call for its thread.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "ortle/audio/engine/spsc_ring.hpp"

namespace ortle::audio {

// A moment on the monotonic clock.
struct ClockInstant {
    std::uint64_t seconds = 0;
    std::uint32_t nanos = 0;  // below 1,000,000,000
    friend bool operator==(const ClockInstant&, const ClockInstant&) = default;
    friend auto operator<=>(const ClockInstant&, const ClockInstant&) = default;
};

// The instant `seconds` later (negative and NaN count as 0; saturates at the largest instant).
ClockInstant instant_after(ClockInstant instant, double seconds);
// The instant `nanos` nanoseconds after the clock's origin.
ClockInstant instant_from_nanos(std::uint64_t nanos);

// One entry of the clock ring: up to 10 message bytes (the rest zero) and when to send them.
struct TimedMidiMessage {
    std::uint64_t length = 0;
    std::array<std::uint8_t, 10> bytes{};
    ClockInstant at;
};

inline constexpr std::size_t kClockRingEntries = 4096;

// Timecode states.
inline constexpr std::uint32_t kTimecodeNeedsFullFrame = 0;
inline constexpr std::uint32_t kTimecodeRunning = 1;
inline constexpr std::uint32_t kTimecodeOff = 2;

// Beat clock message kinds.
inline constexpr std::uint8_t kClockStart = 0;            // FA
inline constexpr std::uint8_t kClockContinue = 1;         // FB
inline constexpr std::uint8_t kClockStop = 2;             // FC
inline constexpr std::uint8_t kClockTick = 3;             // F8
inline constexpr std::uint8_t kClockSongPosition = 4;     // F2, value in sixteenths

struct MidiClock {
    bool clock_running = false;  // Start or Continue was sent; cleared on stop or jump
    double next_tick = 0;        // the position of the next Clock while running
    std::uint32_t mtc_mode = kTimecodeOff;
    std::int64_t quarter_frame = 0;  // frame × 4 + piece of the next quarter frame while running
    std::uint8_t fps = 30;           // 24, 25 or 30
    bool clock_beats = true;         // the beat clock is sent; timecode alone otherwise

    RingProducer<TimedMidiMessage> ring;
    std::shared_ptr<std::atomic<std::uint32_t>> offset_us;  // added to every send instant; may be none
    // Wakes the sending thread after every queueing; may be none.
    void (*wake)(void* context) = nullptr;
    void* wake_context = nullptr;
};

// Queues a beat clock or transport message of a kind above; other kinds queue nothing.
void midi_clock_tick(MidiClock& clock, std::uint8_t kind, std::uint16_t value, ClockInstant at) noexcept;
// Queues raw bytes, at most 10 (more are cut to 10). A full ring drops the message.
void queue_clock_bytes(MidiClock& clock, std::span<const std::uint8_t> bytes, ClockInstant at) noexcept;

// Clears the running beat clock (queueing a Stop at `now` when it ran and the beat clock is
// sent) and makes a running timecode send a full frame next.
void reset_midi_clock(MidiClock& clock, ClockInstant now) noexcept;

// One timecode message with its time in song seconds.
struct TimecodeMessage {
    std::uint8_t length = 0;
    std::array<std::uint8_t, 10> bytes{};
    double seconds = 0;
};
struct TimecodeList {
    static constexpr std::size_t capacity = 16;
    std::array<TimecodeMessage, capacity> items{};
    std::size_t count = 0;
};

// The timecode for song time [from, to): a full frame when the generator needs one or the
// transport jumped by more than two frames, then the quarter frames in the span. Appends to
// `out` while it has room (quarter frames are counted even when dropped); returns the song time
// of the next quarter frame.
double mtc_follow(MidiClock& clock, double from_seconds, double to_seconds, TimecodeList& out) noexcept;

}  // namespace ortle::audio

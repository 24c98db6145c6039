// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#include "ortle/audio/midi/midi_clock.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ortle::audio {

namespace {

constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;

// The instant `seconds` whole seconds and `nanos` (below a second) later, saturating at the
// last instant there is.
ClockInstant add(ClockInstant instant, std::uint64_t seconds, std::uint64_t nanos) {
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    const ClockInstant last{limit, static_cast<std::uint32_t>(kNanosPerSecond - 1)};
    // Both parts are below a second, so their sum is below two seconds and one carry is enough.
    std::uint64_t rest = instant.nanos + nanos;
    std::uint64_t carry = 0;
    if (rest >= kNanosPerSecond) {
        rest -= kNanosPerSecond;
        carry = 1;
    }
    // Testing against `limit - carry` first keeps the `seconds += carry` below from wrapping; the
    // second test does the same for the final sum.
    if (seconds > limit - carry) return last;
    seconds += carry;
    if (instant.seconds > limit - seconds) return last;
    return {instant.seconds + seconds, static_cast<std::uint32_t>(rest)};
}

ClockInstant add_nanos(ClockInstant instant, std::uint64_t nanos) {
    return add(instant, nanos / kNanosPerSecond, nanos % kNanosPerSecond);
}

// Cuts the bytes to what a message holds, delays the instant by the user offset and queues the
// result. A full ring drops the message, and the wake callback runs either way.
void push(MidiClock& clock, std::span<const std::uint8_t> bytes, ClockInstant at) noexcept {
    TimedMidiMessage message;
    message.length = std::min<std::size_t>(bytes.size(), message.bytes.size());
    std::copy_n(bytes.begin(), message.length, message.bytes.begin());
    // Relaxed order is enough because the offset is a lone number that publishes no other data. It
    // is read anew for each message, so a change applies to the next one queued. With no offset
    // set, the delay is 0.
    const std::uint32_t offset = clock.offset_us ? clock.offset_us->load(std::memory_order_relaxed) : 0;
    message.at = add_nanos(at, std::uint64_t{offset} * 1000);
    if (clock.ring) (void)clock.ring.push(message);
    if (clock.wake != nullptr) clock.wake(clock.wake_context);
}

// Every rate but 24 and 25 counts as 30, so the divisions by the rate never meet a zero.
std::uint8_t frames_per_second(const MidiClock& clock) { return clock.fps == 24 || clock.fps == 25 ? clock.fps : 30; }

// The rate field of MIDI timecode: 0 is 24 fps, 1 is 25 and 3 is 30 without drop frames.
std::uint8_t rate_code(std::uint8_t fps) { return fps == 24 ? 0 : fps == 25 ? 1 : 3; }

}  // namespace

ClockInstant instant_after(ClockInstant instant, double seconds) {
    // Written as a negation so that NaN, too, returns the instant unchanged, as zero and negative
    // spans do.
    if (!(seconds > 0)) return instant;
    const double whole = std::floor(seconds);
    // This is the largest double below 2^64. From there up the seconds saturate, since casting a
    // double of 2^64 or more to 64 bits is undefined.
    if (whole >= 18446744073709549568.0) return add(instant, std::numeric_limits<std::uint64_t>::max(), 0);
    // For 1.5 seconds, `whole` is 1 and `nanos` is 500,000,000. The cap in the next statement
    // keeps the part below a second, as `add` requires.
    const auto nanos = static_cast<std::uint64_t>((seconds - whole) * 1e9);
    return add(instant, static_cast<std::uint64_t>(whole), std::min<std::uint64_t>(nanos, kNanosPerSecond - 1));
}

ClockInstant instant_from_nanos(std::uint64_t nanos) {
    return {nanos / kNanosPerSecond, static_cast<std::uint32_t>(nanos % kNanosPerSecond)};
}

void midi_clock_tick(MidiClock& clock, std::uint8_t kind, std::uint16_t value, ClockInstant at) noexcept {
    switch (kind) {
        case kClockStart: push(clock, std::array<std::uint8_t, 1>{0xFA}, at); break;
        case kClockContinue: push(clock, std::array<std::uint8_t, 1>{0xFB}, at); break;
        case kClockStop: push(clock, std::array<std::uint8_t, 1>{0xFC}, at); break;
        case kClockTick: push(clock, std::array<std::uint8_t, 1>{0xF8}, at); break;
        // The position travels as 14 bits, low seven first: 1000 is 7 * 128 + 104, sent as F2 68
        // 07. Higher bits of `value` are dropped.
        case kClockSongPosition:
            push(clock,
                 std::array<std::uint8_t, 3>{0xF2, static_cast<std::uint8_t>(value & 0x7F),
                                             static_cast<std::uint8_t>((value >> 7) & 0x7F)},
                 at);
            break;
        default: break;
    }
}

void queue_clock_bytes(MidiClock& clock, std::span<const std::uint8_t> bytes, ClockInstant at) noexcept {
    push(clock, bytes, at);
}

// Sends a stop only if the clock was running and beats are sent. Timecode that is on must begin
// again with a full frame, so the next `mtc_follow` states its position afresh; timecode that is
// off stays off.
void reset_midi_clock(MidiClock& clock, ClockInstant now) noexcept {
    if (clock.clock_running && clock.clock_beats) midi_clock_tick(clock, kClockStop, 0, now);
    clock.clock_running = false;
    if (clock.mtc_mode != kTimecodeOff) clock.mtc_mode = kTimecodeNeedsFullFrame;
}

// Adds to `out` the timecode messages due from `from_seconds` up to `to_seconds` and returns the
// time of the next quarter frame. `clock.quarter_frame` counts quarter frames from time zero and
// carries the position between calls. Any mode other than running, off included, becomes running
// here, so the caller decides whether timecode is wanted.
double mtc_follow(MidiClock& clock, double from_seconds, double to_seconds, TimecodeList& out) noexcept {
    const std::uint8_t f = frames_per_second(clock);
    const std::int64_t fps = f;
    const double frame_length = 1.0 / double(f);
    const double quarter = frame_length / 4.0;
    const std::uint8_t rate = rate_code(f);

    // A full frame is needed at the start and after a jump of more than two frames, about 67 ms at
    // 30 fps. NaN has its own test because comparisons with it are false.
    if (clock.mtc_mode != kTimecodeRunning ||
        std::abs(double(clock.quarter_frame) * quarter - from_seconds) > 2 * frame_length ||
        std::isnan(from_seconds)) {
        // Rounds up to a whole frame. The small allowance keeps a start that lies on a frame, give
        // or take rounding, from moving to the next one. Negative and NaN starts count as 0.
        const double frames = std::ceil((from_seconds > 0 ? from_seconds : 0.0) / frame_length - 1e-9);
        // The cap keeps both the cast and the later multiplication by 4 within 64 bits.
        std::int64_t frame = frames > 0 ? static_cast<std::int64_t>(std::min(frames, 4e15)) : 0;
        // Eight quarter frames span two frames, so a group has to begin on an even frame: frame 7
        // becomes 8, whose quarter frame 32 is piece 0.
        frame += frame & 1;
        if (out.count < out.capacity) {
            const std::int64_t s = frame / fps;
            TimecodeMessage& m = out.items[out.count++];
            m.length = 10;
            m.bytes = {0xF0,
                       0x7F,
                       0x7F,
                       0x01,
                       0x01,
                       static_cast<std::uint8_t>((rate << 5) | ((s / 3600) % 24)),
                       static_cast<std::uint8_t>((s / 60) % 60),
                       static_cast<std::uint8_t>(s % 60),
                       static_cast<std::uint8_t>(frame % fps),
                       0xF7};
            m.seconds = from_seconds;
        }
        // The position moves even when the list had no room for the full frame.
        clock.quarter_frame = frame * 4;
        clock.mtc_mode = kTimecodeRunning;
    }

    // A span too long to walk (only a full list can make it so) is counted in one step.
    const double until = std::min(to_seconds, 1e12) - 1e-9;
    std::int64_t n = clock.quarter_frame;
    // Both ends of the span are set back by the same 1e-9 s, so a piece due right at `to_seconds`
    // falls to a following call that starts there, neither sent twice nor lost.
    for (; double(n) * quarter < until; ++n) {
        if (out.count == out.capacity) {
            // With the list full, the remaining quarter frames are skipped, not postponed. The
            // division estimates the first one at or after `until`, the two loops correct its
            // rounding, and the maximum below keeps the position from going back.
            std::int64_t last = static_cast<std::int64_t>(std::ceil(until / quarter));
            while (last > n && double(last - 1) * quarter >= until) --last;
            while (double(last) * quarter < until) ++last;
            n = std::max(n, last);
            break;
        }
        // Pieces before the start are counted but not sent, which keeps the piece number in step
        // with time.
        if (double(n) * quarter < from_seconds - 1e-9) continue;
        const std::int64_t piece = n % 8;
        // All eight pieces of a group spell one time, that of the frame where the group began.
        // Quarter frame 37 is piece 5 of the group at frame 8, though frame 9 is already passing.
        const std::int64_t c = (n / 8) * 2;
        const std::int64_t s = c / fps;
        const std::int64_t frame = c % fps;
        const std::int64_t second = s % 60;
        const std::int64_t minute = (s / 60) % 60;
        const std::int64_t hour = (s / 3600) % 24;
        std::int64_t nibble = 0;
        switch (piece) {
            case 0: nibble = frame & 0x0F; break;
            case 1: nibble = (frame >> 4) & 1; break;
            case 2: nibble = second & 0x0F; break;
            case 3: nibble = (second >> 4) & 3; break;
            case 4: nibble = minute & 0x0F; break;
            case 5: nibble = (minute >> 4) & 3; break;
            case 6: nibble = hour & 0x0F; break;
            // The last piece holds the top bit of the hour below the rate code: hour 17 at 30 fps
            // gives 1 | 6 = 7, so the data byte is 0x77.
            default: nibble = (hour >> 4) | (rate << 1); break;
        }
        TimecodeMessage& m = out.items[out.count++];
        m.length = 2;
        m.bytes = {0xF1, static_cast<std::uint8_t>((piece << 4) | nibble)};
        m.seconds = double(n) * quarter;
    }
    clock.quarter_frame = n;
    return double(n) * quarter;
}

}  // namespace ortle::audio

// MIDI beat clock and timecode of each segment. Audio thread: nothing here allocates, frees,
// locks or waits.

#include <algorithm>
#include <cmath>

#include "ortle/audio/player/locate.hpp"
#include "ortle/core/song/play_order.hpp"

namespace ortle::audio {

namespace {

// Limit for one call of clock_out_segment; Start, Continue and song position count towards it too.
constexpr std::size_t kMostClockMessages = 32;

}  // namespace

// Sends what falls between transport.position and new_position, so it must run before the position
// is advanced.
void clock_out_segment(SongPlayer& player, double new_position, double ticks_per_frame) {
    const Transport& transport = player.transport;
    if (!transport.timeline || !player.midi_clock || !transport.playing) return;
    const double p = transport.position;
    const double s = transport.start_tick;
    // A segment that ends at or before the start tick, as during a count-in, sends nothing.
    if (!std::isnan(s) && !(new_position > s)) return;
    MidiClock& clock = *player.midi_clock;
    const Timeline& timeline = *active_timeline(transport);
    const double m = effective_position(transport);
    const double rate = transport.sample_rate;

    std::optional<double> from_seconds;
    std::optional<double> to_seconds;
    // Timecode is tied to real time, so the seconds stay unset, and no timecode follows, unless
    // playback runs at normal speed.
    if (std::abs(playback_rate(transport) - 1.0) <= 0.000001) {
        from_seconds = main_seconds_at(transport, m);
        to_seconds = main_seconds_at(transport, new_position);
    }
    const ClockInstant base = instant_after(player.block_instant, double(player.block_frames_done) / rate);

    if (clock.clock_beats) {
        std::size_t sent = 0;
        auto send = [&](std::uint8_t kind, std::uint16_t value, double tick) {
            // A message over the limit is dropped, not postponed: the loop below still advances
            // next_tick past it.
            if (sent == kMostClockMessages) return;
            ++sent;
            // Ticks become frames from the segment's start, then seconds. With p = 90, tick = 100
            // and 0.02 ticks per frame, the message lies 500 frames after base.
            midi_clock_tick(clock, kind, value, instant_after(base, std::max((tick - p) / ticks_per_frame, 0.0) / rate));
        };
        const double sixteenth = double(ticks_per_beat(timeline)) / 4.0;
        if (!clock.clock_running) {
            const double song_tick = core::played_to_song_position(play_order(timeline), m).tick;
            if (song_tick <= 0.000001) {
                send(kClockStart, 0, m);
                clock.next_tick = m;
            } else {
                // Song position counts sixteenths, so a start between two is rounded up and the
                // clock waits for it. At 480 ticks per beat, song tick 250 gives ceil(250 / 120) =
                // 3, and the first clock tick falls 360 - 250 = 110 ticks after m. The 1e-9 keeps
                // an exact sixteenth with a rounding error from moving up by one.
                const double sixteenths = std::ceil(song_tick / sixteenth - 1e-9);
                // 16383 is the largest value that two 7-bit data bytes can hold.
                send(kClockSongPosition, static_cast<std::uint16_t>(std::min(sixteenths, 16383.0)), m);
                send(kClockContinue, 0, m);
                clock.next_tick = sixteenth * sixteenths - song_tick + m;
            }
            clock.clock_running = true;
        }
        const double clock_ticks = double(ticks_per_beat(timeline)) / 24.0;
        // A clock more than one tick behind starts again at m instead of sending a burst. If it is
        // behind by less, the loop steps over the late tick and stays on its grid.
        double f = clock.next_tick < m - clock_ticks ? m : clock.next_tick;
        for (; f < new_position; f += clock_ticks) {
            if (f >= m - 1e-9) send(kClockTick, 0, f);
        }
        clock.next_tick = f;
    }

    if (clock.mtc_mode != kTimecodeOff && from_seconds && to_seconds) {
        TimecodeList list;
        mtc_follow(clock, *from_seconds, *to_seconds, list);
        for (std::size_t i = 0; i < list.count; ++i) {
            const TimecodeMessage& message = list.items[i];
            queue_clock_bytes(clock, std::span<const std::uint8_t>(message.bytes.data(), message.length),
                              instant_after(base, std::max(message.seconds - *from_seconds, 0.0)));
        }
    }
}

}  // namespace ortle::audio

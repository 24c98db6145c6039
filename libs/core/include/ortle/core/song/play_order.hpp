#pragma once
// Play order and played time: the song's repeats laid out into the stretches of song time
// in the order they are heard, the time signatures that follow from the bar lengths, and the
// conversions between song ticks (a place in the notation) and played ticks (a place in the
// performance). Both axes count 960 ticks a quarter note; one space of the bar grid is 240.

#include <cstdint>
#include <optional>
#include <vector>

namespace ortle::core {

struct Song;

// Ticks of one space of the bar grid.
inline constexpr double kGridSpaceTicks = 240.0;

// Most segments a play order records before the walk over the repeats stops.
inline constexpr std::size_t kMaxPlaySegments = 10000;

// The walk over the repeats also stops before a segment that would take the played form past
// either of two sizes, and the segment that closes the play order (the whole song, when it is
// played straight through) ends at the last bar line within them, so that a small file whose
// repeats multiply a long, dense stretch, or whose one pass is that long and dense, cannot make a
// rendering ask for gigabytes. Neither is reached by real music:
// - played length: 2^20 spaces, 65,536 bars of 4/4, more than eight hours even at the fastest
//   tempo a song can hold (500 BPM);
// - played items: half a million notes, events and points of pitch curves (an upper bound counted
//   from the song's cells, effect changes and bent or vibrato notes), where a dense ten-minute song
//   of six tracks plays under 200,000 notes. The rendering and the engine's parts made from it
//   then hold some 50 MB together at the most.
inline constexpr std::uint64_t kMaxPlayedSpaces = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kMaxPlayedItems = 500000;

namespace detail {
std::uint64_t whole_tick_beyond(double tick);
}

// A tick computed as a real number made whole: rounded to the nearest integer, halves away
// from zero; a negative or NaN value gives 0, a value beyond the range the largest number.
inline std::uint64_t whole_tick(double tick) {
    // Below 2^52 a double splits exactly into its whole part and fraction.
    if (tick >= 0 && tick < 4503599627370496.0) {
        const auto whole = static_cast<std::uint64_t>(tick);
        return tick - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;
    }
    return detail::whole_tick_beyond(tick);
}

// One stretch of the song as heard, in whole ticks: song ticks `from` up to but not
// including `to`, heard from played tick `played_start`.
struct PlaySegment {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::uint64_t played_start = 0;
    friend bool operator==(const PlaySegment&, const PlaySegment&) = default;
};

// The segments in the order heard, each starting where the one before ended.
using PlayOrder = std::vector<PlaySegment>;

// A play segment while it is computed, in real-valued ticks.
struct RealPlaySegment {
    double from = 0;
    double to = 0;
    double played_start = 0;
    friend bool operator==(const RealPlaySegment&, const RealPlaySegment&) = default;
};
using RealPlayOrder = std::vector<RealPlaySegment>;

// A built play order and its played length (the sum of the segment lengths, whole ticks).
struct BuiltPlayOrder {
    RealPlayOrder segments;
    std::uint64_t length = 0;
};

// A time signature as numerator over denominator.
struct TimeSignature {
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;
    friend bool operator==(const TimeSignature&, const TimeSignature&) = default;
};

// A time signature set at a song tick.
struct SongTimeSignature {
    double time = 0;
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;
    friend bool operator==(const SongTimeSignature&, const SongTimeSignature&) = default;
};

// A time signature in the performance, at a played whole tick.
struct TimeSignatureChange {
    std::uint64_t tick = 0;
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;
    friend bool operator==(const TimeSignatureChange&, const TimeSignatureChange&) = default;
};

// Where a played tick falls in the song: the song tick and the how-many-th time that song
// place is being heard (1 = the first time).
struct SongPosition {
    std::uint32_t pass = 1;
    double tick = 0;
    friend bool operator==(const SongPosition&, const SongPosition&) = default;
};

// The time signature of a bar of `length` spaces (sixteenths): 16 → 4/4, 6 → 3/8, 7 → 7/16.
TimeSignature bar_time_signature(std::uint32_t length);

// The song's repeats laid out into segments (at most 10,000 plus a closing one, and fewer where
// the played form would pass kMaxPlayedSpaces or kMaxPlayedItems), or the whole song as one
// segment when `ignore_repeats` is set or no line closes a repeat. The closing segment, and so
// that one segment, stops at the last bar line within both bounds when the rest of the song would
// pass them.
BuiltPlayOrder build_play_order(const Song& song, bool ignore_repeats);

// The time signatures of the song's bars in song ticks, one entry wherever the signature
// changes; a song without bars gives 4/4 at 0.
std::vector<SongTimeSignature> song_time_signatures(const Song& song);

// Every played tick at which song tick t is heard, in play order, with a tolerance of a
// millionth of a tick (from − 0.000001 ≤ t < to − 0.000001).
std::vector<double> played_times_near(const RealPlayOrder& order, double t);

// The time signatures wherever their song ticks are heard, as played whole ticks in
// ascending order.
std::vector<TimeSignatureChange> played_time_signatures(
    const RealPlayOrder& order, const std::vector<SongTimeSignature>& signatures);

// The play order in whole ticks, as a rendered song keeps it.
PlayOrder stored_play_order(const RealPlayOrder& order);

// Every played tick at which song tick t is heard (from ≤ t < to), in play order; empty
// when t is never heard.
std::vector<double> song_to_played_times(const PlayOrder& order, double t);

// The first entry `song_to_played_times` would give, found without building the list (it
// allocates nothing, so the audio thread may call it); none when t is never heard.
std::optional<double> first_played_time(const PlayOrder& order, double t);

// Where the performance is at played tick x: pass 1 at song tick 0 before every segment or
// for an empty play order; a tick past the end stays at the last segment's end.
SongPosition played_to_song_position(const PlayOrder& order, double x);

}  // namespace ortle::core

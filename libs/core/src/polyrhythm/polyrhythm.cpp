/*
 * Plans the insertion of new bars for two kinds of layered rhythm: tracks in different meters, and
 * tracks playing different note counts over the same beats. The song is only read; the result is a
 * list of edits for the caller to apply, or a failure with no edits at all. Both public planners
 * check their own limits, then go through insert_meter_bars, which opens the same stretch of time
 * in the song's tracks and rules the bar lines. The polyrhythm planner also uses the per-track
 * start spaces from that plan to place its notes.
 */
#include "ortle/core/polyrhythm/polyrhythm.hpp"

#include "edit/edit_support.hpp"
#include "edit/structure_edits.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/song/play_order.hpp"
#include "ortle/core/song/queries.hpp"

#include <cmath>
#include <limits>
#include <numeric>
#include <set>

namespace ortle::core {

namespace {


// The longest passage a polymeter may insert, and the longest bar of one meter, in spaces.
constexpr std::uint32_t kMaxPolymeterSpaces = 2048;
constexpr std::uint32_t kMaxMeterBar = 64;

// The accepted units all divide 16, so a meter's length in sixteenths, beats * 16 / unit, is exact
// and at least 1 for one beat or more.
bool is_meter_unit(std::uint8_t unit) { return unit == 1 || unit == 2 || unit == 4 || unit == 8 || unit == 16; }

}  // namespace

base::Result<MeterBars> insert_meter_bars(const Song& song, std::uint32_t at, std::uint32_t bars,
                                          std::uint32_t bar_length) {
    const std::vector<BarLine> lines = bar_line_map(song);
    bool at_line = false;
    for (const BarLine& line : lines) at_line = at_line || line.space == at;
    if (!at_line) return base::fail("New bars go in at a bar line.");
    const std::uint64_t song_end = lines.back().space;

    MeterBars plan;
    const double at_tick = static_cast<double>(at) * kGridSpaceTicks;
    for (std::size_t k = 0; k < song.tracks.size(); ++k) {
        const std::vector<double> ticks = track_space_ticks(song.tracks[k]);
        std::optional<std::uint32_t> start;
        // A track's space index differs from the grid position once a tuplet precedes it, so the
        // insertion point is looked up by time. If no space starts at that time, something spans
        // the bar line and the insertion is refused.
        for (std::size_t i = 0; i < ticks.size() && !start; ++i) {
            if (std::fabs(ticks[i] - at_tick) < detail::kTimeTolerance) start = static_cast<std::uint32_t>(i);
        }
        if (!start) {
            return base::fail(base::fill("Track {} has a tuplet across that bar line: remove it first.", k + 1));
        }
        plan.track_starts.push_back(*start);
    }

    // A block no track could hold is refused here rather than planned as a flood of edits.
    const std::uint64_t total = std::uint64_t{bars} * bar_length;
    // Bars are checked apart from the total because a bar_length of 0 makes the total 0 while the
    // loop below still runs once per bar. The sum is taken in 64 bits, so it can't wrap, and
    // passing this test makes the later casts to 32 bits exact.
    if (bars > kMaxTrackSpaces || total > kMaxTrackSpaces ||
        at + total > std::numeric_limits<std::uint32_t>::max()) {
        return base::fail(track_too_long_sentence());
    }

    for (std::size_t k = 0; k < song.tracks.size(); ++k) {
        plan.edits.push_back(Edit::InsertSpaces{{k}, plan.track_starts[k], total});
    }
    // Starting one space early takes in the line at the insertion point itself. At 0 there is no
    // earlier space, and at - 1 would wrap.
    plan.edits.push_back(Edit::ShiftBarLines{at == 0 ? 0 : at - 1, static_cast<std::int32_t>(total)});
    // The bound is inclusive so that the last new bar is closed too: two bars of 12 at space 16
    // give lines at 16, 28 and 40.
    for (std::uint64_t k = 0; k <= bars; ++k) {
        const std::uint64_t p = at + k * bar_length;
        if (p == 0) continue;
        // Inserting at the song's end: the closing line, shifted, already stands at the new end.
        if (at == song_end && k == bars) continue;
        plan.edits.push_back(Edit::AddBarLine{static_cast<std::uint32_t>(p)});
    }
    return plan;
}

// The inserted stretch is the least common multiple of the meters' bar lengths, repeated `cycles`
// times, but only the first meter's bar lines are written. For 4/4 against 7/8, bars of 16 and 14
// meet after 112 spaces, which is 7 bars of the first.
base::Result<PolymeterBars> insert_polymeter_bars(const Song& song, std::uint32_t at, std::span<const Meter> meters,
                                                  std::uint32_t cycles) {
    if (meters.empty()) return base::fail("Give each track a time signature.");
    if (cycles < 1 || cycles > 16) return base::fail("Repeat the pattern 1 to 16 times.");

    std::uint32_t common = 1;
    std::uint32_t first_bar = 0;
    for (std::size_t i = 0; i < meters.size(); ++i) {
        const unsigned beats = meters[i].beats;
        const unsigned unit = meters[i].unit;
        if (!is_meter_unit(meters[i].unit) || beats == 0) {
            return base::fail(base::fill(
                "Track {}: {}/{} isn't a time signature Tunvale can write (beats over 1, 2, 4, 8 or 16).", i + 1,
                beats, unit));
        }
        const std::uint32_t bar = beats * 16 / unit;
        if (bar > kMaxMeterBar) {
            return base::fail(
                base::fill("Track {}: a bar of {}/{} is longer than 64 16ths.", i + 1, beats, unit));
        }
        if (i == 0) first_bar = bar;
        // The running value is at most 2,048 here and a bar at most 64, so the multiple stays far
        // below the 32-bit limit.
        common = std::lcm(common, bar);
        // Past the limit the remaining meters do not matter.
        if (common > kMaxPolymeterSpaces) break;
    }
    if (common > kMaxPolymeterSpaces) {
        return base::fail("Those meters only line up after more than 2,048 16ths: choose meters that meet sooner.");
    }
    const std::uint32_t total = cycles * common;
    if (total > kMaxPolymeterSpaces) {
        return base::fail(base::fill(
            "Those meters only line up after {} 16ths ({} bars of the first): choose meters that meet sooner.", common,
            common / first_bar));
    }

    // The division leaves no remainder, since the first bar's length divides the common multiple.
    ORTLE_TAKE(plan, insert_meter_bars(song, at, total / first_bar, first_bar));
    return PolymeterBars{std::move(plan.edits), total};
}

base::Result<std::vector<Edit>> insert_polyrhythm_bars(const Song& song, std::uint32_t at, std::uint32_t bars,
                                                       std::uint32_t bar_spaces,
                                                       std::span<const PolyrhythmVoice> voices) {
    if (bars < 1 || bars > 64) return base::fail("Choose 1 to 64 bars.");
    if (bar_spaces < 1 || bar_spaces > 64) return base::fail("A bar is 1 to 64 spaces.");
    if (voices.empty()) return base::fail("Choose at least one track.");
    std::set<std::uint64_t> seen;
    // A voice lays out the inserted block of its track as if it were alone there, tuplets
    // included, so a track can carry only one.
    for (const PolyrhythmVoice& voice : voices) {
        if (!seen.insert(voice.track).second) {
            return base::fail(base::fill("Track {} is chosen twice.", detail::one_based(voice.track)));
        }
    }

    ORTLE_TAKE(plan, insert_meter_bars(song, at, bars, bar_spaces));
    std::vector<Edit> edits = std::move(plan.edits);
    const std::uint64_t total = std::uint64_t{bars} * bar_spaces;

    for (const PolyrhythmVoice& voice : voices) {
        const std::string n = detail::one_based(voice.track);
        if (voice.track >= song.tracks.size()) return base::fail(base::fill("There is no track {}.", n));
        if (voice.pulses < 1 || voice.pulses > 32) {
            return base::fail(base::fill("Track {}: 1 to 32 notes per group.", n));
        }
        if (voice.beats < 1 || voice.beats > 8) return base::fail(base::fill("Track {}: a group is 1 to 8 beats.", n));
        const SongTrack& track = song.tracks[voice.track];
        if (voice.string >= track.strings) {
            return base::fail(base::fill("Track {} has {} strings.", n, unsigned{track.strings}));
        }
        // A beat is a quarter note here, four sixteenths, whatever the bar length. With at most 8
        // beats a group is at most 32 spaces, which fits the 8-bit field of the time region.
        const std::uint64_t group = std::uint64_t{voice.beats} * 4;
        if (total % group != 0) {
            return base::fail(base::fill("Track {}: {} bars aren't a whole number of {}-beat groups ({} beats).", n,
                                         bars, unsigned{voice.beats}, total / 4));
        }

        const std::uint64_t start = plan.track_starts[voice.track];
        // When the pulses divide the group they land on existing spaces: 4 pulses over 2 beats
        // give a step of 2, so a 16-space bar gets 8 notes.
        if (group % voice.pulses == 0) {
            const std::uint64_t step = group / voice.pulses;
            for (std::uint64_t k = 0; k < total / step; ++k) {
                edits.push_back(Edit::SetNote{voice.track, start + k * step, voice.string, voice.note});
            }
        } else {
            // The pulses fall off the sixteenth grid: a tuplet of `pulses` spaces in the time of
            // the group, one note on each of its spaces.
            edits.push_back(Edit::SetTimeRegion{voice.track, start, start + total, voice.pulses,
                                                static_cast<std::uint8_t>(group)});
            // These indices count the tuplet's own spaces, so the region has to be set before the
            // notes. Five pulses over one beat turn 16 spaces into 4 * 5 = 20, and the last notes
            // lie beyond the original 16.
            for (std::uint64_t k = 0; k < (total / group) * voice.pulses; ++k) {
                edits.push_back(Edit::SetNote{voice.track, start + k, voice.string, voice.note});
            }
        }
    }
    return edits;
}

}  // namespace ortle::core

/*
 * Reads a song's tempo changes and bar signatures into one map, and plans the edits that set, move
 * or remove a tempo or resize a bar. Tempo changes sit on tracks at track spaces, so they are
 * first gathered as sources and converted to positions on the sixteenth grid, which is what
 * callers pass in. The map and the tempo edits are both built on that list, so they agree on where
 * a change stands. Signatures are not stored as such here: they are derived from the distance
 * between bar lines.
 */
#include "ortle/core/polyrhythm/tempo_map.hpp"

#include <algorithm>
#include <cmath>

#include "edit/structure_edits.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/song/play_order.hpp"
#include "ortle/core/song/queries.hpp"

namespace ortle::core {

namespace {

constexpr std::uint16_t kTempoCode = effect_kind_code(EffectKind::Tempo);

std::vector<std::uint32_t> bar_line_positions(const Song& song) {
    std::vector<std::uint32_t> out;
    for (const BarLine& line : bar_line_map(song)) out.push_back(line.space);
    return out;
}

// The beat of a position within its bar (1-based), in the beats of the bar's signature.
TempoPoint point_at(const std::vector<BarSpan>& bars, std::uint32_t position, std::uint16_t bpm) {
    // The last bar starting at or before the position (the first when none does), found by
    // bisection: a song can hold as many tempo changes as bars, and a walk over the bars for each
    // change would take their product.
    const auto after = std::upper_bound(bars.begin(), bars.end(), position,
                                        [](std::uint32_t p, const BarSpan& bar) { return p < bar.start; });
    // For a position of 22 with bars starting at 0 and 16, the search ends past the second bar,
    // giving index 1 and bar number 2. In quarter-note beats the beat is then 6 / 4 + 1 = 2.5. A
    // position past the last bar stays in that bar with a larger beat, and a song without bars is
    // treated as one 16-space bar.
    const std::size_t index = after == bars.begin() ? 0 : static_cast<std::size_t>(after - bars.begin() - 1);
    const BarSpan bar = bars.empty() ? BarSpan{0, 16} : bars[index];
    const TimeSignature sig = bar_time_signature(bar.length);
    const double beat_spaces = 16.0 / sig.denominator;
    const double beat = (static_cast<double>(position) - static_cast<double>(bar.start)) / beat_spaces + 1.0;
    return TempoPoint{position, static_cast<std::uint32_t>(index + 1), beat, bpm};
}

// Anything but an empty cell counts, on whichever string it is found.
bool holds_note(const SongTrack& track, std::uint64_t space) {
    for (std::uint64_t s = 0; s < track.strings; ++s) {
        const NoteValue v = decode_cell(track.notes, space, s);
        if (!std::holds_alternative<NoteValue::Empty>(v.value)) return true;
    }
    return false;
}

}  // namespace

std::vector<TempoSource> tempo_sources(const Song& song) {
    std::vector<TempoSource> sources;
    // The song's own tempo goes in first at position 0, flagged so that the removal code can leave
    // it alone.
    sources.push_back(TempoSource{true, 0, 0, 0, song.tempo});
    for (std::size_t t = 0; t < song.tracks.size(); ++t) {
        const SongTrack& track = song.tracks[t];
        const std::vector<EffectChangeAt> changes = track_effect_changes_at(track);
        if (std::none_of(changes.begin(), changes.end(), [](const EffectChangeAt& c) { return c.kind == kTempoCode; }))
            continue;
        const std::vector<double> ticks = track_space_ticks(track);
        for (const EffectChangeAt& change : changes) {
            if (change.kind != kTempoCode) continue;
            const double tick = change.space < ticks.size() ? ticks[change.space] : 0.0;
            // Positions inside a tuplet are rounded to the grid: three spaces in the time of four
            // start at 0, 1.33 and 2.67 sixteenths and become 0, 1 and 3. The original track space
            // is kept beside the position because edits need it.
            const auto position = base::round_to<std::uint32_t>(tick / kGridSpaceTicks);
            sources.push_back(TempoSource{false, t, change.space, position, change.value});
        }
    }
    // The sort must be stable. At equal positions the song's tempo stays ahead of track changes,
    // and lower tracks ahead of higher ones, which decides the winner in build_song_tempo_map.
    std::stable_sort(sources.begin(), sources.end(),
                     [](const TempoSource& a, const TempoSource& b) { return a.position < b.position; });
    return sources;
}

// Lines must be in ascending order, as the lengths are unsigned differences. Lines at 0, 16 and 28
// give bars of 16 and 12; fewer than two lines give no bars.
std::vector<BarSpan> bar_spans(const std::vector<std::uint32_t>& bar_lines) {
    std::vector<BarSpan> spans;
    for (std::size_t i = 1; i < bar_lines.size(); ++i)
        spans.push_back(BarSpan{bar_lines[i - 1], bar_lines[i] - bar_lines[i - 1]});
    return spans;
}

std::vector<BarSpan> song_bar_spans(const Song& song) { return bar_spans(bar_line_positions(song)); }

// Where several sources share a position the last one wins, so a track's change at 0 hides the
// song's tempo. Repeated tempos at different positions are kept, while a signature is listed only
// when it differs from the bar before: 4/4, 4/4, 3/4 yields entries for bars 1 and 3.
SongTempoMap build_song_tempo_map(const Song& song) {
    const std::vector<BarSpan> bars = song_bar_spans(song);
    SongTempoMap map;
    for (const TempoSource& source : tempo_sources(song)) {
        // Sources come sorted: a point at the newest position can only repeat the last one.
        if (!map.tempos.empty() && map.tempos.back().space == source.position) map.tempos.pop_back();
        map.tempos.push_back(point_at(bars, source.position, source.bpm));
    }
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const TimeSignature sig = bar_time_signature(bars[i].length);
        if (!map.signatures.empty() && map.signatures.back().numerator == sig.numerator &&
            map.signatures.back().denominator == sig.denominator)
            continue;
        map.signatures.push_back(SignatureChange{static_cast<std::uint32_t>(i + 1), bars[i].start, sig.numerator, sig.denominator});
    }
    return map;
}

// Takes out the changes at this position on whichever tracks hold them, including those the map
// hides behind a later source. Otherwise removing the visible change would bring a hidden one to
// light.
std::vector<Edit> tempo_removal_edits(const std::vector<TempoSource>& sources, std::uint32_t position) {
    std::vector<Edit> edits;
    for (const TempoSource& s : sources)
        if (!s.song_tempo && s.position == position)
            edits.push_back(Edit::RemoveTrackEffect{s.track, s.track_space, EffectKind::Tempo});
    return edits;
}

base::Result<std::vector<Edit>> tempo_edits_at(const Song& song, std::uint32_t position, std::uint16_t bpm) {
    if (bpm < 30 || bpm > 500) return base::fail("Tempos run from 30 to 500 BPM.");
    // The minimum of 1 lets the starting tempo be set even in a song with no spaces.
    if (position >= std::max<std::uint32_t>(song_space_count(song), 1)) return base::fail("That's past the end of the song.");
    if (position == 0) return std::vector<Edit>{Edit::SetTempo{bpm}};
    if (song.tracks.empty()) return base::fail("The song has no tracks.");
    const std::vector<double> ticks = track_space_ticks(song.tracks[0]);
    // The tolerance lets a tick that rounding left slightly under the grid line still match. Where
    // no space starts exactly there, the next one in the first track is taken.
    const double wanted = kGridSpaceTicks * position - detail::kTimeTolerance;
    const auto first = std::partition_point(ticks.begin(), ticks.end(), [&](double t) { return t < wanted; });
    const auto target = static_cast<std::uint64_t>(first - ticks.begin());
    // Removals come before the new change, since one aimed at the same space of the first track
    // would otherwise wipe it out.
    std::vector<Edit> edits = tempo_removal_edits(tempo_sources(song), position);
    edits.push_back(Edit::SetTrackEffect{0, target, EffectKind::Tempo, bpm});
    return edits;
}

base::Result<std::vector<Edit>> remove_tempo_edits(const Song& song, std::uint32_t position) {
    std::vector<Edit> edits = tempo_removal_edits(tempo_sources(song), position);
    // The song's own tempo yields no removal edit, so asking to remove it at position 0 fails here
    // unless a track also has a change there.
    if (edits.empty()) return base::fail("There's no tempo change there.");
    return edits;
}

base::Result<std::vector<Edit>> move_tempo_edits(const Song& song, std::uint32_t from, std::uint32_t to) {
    const std::vector<TempoSource> sources = tempo_sources(song);
    const SongTempoMap map = build_song_tempo_map(song);
    // The BPM comes from the map, so when several changes share the position the one in effect is
    // the one moved.
    const auto point = std::find_if(map.tempos.begin(), map.tempos.end(), [&](const TempoPoint& p) { return p.space == from; });
    if (point == map.tempos.end()) return base::fail("There's no tempo change there to move.");
    // The song's own tempo at the start is never removed: moving it leaves the start as it is
    // and writes a change of the same BPM at `to`.
    std::vector<Edit> edits = tempo_removal_edits(sources, from);
    ORTLE_TAKE(set, tempo_edits_at(song, to, point->bpm));
    for (Edit& e : set) edits.push_back(std::move(e));
    return edits;
}

base::Result<std::vector<Edit>> bar_signature_edits(const Song& song, std::uint32_t bar, std::uint8_t numerator,
                                                    std::uint8_t denominator, bool allow_loss) {
    const unsigned d = denominator;
    const bool unit_ok = d == 1 || d == 2 || d == 4 || d == 8 || d == 16;
    if (numerator < 1 || !unit_ok || (16u * numerator) % d != 0)
        return base::fail("Choose a time signature over 1, 2, 4, 8 or 16 that fills whole 16ths.");
    const std::uint32_t length = 16u * numerator / d;
    if (length > 64) return base::fail("Bars hold at most 64 sixteenths.");
    const std::vector<BarSpan> bars = song_bar_spans(song);
    if (bar == 0 || bar > bars.size()) return base::fail("No such bar.");
    const BarSpan span = bars[bar - 1];
    const std::uint32_t end = span.start + span.length;

    // Up to and including the bar's end, space i must start at grid position i in the tracks. The
    // edits below use one space number for the whole list of tracks, and that holds only without
    // tuplets on the way.
    for (const SongTrack& track : song.tracks) {
        const std::vector<double> ticks = track_space_ticks(track);
        const std::size_t reach = std::min<std::size_t>(ticks.size(), std::size_t{end} + 1);
        for (std::size_t i = 0; i < reach; ++i) {
            if (std::fabs(ticks[i] - kGridSpaceTicks * static_cast<double>(i)) > detail::kTimeTolerance)
                return base::fail("A track has tuplets before this bar's end; change its bars with bar lines instead.");
        }
    }

    std::vector<std::uint64_t> all;
    for (std::size_t t = 0; t < song.tracks.size(); ++t) all.push_back(t);
    std::vector<Edit> edits;
    // The signature follows from the length alone, so asking for 6/8 on a 3/4 bar, both 12 spaces,
    // succeeds with no edits.
    if (length == span.length) return edits;
    if (length > span.length) {
        const std::uint32_t grow = length - span.length;
        // The spaces go in before the lines move: moving the lines first would already pad
        // every track to the new end, and the inserted spaces would then run past it.
        edits.push_back(Edit::InsertSpaces{all, end, grow});
        // Starting at end - 1 moves the bar's closing line along with the later ones, while its
        // opening line stays.
        edits.push_back(Edit::ShiftBarLines{end - 1, static_cast<std::int32_t>(grow)});
        return edits;
    }
    const std::uint32_t cut = span.length - length;
    const std::uint32_t from = span.start + length;
    if (!allow_loss) {
        for (const SongTrack& track : song.tracks) {
            // A track may stop before the bar does, so the scan ends at its last space.
            const std::uint32_t stop = std::min(end, track.space_count);
            for (std::uint32_t s = from; s < stop; ++s)
                if (holds_note(track, s))
                    return base::fail(base::fill("Bar {}'s last {} sixteenth(s) hold notes; they'd be removed.", bar, cut));
        }
    }
    // Going from 4/4 to 3/4 cuts 4 spaces: the closing line moves back to `from`, and the spaces
    // from there to the old end are deleted. With allow_loss set, notes in them go too.
    edits.push_back(Edit::ShiftBarLines{end - 1, -static_cast<std::int32_t>(cut)});
    edits.push_back(Edit::DeleteSpaces{all, from, cut});
    return edits;
}

}  // namespace ortle::core

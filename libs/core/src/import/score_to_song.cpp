/*
 * Turns a format-neutral score into a saved song plus side lists of lyrics, sections, chords,
 * capos and velocities. Ticks are rounded to sixteenth-note spaces by one shared function, so
 * notes, bars and marks land on the same grid. A single edit session carries the work: bars come
 * first, then tracks, then the repeat signs and tempo changes that need them, and the bytes are
 * saved last. Items at or past the song's end are dropped from the side lists. Most refused edits
 * end the import, but a refused bar mark does not.
 */
#include "ortle/core/import/score_to_song.hpp"

#include "ortle/base/format.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/edit/bar_line_batch.hpp"
#include "ortle/core/import/score_tracks.hpp"
#include "ortle/core/song/queries.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

namespace ortle::core {
namespace {

// A bar of 4/4 in sixteenth-note spaces; also the song's length when the score has no bar
// boundaries.
constexpr std::uint32_t kDefaultBar = 16;
constexpr std::uint16_t kDefaultTempo = 120;
constexpr double kMinTempo = 30;
constexpr double kMaxTempo = 500;
// Tempo marks before this tick set the song's tempo; later ones are tempo changes.
constexpr double kFirstTempoTick = 1.0;

// A tempo rounded and held within the song's limits; not a number gives the lowest.
std::uint16_t clamp_tempo(double bpm) {
    double rounded = base::round_half_away(bpm);
    // std::clamp would let a NaN through, and converting that to an integer is undefined; 0 is
    // then raised to 30.
    if (std::isnan(rounded)) rounded = 0;
    return static_cast<std::uint16_t>(std::clamp(rounded, kMinTempo, kMaxTempo));
}

// Lays the song's bars along the score's boundaries.
base::Result<void> lay_bars(EditSession& session, std::span<const std::uint32_t> boundaries, std::uint32_t total) {
    const std::vector<std::uint32_t> lengths = bar_lengths(boundaries);
    if (lengths.empty()) return {};
    const bool all_same = std::all_of(lengths.begin(), lengths.end(), [&](std::uint32_t l) { return l == lengths[0]; });
    if (all_same) {
        // The session was created with bars of this length, so there is nothing to change.
        if (lengths[0] == kDefaultBar) return {};
        return apply_import_edit(session, Edit::RecreateBarLines{lengths[0]});
    }
    // Mixed lengths can't be given as one bar length, so the lines are added one by one below.
    if (auto r = apply_import_edit(session, Edit::RecreateBarLines{0}); !r) return r;
    std::vector<std::uint32_t> inside;
    inside.reserve(boundaries.size());
    for (const std::uint32_t b : boundaries) {
        // The song's two edges are not added as lines: boundaries 0, 16, 28, 44 with a total of 44
        // add only 16 and 28.
        if (b > 0 && b < total) inside.push_back(b);
    }
    return add_import_bar_lines(session, inside);
}

// Repeat signs and double bars go onto the lines one by one, each seeing the marks before it,
// and the song's bar list is written once at the end. A refused mark changes nothing.
void place_bar_marks(EditSession& session, std::span<const ScoreBarMark> marks,
                     std::span<const std::uint32_t> boundaries, std::vector<std::string>& warnings) {
    BarLineBatch batch(session.song);
    for (const ScoreBarMark& mark : marks) {
        // Widened to 64 bits so that k + 1 doesn't wrap to 0 for a very large 32-bit bar number.
        const std::uint64_t k = mark.bar;
        if (k < boundaries.size() && mark.open_repeat) {
            // Bar k starts at boundaries[k] and ends at boundaries[k + 1]. With boundaries 0, 16,
            // 32, a mark on bar 1 opens at 16 and closes at 32.
            const std::uint32_t space = boundaries[k];
            const auto line = batch.line_at(space);
            Edit::SetBarLine edit;
            edit.space = space;
            edit.double_bar = false;
            edit.open_repeat = true;
            // A closing repeat already on this line, set by the mark of the bar before, is copied
            // into the edit so that one line can both close and open.
            if (line && line->close_repeat) edit.close_repeat = line->repeat_count;
            // A repeat that cannot open there is left out without a word.
            (void)batch.apply(edit);
        }
        if (k + 1 < boundaries.size() && (mark.close_repeat || mark.double_bar)) {
            const std::uint32_t space = boundaries[k + 1];
            const auto line = batch.line_at(space);
            Edit::SetBarLine edit;
            edit.space = space;
            edit.double_bar = mark.double_bar;
            // Likewise keeps an opening repeat that an earlier mark put on the line.
            edit.open_repeat = line && line->open_repeat;
            if (mark.close_repeat) edit.close_repeat = mark.repeat_count;
            if (!batch.apply(edit)) {
                // Bars count from 0 in the marks but from 1 in the message.
                warnings.push_back(base::fill("A repeat at the end of bar {} couldn't be placed.", k + 1));
            }
        }
    }
    apply_bar_line_batch(session, batch);
}

std::vector<ImportedLyric> collect_lyrics(std::span<const ScoreTrack> tracks, std::uint32_t total) {
    std::vector<ImportedLyric> lyrics;
    std::set<std::pair<std::uint64_t, std::uint32_t>> taken;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        for (const ScoreNote& note : tracks[i].notes) {
            if (!note.lyric) continue;
            const std::uint32_t space = tick_to_space(note.tick);
            // The range test runs first, so a space past the end is never recorded. After that the
            // first lyric at each track and space wins.
            if (space >= total || !taken.emplace(i, space).second) continue;
            lyrics.push_back(ImportedLyric{i, space, *note.lyric});
        }
    }
    return lyrics;
}

}  // namespace

// Rounds to the nearest space rather than down, so nearby ticks can share a space; callers have to
// cope with such duplicates.
std::uint32_t tick_to_space(double tick) {
    return base::round_to<std::uint32_t>(tick / kScoreTicksPerSpace);
}

// Fewer than two boundaries give no lengths. Equal neighbours are skipped: 0, 16, 16, 28 gives 16
// and 12.
std::vector<std::uint32_t> bar_lengths(std::span<const std::uint32_t> boundaries) {
    std::vector<std::uint32_t> lengths;
    for (std::size_t i = 1; i < boundaries.size(); ++i) {
        // Boundaries ascend; a step back is no bar either.
        if (boundaries[i] > boundaries[i - 1]) lengths.push_back(boundaries[i] - boundaries[i - 1]);
    }
    return lengths;
}

std::vector<ImportedSection> collect_sections(std::span<const ScoreSection> sections, std::uint32_t total) {
    std::vector<ImportedSection> out;
    for (const ScoreSection& section : sections) {
        const std::string_view text = base::trim_white_space(section.text);
        const std::uint32_t space = tick_to_space(section.tick);
        if (text.empty() || space >= total) continue;
        out.push_back(ImportedSection{std::string(text), space});
    }
    // std::unique compares neighbours only, so the list must be sorted first. The stable sort
    // makes the section listed first in the score the one kept at each space.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.space < b.space; });
    out.erase(std::unique(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.space == b.space; }),
              out.end());
    return out;
}

std::vector<ImportedChord> collect_chords(std::span<const ScoreChord> chords, std::uint32_t total,
                                          std::size_t track_count) {
    std::vector<ImportedChord> out;
    for (const ScoreChord& chord : chords) {
        const std::string_view text = base::trim_white_space(chord.text);
        const std::uint32_t space = tick_to_space(chord.tick);
        if (text.empty() || space >= total || chord.track >= track_count) continue;
        // Compares with the last kept chord only, so this catches a repeat that directly follows
        // on the same track and space. The list keeps the score's order.
        if (!out.empty() && out.back().track == chord.track && out.back().space == space) continue;
        out.push_back(ImportedChord{chord.track, space, std::string(text)});
    }
    return out;
}

base::Result<ImportedSong> score_to_song(ImportedScore score, std::vector<std::string> warnings) {
    // 1. The bar boundaries in spaces and the song's length.
    std::vector<std::uint32_t> boundaries;
    boundaries.reserve(score.bar_ticks.size());
    for (const double tick : score.bar_ticks) boundaries.push_back(tick_to_space(tick));
    std::uint32_t total = kDefaultBar;
    // A last boundary of 0 would make a song with no bars, so the length is at least one space.
    if (!boundaries.empty()) total = boundaries.back() == 0 ? 1 : boundaries.back();
    // Checked before the session exists, so that a damaged length can't ask for a huge song.
    if (total > kImportMaxSpaces) {
        return base::fail("This score is longer than 64,000 sixteenth notes (4,000 bars of 4/4), so it is probably damaged; it can't be brought in.");
    }

    // 2. A new song of whole 16-space bars covering the score.
    EditSession session = new_import_session((total + kDefaultBar - 1) / kDefaultBar, kDefaultBar);

    // 3. to 5. Bars, song info and tempo.
    ORTLE_TRY(lay_bars(session, boundaries, total));
    if (!score.title.empty() || !score.artist.empty()) {
        SongInfo info;
        if (!score.title.empty()) info.title = song_file_text(score.title);
        if (!score.artist.empty()) info.artist = song_file_text(score.artist);
        if (auto r = apply_import_edit(session, Edit::SetSongInfo{info}); !r) return base::fail(std::move(r).error());
    }
    // A plain < would break the ordering that the sort requires if a tick were NaN, so a total
    // order is used. Marks with equal ticks keep the score's order.
    std::stable_sort(score.tempos.begin(), score.tempos.end(), [](const ScoreTempo& a, const ScoreTempo& b) {
        return base::total_order_less(a.tick, b.tick);
    });
    std::uint16_t tempo = kDefaultTempo;
    // Only the first mark is considered here. Others before tick 1 are ignored, both here and in
    // step 8; if the first mark comes later, the song starts at 120.
    if (!score.tempos.empty() && score.tempos.front().tick < kFirstTempoTick) tempo = clamp_tempo(score.tempos.front().bpm);
    if (auto r = apply_import_edit(session, Edit::SetTempo{tempo}); !r) return base::fail(std::move(r).error());

    // 6. One song track per score part.
    ImportedSong out;
    // Parts must be added in index order, because add_score_track uses i as the index of the track
    // it has just made.
    for (std::size_t i = 0; i < score.tracks.size(); ++i) {
        ORTLE_TRY(add_score_track(session, i, score.tracks[i], total, out.track_names, warnings));
    }

    // 7. Repeat signs and double bars.
    place_bar_marks(session, score.bar_marks, boundaries, warnings);

    // 8. Tempo changes on the first track.
    for (const ScoreTempo& mark : score.tempos) {
        // Written as a negation so that a NaN tick is skipped too; testing for a smaller tick
        // would let it pass.
        if (!(mark.tick >= kFirstTempoTick)) continue;
        const std::uint32_t space = tick_to_space(mark.tick);
        if (space >= total) continue;
        // Track 0 exists even for a score without parts, since the session's starting track is
        // removed only when the first part is added.
        const Edit change = Edit::SetTrackEffect{0, space, EffectKind::Tempo, clamp_tempo(mark.bpm)};
        ORTLE_TRY(apply_edit_counted(session, change));
    }

    // 9. and 10. The side lists and the song's bytes.
    out.capos.reserve(score.tracks.size());
    for (const ScoreTrack& track : score.tracks) out.capos.push_back(track.capo);
    // Lyrics are read from the score's notes, not from the song, so a note left out in step 6
    // still gives its lyric.
    out.lyrics = collect_lyrics(score.tracks, total);
    out.sections = collect_sections(score.sections, total);
    out.chords = collect_chords(score.chords, total, score.tracks.size());
    // Read from the finished session, because velocities are written there only as notes are
    // placed.
    out.velocities = session_velocities(session);
    ORTLE_TAKE(bytes, import_song_bytes(session));
    out.song_bytes = std::move(bytes);
    out.warnings = std::move(warnings);
    return out;
}

}  // namespace ortle::core

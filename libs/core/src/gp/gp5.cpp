// The Guitar Pro 5 file as a whole: version, song information, lyrics, the header fields up to
// the bar and track counts, bar headers, tracks, then the bar data, lyrics placement and the
// end check, handing everything to the Guitar Pro score assembly.

#include "ortle/core/gp/gp5.hpp"

#include <algorithm>
#include <string_view>

#include "edit/structure_edits.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/song/lyrics.hpp"
#include "ortle/core/song/play_order.hpp"

namespace ortle::core {
namespace {

using base::fail;
using base::Result;

constexpr std::string_view kVersion500 = "FICHIER GUITAR PRO v5.00";
constexpr std::string_view kVersion510 = "FICHIER GUITAR PRO v5.10";
constexpr std::size_t kVersionField = 30;
constexpr std::size_t kTrackNameField = 40;
constexpr int kLyricsLines = 5;
constexpr int kInfoTexts = 9;
constexpr int kPageTexts = 10;
constexpr int kChannels = 64;
// The file stores this many tuning values for each track, however many strings it has.
constexpr std::size_t kTuningInts = 7;
// Up to this many bytes may remain after the bar data before the file is refused as not
// understood.
constexpr std::size_t kMaxUnreadTail = 64;

struct LyricsLine {
    // Counted from 0, unlike the number in the file.
    std::uint64_t bar = 0;
    std::string text;
};

// Everything the header and track list hold that the reader keeps.
struct Gp5Header {
    bool is_510 = false;
    std::string title;
    std::string artist;
    std::int32_t lyrics_track = 0;
    std::vector<LyricsLine> lyrics;
    std::int32_t tempo = 0;
    // Indexed by channel number less one; read_settings fills it and read_tracks looks programs up
    // in it.
    std::uint8_t programs[kChannels] = {};
    std::vector<GpBar> bars;
    std::vector<ScoreBarMark> bar_marks;
    std::vector<GpSection> sections;
    // The notes are still empty after the track list is read; read_gp5_bar_data adds them.
    std::vector<GpTrack> tracks;
};

// True means 5.10 and false 5.00, and the later readers use this to choose between the two
// layouts. Both match only on the full text.
Result<bool> read_version(Gp5Cursor& cursor) {
    ORTLE_TAKE(version, cursor.read_fixed_text(kVersionField));
    if (version == kVersion500) return false;
    if (version == kVersion510) return true;
    const std::string_view text = version;
    // Tested before the general prefix below, which would also match these versions and give the
    // less helpful message.
    if (text.starts_with("FICHIER GUITAR PRO v2") || text.starts_with("FICHIER GUITAR PRO v3") ||
        text.starts_with("FICHIER GUITAR PRO v4")) {
        return fail("Guitar Pro 3 and 4 files aren't read yet; save it as .gp5 or MusicXML from Guitar Pro and "
                    "import that.");
    }
    if (text.starts_with("FICHIER GUITAR PRO") || text.starts_with("CLIPBOARD")) {
        return fail(base::fill("This Guitar Pro version ({}) isn't supported.", version));
    }
    return fail("This isn't a Guitar Pro 5 file.");
}

Result<void> read_song_information(Gp5Cursor& cursor, Gp5Header& header) {
    // All nine texts must be read to move the cursor on, though only the first and third are kept.
    for (int i = 0; i < kInfoTexts; ++i) {
        ORTLE_TAKE(text, cursor.read_int_byte_text());
        if (i == 0) header.title = std::move(text);
        if (i == 2) header.artist = std::move(text);
    }
    ORTLE_TAKE(notices, cursor.read_int());
    // A negative count reads as no notices, and a huge one is cut so that a damaged number can't
    // drive a long loop.
    const std::int32_t count = std::clamp(notices, 0, kGp5MaxNotices);
    for (std::int32_t i = 0; i < count; ++i) ORTLE_TRY(cursor.read_int_byte_text());
    return {};
}

Result<void> read_lyrics(Gp5Cursor& cursor, Gp5Header& header) {
    ORTLE_TAKE(track, cursor.read_int());
    header.lyrics_track = track;
    for (int i = 0; i < kLyricsLines; ++i) {
        ORTLE_TAKE(start_bar, cursor.read_int());
        ORTLE_TAKE(text, cursor.read_int_text());
        // The test comes after both reads, so a blank line is dropped without putting the cursor
        // out of step.
        if (base::is_blank(text)) continue;
        // Bars are numbered from 1 in the file: 5 becomes 4, and 1, 0 and negative values all
        // become 0.
        header.lyrics.push_back({static_cast<std::uint64_t>(std::max(start_bar, 1) - 1), std::move(text)});
    }
    return {};
}

// Page set-up, tempo and the MIDI channel table, up to the bar and track counts.
Result<void> read_settings(Gp5Cursor& cursor, Gp5Header& header) {
    // The 5.10 layout has this extra block. Each skip here must match the file exactly, because
    // the later fields are found only by their place.
    if (header.is_510) ORTLE_TRY(cursor.skip(19));
    ORTLE_TRY(cursor.skip(30));
    for (int i = 0; i < kPageTexts; ++i) ORTLE_TRY(cursor.read_int_byte_text());
    ORTLE_TRY(cursor.read_int_byte_text());
    ORTLE_TAKE(tempo, cursor.read_int());
    header.tempo = tempo;
    if (header.is_510) ORTLE_TRY(cursor.skip(1));
    ORTLE_TRY(cursor.skip(1));
    ORTLE_TRY(cursor.read_int());
    for (auto& program : header.programs) {
        ORTLE_TAKE(value, cursor.read_int());
        // Clamped to the MIDI program range, so a stored -1 becomes 0.
        program = static_cast<std::uint8_t>(std::clamp(value, 0, 127));
        ORTLE_TRY(cursor.skip(8));
    }
    ORTLE_TRY(cursor.skip(38));
    ORTLE_TRY(cursor.read_int());
    return {};
}

Result<void> read_bar_headers(Gp5Cursor& cursor, std::int32_t count, Gp5Header& header) {
    // Numerator and denominator live outside the loop because a bar states them only when they
    // change. After a 3/4 bar, a bar with neither flag is 3/4 too.
    int numerator = 4;
    int denominator = 4;
    double start = 0;
    header.bars.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        // A single byte separates the headers, so there is none before the first.
        if (i > 0) ORTLE_TRY(cursor.skip(1));
        ORTLE_TAKE(flags, cursor.read_byte());
        if (flags & 0x01) {
            ORTLE_TAKE(value, cursor.read_byte());
            numerator = value;
        }
        if (flags & 0x02) {
            ORTLE_TAKE(value, cursor.read_byte());
            denominator = value;
        }
        std::uint8_t repeat_count = 0;
        if (flags & 0x08) {
            // The byte counts every pass, the first one too (Guitar Pro shows a new closing
            // repeat as x2: heard twice). The song's count is the passes after the first, at
            // least 1, as the GPIF and MusicXML readers give it: 0, 1 and 2 all mean heard twice.
            ORTLE_TAKE(value, cursor.read_byte());
            repeat_count = value >= 2 ? static_cast<std::uint8_t>(value - 1) : std::uint8_t{1};
        }
        // The reads follow the order of the fields in the file, not the order of the flag bits, so
        // these blocks can't be rearranged.
        if (flags & 0x20) {
            ORTLE_TAKE(marker, cursor.read_int_byte_text());
            ORTLE_TRY(cursor.skip(4));
            // A blank marker still takes up its bytes but creates no section.
            if (!base::is_blank(marker)) header.sections.push_back({std::move(marker), static_cast<std::uint64_t>(i)});
        }
        if (flags & 0x40) ORTLE_TRY(cursor.skip(2));
        if (flags & 0x10) ORTLE_TRY(cursor.skip(1));
        if (flags & 0x03) ORTLE_TRY(cursor.skip(4));
        if (!(flags & 0x10)) ORTLE_TRY(cursor.skip(1));
        ORTLE_TRY(cursor.skip(1));

        // A quarter note is 960 ticks, so 3/4 and 6/8 both come to 2880. The floors of 1 prevent a
        // division by zero and bars of no length.
        const double length = 960.0 * 4.0 * std::max(numerator, 1) / std::max(denominator, 1);
        header.bars.push_back({start, length});
        start += length;
        // Only bars with a repeat or a double bar line get a mark, so the marks are a sparse list
        // keyed by bar index.
        if (flags & (0x04 | 0x08 | 0x80)) {
            ScoreBarMark mark;
            mark.bar = static_cast<std::uint64_t>(i);
            mark.close_repeat = (flags & 0x08) != 0;
            mark.repeat_count = repeat_count;
            mark.open_repeat = (flags & 0x04) != 0;
            // A closing repeat takes precedence: a bar with both flags isn't marked as double.
            mark.double_bar = (flags & 0x80) && !(flags & 0x08);
            header.bar_marks.push_back(mark);
        }
    }
    return {};
}

Result<void> read_tracks(Gp5Cursor& cursor, std::int32_t count, Gp5Header& header) {
    header.tracks.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 1; i <= count; ++i) {
        // In 5.00 this byte precedes every track, in 5.10 only the first.
        if (i == 1 || !header.is_510) ORTLE_TRY(cursor.skip(1));
        GpTrack track;
        ORTLE_TAKE(flags, cursor.read_byte());
        track.drums = (flags & 0x01) != 0;
        ORTLE_TAKE(name, cursor.read_fixed_text(kTrackNameField));
        track.name = std::move(name);
        ORTLE_TAKE(strings, cursor.read_int());
        // Subtracting 1 as unsigned makes one comparison catch both ends: 0 wraps to 4294967295
        // and is refused, as are negative counts and those above the limit.
        if (static_cast<std::uint32_t>(strings) - 1u >= static_cast<std::uint32_t>(kGp5MaxStrings)) {
            return fail(base::fill("Track {} has {} strings; the file may be damaged.", i, strings));
        }
        std::vector<std::int16_t> highest_first;
        for (std::size_t s = 0; s < kTuningInts; ++s) {
            ORTLE_TAKE(pitch, cursor.read_int());
            // The remaining values are read but dropped, since they belong to strings the track
            // doesn't have.
            if (s < static_cast<std::size_t>(strings)) {
                highest_first.push_back(static_cast<std::int16_t>(std::clamp(pitch, 0, 127)));
            }
        }
        // The file lists the highest string first and the track wants the lowest first, so 64, 59,
        // 55, 50, 45, 40 is stored as 40 up to 64.
        track.tuning.assign(highest_first.rbegin(), highest_first.rend());
        ORTLE_TRY(cursor.read_int());
        ORTLE_TAKE(channel, cursor.read_int());
        if (!track.drums) {
            track.has_program = true;
            // Channel 1 uses entry 0, and numbers outside the table go to its nearest end.
            // Widening to 64 bits first keeps the subtraction from overflowing on the smallest
            // int.
            track.program = header.programs[std::clamp(static_cast<std::int64_t>(channel) - 1, std::int64_t{0},
                                                       std::int64_t{kChannels - 1})];
        }
        ORTLE_TRY(cursor.read_int());
        ORTLE_TRY(cursor.read_int());
        ORTLE_TAKE(capo, cursor.read_int());
        // Drums have no capo; other tracks are limited to fret 24.
        track.capo = track.drums ? 0 : static_cast<std::uint8_t>(std::clamp(capo, 0, 24));
        ORTLE_TRY(cursor.skip(4));
        if (header.is_510) {
            ORTLE_TRY(cursor.skip(49));
            ORTLE_TRY(cursor.read_int_byte_text());
            ORTLE_TRY(cursor.read_int_byte_text());
        } else {
            ORTLE_TRY(cursor.skip(44));
        }
        header.tracks.push_back(std::move(track));
    }
    return {};
}

// Places the kept lyrics lines on the notes of the lyrics track: the k-th syllable of a line goes
// to the k-th distinct onset from the line's bar on, on the first note read at that onset that
// has no lyric yet.
void place_lyrics(Gp5Header& header) {
    const std::int32_t t = header.lyrics_track;
    // The track number counts from 1, so 0 or a number past the last track places no lyrics.
    if (t < 1 || static_cast<std::size_t>(t) > header.tracks.size()) return;
    std::vector<GpNote>& notes = header.tracks[static_cast<std::size_t>(t - 1)].notes;

    // Note indexes by tick, then read order, for finding the notes at one onset.
    std::vector<std::size_t> by_tick(notes.size());
    for (std::size_t i = 0; i < by_tick.size(); ++i) by_tick[i] = i;
    // Stable, so notes at one tick keep the order in which they were read.
    std::stable_sort(by_tick.begin(), by_tick.end(),
                     [&](std::size_t a, std::size_t b) { return notes[a].tick < notes[b].tick; });
    std::vector<double> ticks;
    ticks.reserve(by_tick.size());
    // Runs parallel to `by_tick`: a position found here by binary search gives the note index at
    // the same place there.
    for (const std::size_t i : by_tick) ticks.push_back(notes[i].tick);

    for (const LyricsLine& line : header.lyrics) {
        if (line.bar >= header.bars.size()) continue;
        // Starting slightly early catches a first note whose tick was rounded to just below the
        // bar start.
        const double from = header.bars[line.bar].start - detail::kTimeTolerance;
        std::vector<double> onsets;
        for (auto it = std::lower_bound(ticks.begin(), ticks.end(), from); it != ticks.end(); ++it) {
            // Compared with the last onset kept, so the notes of a chord count as one onset and
            // take one syllable from the line.
            if (onsets.empty() || std::abs(*it - onsets.back()) > detail::kTimeTolerance) onsets.push_back(*it);
        }
        const std::vector<std::string> syllables = split_lyrics(line.text);
        // Surplus syllables are dropped and surplus onsets stay without a lyric.
        const std::size_t pairs = std::min(onsets.size(), syllables.size());
        for (std::size_t k = 0; k < pairs; ++k) {
            const double onset = onsets[k];
            // One past the last index stands for no note found.
            std::size_t best = notes.size();
            auto first = std::lower_bound(ticks.begin(), ticks.end(), onset - detail::kTimeTolerance);
            for (auto it = first; it != ticks.end() && *it <= onset + detail::kTimeTolerance; ++it) {
                const std::size_t index = by_tick[static_cast<std::size_t>(it - ticks.begin())];
                // Among the notes at this onset without a lyric, the lowest index wins, which is
                // the first one read. A second line over the same bars therefore goes to the next
                // note of a chord, and where none is free its syllable is dropped.
                if (!notes[index].lyric && index < best && std::abs(notes[index].tick - onset) <= detail::kTimeTolerance) {
                    best = index;
                }
            }
            if (best < notes.size()) notes[best].lyric = syllables[k];
        }
    }
}

}  // namespace

Result<GuitarProScore> read_gp5(std::span<const std::uint8_t> bytes) {
    Gp5Cursor cursor(bytes);
    Gp5Header header;
    ORTLE_TAKE(is_510, read_version(cursor));
    header.is_510 = is_510;
    ORTLE_TRY(read_song_information(cursor, header));
    ORTLE_TRY(read_lyrics(cursor, header));
    ORTLE_TRY(read_settings(cursor, header));
    ORTLE_TAKE(bar_count, cursor.read_int());
    ORTLE_TAKE(track_count, cursor.read_int());
    // Both counts must be at least 1 and within their limits. This has to come before the readers
    // below, which reserve memory for that many bars and tracks.
    if (static_cast<std::uint32_t>(track_count) - 1u >= static_cast<std::uint32_t>(kGp5MaxTracks) ||
        static_cast<std::uint32_t>(bar_count) - 1u >= static_cast<std::uint32_t>(kGp5MaxBars)) {
        return fail(base::fill("This file says it has {} bars and {} tracks; it may be damaged.", bar_count,
                               track_count));
    }
    ORTLE_TRY(read_bar_headers(cursor, bar_count, header));
    ORTLE_TRY(read_tracks(cursor, track_count, header));
    ORTLE_TRY(cursor.skip(header.is_510 ? 1 : 2));

    std::vector<ScoreChord> chords;
    Gp5Counters counters;
    ORTLE_TRY(read_gp5_bar_data(cursor, header.is_510, header.bars, header.tracks, chords, counters));
    // Runs after the bar data, which supplies the notes, and before the assembly, which reorders
    // them and would lose the reading order this relies on.
    place_lyrics(header);

    // A long unread tail suggests that the reader lost its place, so the import fails instead of
    // returning doubtful notes.
    if (cursor.remaining() > kMaxUnreadTail) {
        return fail(base::fill("{} bytes at the end weren't understood (read to byte {} of {}).", cursor.remaining(),
                               cursor.position(), cursor.size()));
    }
    std::vector<std::string> warnings;
    if (counters.off_grid != 0) {
        warnings.push_back(base::fill(
            "{} note(s) weren't on the 16th-note grid (triplets or swing?) and were moved to the nearest 16th.",
            counters.off_grid));
    }
    if (counters.grace_notes != 0) warnings.push_back(base::fill("{} grace note(s) left out.", counters.grace_notes));
    if (counters.chord_diagrams != 0) {
        warnings.emplace_back("Chord diagrams come in as chord names (the diagrams themselves aren't kept).");
    }
    // The header tempo applies from tick 0 and is the only tempo passed on.
    std::vector<ScoreTempo> tempos{ScoreTempo{0.0, static_cast<double>(header.tempo)}};
    // The header is emptied by these moves, so anything that needs it has to come earlier.
    return assemble_guitar_pro_score(std::move(header.title), std::move(header.artist), std::move(header.tracks),
                                     std::move(header.bars), std::move(header.bar_marks), std::move(tempos),
                                     std::move(header.sections), std::move(chords), std::move(warnings));
}

}  // namespace ortle::core

/*
 * Turns a song, the chord and lyric words of one track and a list of sections into a plain-text
 * lead sheet. The words are placed on the song's grid, paired where a chord and a lyric share a
 * space, and sorted. The sections then cut the song into blocks, and binary searches give each
 * block its run of entries, which relies on that sorting. A block holding a lyric is written as
 * chords over lyrics, and one without as a chart of bars. Output gathers in one string that the
 * writers append to.
 */
#include "ortle/project/songfiles/lead_sheet.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "ortle/base/format.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/song/play_order.hpp"
#include "ortle/core/song/queries.hpp"

namespace ortle::project {

namespace {

// A chords-over-lyrics row leaves off at the first bar line once its lyrics reach this width;
// a chart row is closed once it reaches the other.
constexpr std::size_t kLyricLineWidth = 44;
// A cell such as "| Am " is 5 wide, so nine of them reach 45 and the row closes after the ninth.
constexpr std::size_t kChartLineWidth = 45;

// A line being built, with its width in scalar values kept alongside.
struct Line {
    std::string text;
    std::size_t width = 0;

    // Width grows by scalar values and not bytes: "F♯" takes four bytes in UTF-8 but adds 2, which
    // keeps chords and lyrics aligned.
    void append(std::string_view s) {
        text += s;
        width += base::count_scalars(s);
    }
    // Pads with spaces up to the column; a line already at or past it stays as it is, since
    // nothing is cut.
    void pad_to(std::size_t column) {
        if (width < column) {
            text.append(column - width, ' ');
            width = column;
        }
    }
    void clear() {
        text.clear();
        width = 0;
    }
};

// A blank line writes nothing, not even its line break, so a row with chords and no words takes
// one line instead of two.
void append_trimmed_line(std::string_view line, std::string& out) {
    const std::string_view kept = base::trim_white_space_end(line);
    if (kept.empty()) return;
    out += kept;
    out += '\n';
}

// The shared function empties the two strings but knows nothing of the widths, so they are reset
// here; left alone, the next row would start at the old column.
void flush(Line& chords, Line& lyrics, std::string& out) {
    flush_lead_sheet_lines(chords.text, lyrics.text, out);
    chords.width = 0;
    lyrics.width = 0;
}

// The word's place on the song's grid: the track's start tick of its space (the last listed tick
// past the track's end) over 240, to the nearest whole space.
std::uint32_t song_space_of(const std::vector<double>& ticks, std::uint32_t space) {
    // Guards the back() call below, which needs at least one tick.
    if (ticks.empty()) return 0;
    const double tick = space < ticks.size() ? ticks[space] : ticks.back();
    // A tick of 400 gives 400 / 240 = 1.67 and so space 2; a tick of 500 gives 2.08, also space 2.
    return base::saturate_cast<std::uint32_t>(base::round_half_away(tick / core::kGridSpaceTicks));
}

// Chords become entries first; each lyric then joins a chord entry on its space that has no lyric
// yet, or gets an entry of its own.
std::vector<LeadSheetEntry> lead_sheet_entries(const core::SongTrack& track, const TrackSetup& setup) {
    const std::vector<double> ticks = core::track_space_ticks(track);
    std::vector<LeadSheetEntry> entries;
    entries.reserve(setup.chords.size() + setup.lyrics.size());
    for (const LyricWord& chord : setup.chords) entries.push_back({chord.text, song_space_of(ticks, chord.space), std::nullopt});
    // Only a chord entry can be without a lyric: the chord entries by space (equal spaces in
    // their order) are where a lyric looks for its entry.
    std::vector<std::size_t> by_space(entries.size());
    for (std::size_t i = 0; i < by_space.size(); ++i) by_space[i] = i;
    std::stable_sort(by_space.begin(), by_space.end(),
                     [&](std::size_t a, std::size_t b) { return entries[a].space < entries[b].space; });
    for (const LyricWord& lyric : setup.lyrics) {
        const std::uint32_t space = song_space_of(ticks, lyric.space);
        // The search stays valid while entries grow, because by_space holds positions rather than
        // iterators, covers the chord entries alone, and pairing changes no space.
        auto at = std::lower_bound(by_space.begin(), by_space.end(), space,
                                   [&](std::size_t i, std::uint32_t s) { return entries[i].space < s; });
        while (at != by_space.end() && entries[*at].space == space && entries[*at].lyric.has_value()) ++at;
        // With chords Am and C both on space 8, the first lyric there joins Am, the second joins C
        // and a third is added as a separate entry.
        if (at != by_space.end() && entries[*at].space == space) entries[*at].lyric = lyric.text;
        else entries.push_back({std::nullopt, space, lyric.text});
    }
    // Being stable, the sort leaves chord entries ahead of lyric-only entries on the same space,
    // as they were added first.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const LeadSheetEntry& a, const LeadSheetEntry& b) { return a.space < b.space; });
    return entries;
}

// Returns consecutive half-open blocks from 0 to total. Sections at 16 and 48 in a song of 64
// spaces give an unnamed block 0 to 16, then 16 to 48 and 48 to 64. Sections starting at or past
// the total are left out, and of two on one space the earlier gets an empty block.
std::vector<LeadSheetBlock> lead_sheet_blocks(std::span<const Section> sections, std::uint32_t total) {
    std::vector<const Section*> inside;
    for (const Section& s : sections)
        if (s.space < total) inside.push_back(&s);
    std::stable_sort(inside.begin(), inside.end(), [](const Section* a, const Section* b) { return a->space < b->space; });
    std::vector<LeadSheetBlock> blocks;
    if (inside.empty()) {
        blocks.push_back({"", 0, total});
        return blocks;
    }
    if (inside.front()->space > 0) blocks.push_back({"", 0, inside.front()->space});
    for (std::size_t k = 0; k < inside.size(); ++k)
        blocks.push_back({inside[k]->name, inside[k]->space, k + 1 < inside.size() ? inside[k + 1]->space : total});
    return blocks;
}

// The position of the bar that holds the space among the ascending bar starts (the first bar
// when none starts at or before it).
std::size_t bar_of(std::span<const std::uint32_t> starts, std::uint32_t space) {
    // With starts 0, 16 and 32, space 20 finds 32 as the first later start, so the bar is number
    // 1.
    const auto after = std::upper_bound(starts.begin(), starts.end(), space);
    return after == starts.begin() ? 0 : static_cast<std::size_t>(after - starts.begin() - 1);
}

void write_chords_over_lyrics(std::span<const LeadSheetEntry> entries, std::span<const std::uint32_t> starts,
                              std::uint32_t block_start, std::string& out) {
    Line chords;
    Line lyrics;
    std::size_t bar = bar_of(starts, block_start);
    for (const LeadSheetEntry& entry : entries) {
        const std::size_t entry_bar = bar_of(starts, entry.space);
        // The width is tested where the bar changes, so a row can run past the limit but a bar is
        // not split over two rows.
        if (entry_bar != bar && lyrics.width >= kLyricLineWidth) flush(chords, lyrics, out);
        std::size_t column = lyrics.width;
        // A chord starts at least one blank after the previous chord. After "Cmaj7" at column 0
        // over the word "a", the lyric line is 2 wide, but the next chord goes to column 6.
        if (entry.chord && !base::is_blank(chords.text))
            column = std::max(column, base::count_scalars(base::trim_white_space_end(chords.text)) + 1);
        lyrics.pad_to(column);
        chords.pad_to(column);
        if (entry.chord) chords.append(*entry.chord);
        if (entry.lyric) {
            lyrics.append(*entry.lyric);
            // A trailing hyphen marks a syllable that continues, so "hel-" and "lo" join as
            // "hel-lo" unless a chord pushes the second one further right.
            if (!entry.lyric->ends_with('-')) lyrics.append(" ");
        } else if (entry.chord) {
            // A chord without a word reserves its own width plus one in the lyric line, which
            // keeps the next word from starting beneath it.
            lyrics.pad_to(column + base::count_scalars(*entry.chord) + 1);
        }
        bar = entry_bar;
    }
    flush(chords, lyrics, out);
}

void write_chord_chart(std::span<const LeadSheetEntry> entries, std::span<const std::uint32_t> starts,
                       const LeadSheetBlock& block, std::string& out) {
    Line line;
    auto close_row = [&] {
        out += line.text;
        out += "|\n";
        line.clear();
    };
    const auto first = std::lower_bound(starts.begin(), starts.end(), block.start);
    // The entries are in space order: the ones before the first bar start are passed over.
    std::size_t next = 0;
    for (auto it = first; it != starts.end() && *it < block.end; ++it) {
        const std::uint32_t from = *it;
        // A bar ends at the next bar start or at the block's end, whichever is first, so chords of
        // the following block stay out of this cell.
        const std::uint32_t to = std::next(it) != starts.end() ? std::min(*std::next(it), block.end) : block.end;
        while (next < entries.size() && entries[next].space < from) ++next;
        std::string cell;
        for (; next < entries.size() && entries[next].space < to; ++next) {
            if (!entries[next].chord) continue;
            if (!cell.empty()) cell += ' ';
            cell += *entries[next].chord;
        }
        // Bars holding Am, nothing, then C and G come out as "| Am | % | C G |", the last bar line
        // being added by close_row.
        line.append(base::fill("| {} ", cell.empty() ? std::string("%") : cell));
        if (line.width >= kChartLineWidth) close_row();
    }
    // The row may just have been closed by its width; the test then avoids a line holding a lone
    // bar line.
    if (!line.text.empty()) close_row();
}

}  // namespace

void flush_lead_sheet_lines(std::string& chord_line, std::string& lyric_line, std::string& out) {
    append_trimmed_line(chord_line, out);
    append_trimmed_line(lyric_line, out);
    chord_line.clear();
    lyric_line.clear();
}

// Without a setup the capo counts as 0 and there are no words; a track index past the song's
// tracks yields the heading lines alone.
std::string lead_sheet_text(const core::Song& song, const TrackSetup* setup, std::span<const Section> sections,
                            std::size_t track) {
    std::string out;
    const std::string_view title = base::trim_white_space(song.title);
    out += title.empty() ? std::string_view("Untitled") : title;
    out += '\n';
    const std::string_view artist = base::trim_white_space(song.artist);
    if (!artist.empty()) out += base::fill("by {}\n", artist);
    out += base::fill("Tempo: {} BPM", song.tempo);
    const std::uint8_t capo = setup ? setup->capo : 0;
    if (capo != 0) out += base::fill("   Capo {}", capo);
    out += "\n\n";
    if (track >= song.tracks.size()) return out;

    const TrackSetup none;
    const std::vector<LeadSheetEntry> entries = lead_sheet_entries(song.tracks[track], setup ? *setup : none);
    const std::uint32_t total = core::song_space_count(song);
    const std::vector<std::uint32_t> starts = core::bar_start_spaces(song);
    for (const LeadSheetBlock& block : lead_sheet_blocks(sections, total)) {
        // Takes the entries with start <= space < end, so a word on a section boundary belongs to
        // the later section.
        const auto from = std::lower_bound(entries.begin(), entries.end(), block.start,
                                           [](const LeadSheetEntry& e, std::uint32_t s) { return e.space < s; });
        const auto to = std::lower_bound(from, entries.end(), block.end,
                                         [](const LeadSheetEntry& e, std::uint32_t s) { return e.space < s; });
        const std::span<const LeadSheetEntry> inside(entries.data() + (from - entries.begin()),
                                                     static_cast<std::size_t>(to - from));
        // An unnamed stretch without words is skipped, while a named section keeps its heading and
        // its chart even when it has no entries.
        if (inside.empty() && block.name.empty()) continue;
        if (!block.name.empty()) out += base::fill("[{}]\n", block.name);
        // One lyric anywhere in the block decides the layout for all of it.
        const bool lyrics = std::any_of(inside.begin(), inside.end(), [](const LeadSheetEntry& e) { return e.lyric.has_value(); });
        if (lyrics) write_chords_over_lyrics(inside, starts, block.start, out);
        else write_chord_chart(inside, starts, block, out);
        out += '\n';
    }
    return out;
}

}  // namespace ortle::project

/*
 * Measures how much a song holds and words the message when that is too much. song_over_limits
 * takes the sums from count_song_contents, compares them one after another and returns the text
 * for the first one exceeded, so the order of the checks decides which message appears. A sum
 * equal to its limit still passes.
 */
#include "ortle/core/song/limits.hpp"

#include "ortle/core/song/queries.hpp"

#include <algorithm>

namespace ortle::core {

std::string over_song_limit(std::string_view what, std::uint64_t limit) {
    std::string digits = std::to_string(limit);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 gets one at i = 1
        // and i = 4, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    std::string text = "This song holds more than ";
    text += grouped;
    text += ' ';
    text += what;
    text += ", more than Tunvale opens.";
    return text;
}

namespace {

// Muted and stop cells weigh as notes too, not just frets.
bool cell_holds_note(std::uint8_t cell) { return cell >= kCellFret || cell == kCellMuted || cell == kCellStop; }

}  // namespace

SongContents count_song_contents(const Song& song) {
    SongContents c;
    c.song_spaces = song_space_count(song);
    if (const auto* list = std::get_if<BarList>(&song.bars)) {
        // song_space_count stops at the largest 32-bit count; the limit wants the true sum.
        c.song_spaces = 0;
        for (const Bar& bar : list->bars) c.song_spaces += bar.length;
    }
    for (const SongTrack& track : song.tracks) {
        // A track shorter than the bars still weighs the full length of the song.
        c.grid_spaces += std::max<std::uint64_t>(track.space_count, c.song_spaces);
        c.effect_changes += track.effect_changes.size();
        const std::uint8_t* b = track.notes.data();
        // Goes by the stored bytes, not by space_count, and leaves out an incomplete record at the
        // end.
        for (std::size_t at = 0; at + kSpaceBytes <= track.notes.size(); at += kSpaceBytes) {
            for (std::size_t k = 0; k < kMaxStrings; ++k) {
                c.notes += cell_holds_note(b[at + k]) ? 1 : 0;
                c.marks += b[at + kTechniqueOffset + k] != 0 ? 1 : 0;
            }
            c.marks += (b[at + kTopTextByte] != 0 ? 1 : 0) + (b[at + kBottomTextByte] != 0 ? 1 : 0);
            // In formats below 113 a nonzero byte here is one more effect change, added to those
            // in the track's list.
            if (song.format < 113) c.effect_changes += b[at + kOldEffectByte] != 0 ? 1 : 0;
        }
    }
    return c;
}

std::string over_grid_limit() { return over_song_limit("spaces of note grid", kMaxSongGridSpaces); }
std::string over_song_spaces_limit() { return over_song_limit("spaces in its bars", kMaxSongSpaces); }
std::string over_effect_changes_limit() { return over_song_limit("effect changes", kMaxSongEffectChanges); }

std::optional<std::string> song_over_limits(const Song& song) {
    const SongContents c = count_song_contents(song);
    if (c.song_spaces > kMaxSongSpaces) return over_song_spaces_limit();
    if (c.grid_spaces > kMaxSongGridSpaces) return over_grid_limit();
    if (c.notes > kMaxSongNotes) return over_song_limit("notes", kMaxSongNotes);
    if (c.marks > kMaxSongMarks) return over_song_limit("technique letters and text characters", kMaxSongMarks);
    if (c.effect_changes > kMaxSongEffectChanges) return over_effect_changes_limit();
    return std::nullopt;
}

}  // namespace ortle::core

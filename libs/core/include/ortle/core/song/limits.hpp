#pragma once
// What a song as written may hold, whatever format it comes from. Every reader checks these as it
// reads, before it takes the memory for what it reads, and refuses a file past them with
// `over_song_limit`'s sentence. No real song
// comes near any of them: a dense ten-minute song of six tracks holds some 20,000 spaces of grid
// and under 200,000 notes.

#include "ortle/core/song/song.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ortle::core {

// The note grid of all tracks together, in spaces (each track counted over the longer of its own
// spaces and the song's length): 2^21, 64 tracks of 2,048 bars of 4/4 each. At 20 bytes a space
// the grid holds 40 MB.
inline constexpr std::uint64_t kMaxSongGridSpaces = std::uint64_t{1} << 21;

// Notes (cells that hold a fret, a muted or a stopped note) of all tracks together: half a
// million, the most the played form may hold too.
inline constexpr std::uint64_t kMaxSongNotes = 500000;

// Stored effect changes of all tracks together.
inline constexpr std::uint64_t kMaxSongEffectChanges = 500000;

// The song's length in spaces, which its bar lines and every track span: the most a track can
// hold (`kMaxTrackSpaces`, 838,860 spaces, 52,428 bars of 4/4). A bar may be longer than the 64
// spaces the editor's bar edits make (a song without bar lines is one bar), but never longer than
// the song.
inline constexpr std::uint64_t kMaxSongSpaces = kMaxTrackSpaces;

// Technique letters and text-line characters of all tracks together, each a mark the editor draws
// apart from the notes (a letter on a string without a note, a character of a text line): twice
// the notes, as a song of notes that each carry a letter and a lyric line under every space still
// holds fewer.
inline constexpr std::uint64_t kMaxSongMarks = 1000000;

// Automation points of a project's lanes together: a drawn or recorded lane keeps a point where
// its value turns, some hundreds a minute at the most, so 64 tracks with a lane each over ten
// minutes of dense movement stay under half a million; a million is more than a project holds.
inline constexpr std::uint64_t kMaxAutomationPoints = 1000000;

// The sentence a reader refuses a file with, `what` naming what was over its limit ("notes",
// "effect changes", "spaces of note grid", "automation points" …): "This song holds more than
// 500,000 notes, more than Tunvale opens." (the limit with thousands separators).
std::string over_song_limit(std::string_view what, std::uint64_t limit);

// What a song holds, counted against the limits above: the grid in spaces (each track over the
// longer of its own spaces and the song's length, since every view and export lays a track out
// over the whole song), the notes, marks and effect changes (stored ones, and the old effect
// letters of formats below 113 that become changes when the song is upgraded) and the song's
// length in spaces.
struct SongContents {
    std::uint64_t grid_spaces = 0;
    std::uint64_t notes = 0;
    std::uint64_t marks = 0;
    std::uint64_t effect_changes = 0;
    std::uint64_t song_spaces = 0;
};
SongContents count_song_contents(const Song& song);

// The over_song_limit sentence of the first limit the song passes (grid spaces, song length,
// notes, marks, effect changes), or nothing when it keeps within all of them.
std::optional<std::string> song_over_limits(const Song& song);

// The sentences of the limits a reader names (the texts `song_over_limits` gives).
std::string over_grid_limit();
std::string over_song_spaces_limit();
std::string over_effect_changes_limit();

}  // namespace ortle::core

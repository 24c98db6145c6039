#pragma once
// The conversion of an imported score into a tab song: the space grid and bars, song info and
// tempo, one track per score part, repeat signs, tempo changes, and the side lists of what the
// song file cannot hold. The song is built only through edits on a new edit session.

#include "ortle/base/result.hpp"
#include "ortle/core/import/imported_song.hpp"
#include "ortle/core/import/score.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ortle::core {

// The space nearest a tick (240 ticks a space, halves away from zero), held within 0 to
// 4294967295; a tick that is not a number gives 0.
std::uint32_t tick_to_space(double tick);

// The differences of neighbouring bar boundaries (in spaces), leaving out empty bars.
std::vector<std::uint32_t> bar_lengths(std::span<const std::uint32_t> boundaries);

// The score's sections as they go with the song: trimmed, without empty texts or places at or
// past `total`, ordered by space with only the first of each space kept.
std::vector<ImportedSection> collect_sections(std::span<const ScoreSection> sections, std::uint32_t total);

// The score's chord symbols as they go with the song: trimmed, without empty texts, places at or
// past `total` or tracks past the last, and without repeats of the entry just before at the
// same track and space. Not reordered.
std::vector<ImportedChord> collect_chords(std::span<const ScoreChord> chords, std::uint32_t total,
                                          std::size_t track_count);

// Turns the score into a song with its side lists; `warnings` come first in the result's
// warnings. Refuses a score longer than kImportMaxSpaces spaces, and ends with "{edit}: {sentence}"
// when the song refuses one of the edits that build it.
base::Result<ImportedSong> score_to_song(ImportedScore score, std::vector<std::string> warnings);

}  // namespace ortle::core

#pragma once
// The song file's body section: bar lines, every track's note bytes, optional time regions
// and, from format 113, every track's effect changes.

#include "ortle/base/result.hpp"
#include "ortle/core/kve/kve_error.hpp"
#include "ortle/core/song/song.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ortle::core {

// The most grid bytes (notes and time regions of all tracks together, plus per-space bar
// lines) a body may expand to: 256 MiB.
inline constexpr std::size_t kKveGridLimit = std::size_t{256} * 1024 * 1024;

// The uncompressed body section of the song. Bar lines follow the song's bar data; time
// regions are written when file flag bit 4 is set; effect lists from format 113.
std::vector<std::uint8_t> write_kve_body(const Song& song);

// Reads the body from `start` to the end of `section`: sets each track's space count from
// `space_counts` (one per track) and fills its notes, time regions and effect changes.
// `bar_line_spaces` is the length of the per-space bar-line array of formats below 112.
// Refuses cut-short parts, run-length faults, a grid past 256 MiB, an effect list that is not
// whole entries, more effect changes in all than a song holds (kMaxSongEffectChanges, counted
// before a list is taken) and bytes left over at the end.
base::Expected<Bars, KveReadError> read_kve_body(std::span<const std::uint8_t> section, std::size_t start,
                                                 std::uint8_t format, std::uint8_t flags, std::uint16_t bar_count,
                                                 std::size_t bar_line_spaces,
                                                 const std::vector<std::uint32_t>& space_counts,
                                                 std::vector<SongTrack>& tracks);

}  // namespace ortle::core

#pragma once
// Turning EditJson ops into core edits: the JSON's words (note words, one-character strings,
// line names, instrument kinds, velocity modes, effect kinds) become the core's values, a few
// counts are capped, string counts are checked per instrument kind, and the one op given in
// plain song positions (clearPlain) is resolved against the song. The ops that are core edits
// (as they stand, or thin tags of them) go over as they are.

#include "ortle/base/result.hpp"
#include "ortle/core/edit/edit.hpp"
#include "ortle/core/editjson/edit_json.hpp"
#include "ortle/core/song/song.hpp"

#include <cstdint>
#include <vector>

namespace ortle::core::editjson {

// The most spaces one insertSpaces op inserts, the most bars one addBars op adds, and the
// widest shift of one shiftBarLines op; larger requests are cut to these silently.
inline constexpr std::uint64_t kMaxInsertSpaces = 4096;
inline constexpr std::uint32_t kMaxAddBars = 10000;
inline constexpr std::int32_t kMaxBarShift = 4096;
// The widest pitch bend a track effect change carries.
inline constexpr std::int32_t kMaxPitchBend = 2400;

// The core edits that carry out one op, in order, or the sentence that refuses it. Reads the
// song only for clearPlain (every other op converts from its own fields); applies nothing.
base::Result<std::vector<Edit>> edit_json_to_core(EditJson op, const Song& song);

// The space of a track where the plain position `position` (spaces of 240 ticks, maybe with a
// fraction) falls: the first space starting at or after it, within a millionth of a space,
// else the track's space count.
std::uint64_t plain_space_index(const SongTrack& track, double position);

// The edits that empty spaces [first, end) of track `index` (both cut to its space count): a
// Clear with `effects`, then a whole-region RemoveTimeRegion for every time region lying wholly
// inside the range whose length is a whole multiple of its spaces value, the last one first.
std::vector<Edit> clear_range_edits(std::uint64_t index, const SongTrack& track, std::uint64_t first,
                                    std::uint64_t end, bool effects);

}  // namespace ortle::core::editjson

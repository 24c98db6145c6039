#pragma once
// Choices the importers share when a part of notes becomes a tab track: a standard instrument
// and tuning for a part's range, the fretboard that fingering works on for a track, and the six
// lanes of a drum track with the choice of a lane for a drum note.

#include "ortle/core/fingering/fingering.hpp"
#include "ortle/core/song/values.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ortle::core {

// The fingering settings every importer passes: no preferred position, 24 shapes kept per
// chord, a stretch of at most 4 frets.
inline constexpr std::uint64_t kImportFingeringKeep = 24;
inline constexpr std::uint8_t kImportFingeringSpan = 4;
FingeringOptions import_fingering_settings();

// A standard instrument for a part: its tuning (lowest string first), whether it is a bass,
// its string count and, when the tuning was lowered to reach the part, a remark saying how.
struct StandardInstrument {
    std::vector<std::int16_t> tuning;
    bool bass = false;
    std::uint8_t string_count = 0;
    std::optional<std::string> remark;

    bool operator==(const StandardInstrument&) const = default;
};

// A 4- or 5-string bass or a 6- or 7-string guitar in standard tuning for a part whose lowest
// pitch is `lowest`, its lowest string dropped by 1-2 or the whole tuning lowered by 3-5
// semitones when the part reaches that far below it. Never fails.
StandardInstrument standard_instrument_for_range(bool bass, int lowest);

// The lowest stoppable fret of each string: a banjo's short fifth string starts at 5, every
// other string (and each of a drum track's six lanes) at 0.
std::vector<std::uint8_t> string_fret_offsets(const InstrumentKind& kind, std::uint8_t string_count);

// The fretboard a track of the kind offers fingering: its tuning, fret offsets and highest fret
// (guitar 24, or 27 with more than 6 strings; bass 24; banjo 22; drums 99). Never fails.
Fretboard track_fingering_options(const InstrumentKind& kind, std::uint8_t string_count,
                                  std::span<const std::int16_t> tuning);

// The drum lanes a track always has.
inline constexpr std::size_t kDrumLanes = 6;
using DrumLanes = std::array<std::int16_t, kDrumLanes>;

// The lanes taken when a part does not fill six: bass drum, snare, closed and open hi-hat,
// crash, ride.
inline constexpr DrumLanes kDefaultDrumLanes = {36, 38, 42, 46, 49, 51};

// How far below its key a drum note may be put on a lane, in semitones.
inline constexpr int kDrumLaneReach = 24;

// Six lane keys, ascending, for a percussion part with these note keys (repeats counted): the
// lowest key, then the most used keys, then default lanes. Never fails.
DrumLanes drum_lanes_for_part(std::span<const std::int16_t> keys);

// The free lane (`used` false) with the highest key at most `key` and at least key − 24, as
// an index into `lanes`; none when no free lane lies in reach.
std::optional<std::size_t> pick_drum_lane(std::span<const std::int16_t> lanes, std::span<const bool> used,
                                          int key);

}  // namespace ortle::core

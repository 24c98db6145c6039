#pragma once
// Planning polymeter and polyrhythm passages: the edits that insert a block of new bars at a
// bar line (and, for a polyrhythm, the evenly spaced notes of each chosen track), or one
// sentence that refuses the insertion. The song is not changed; positions are in spaces.

#include "ortle/base/result.hpp"
#include "ortle/core/edit/edit.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/core/song/values.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace ortle::core {

// A time signature beats/unit; valid units are 1, 2, 4, 8 and 16.
struct Meter {
    std::uint8_t beats = 4;
    std::uint8_t unit = 4;

    bool operator==(const Meter&) const = default;
};

// One track's part of a polyrhythm: `pulses` notes evenly spaced over each group of `beats`
// beats, written on one string.
struct PolyrhythmVoice {
    std::uint64_t track = 0;
    std::uint64_t string = 0;
    std::uint8_t pulses = 1;  // 1 to 32
    std::uint8_t beats = 1;   // 1 to 8
    NoteValue note;

    bool operator==(const PolyrhythmVoice&) const = default;
};

// The plan of a block of bars: its edits and, per track in order, the track's own space that
// sounds at the insertion point.
struct MeterBars {
    std::vector<Edit> edits;
    std::vector<std::uint32_t> track_starts;
};

// The plan of a polymeter passage: its edits and the number of spaces it inserts.
struct PolymeterBars {
    std::vector<Edit> edits;
    std::uint32_t spaces = 0;
};

// Plans `bars` bars of `bar_length` spaces at the bar line `at`. Refuses a position that is no
// bar line, a track with a tuplet across it, and a block no track could hold.
base::Result<MeterBars> insert_meter_bars(const Song& song, std::uint32_t at, std::uint32_t bars,
                                          std::uint32_t bar_length);

// Plans a passage in which each track counts its own meter (one per track, in track order)
// until all line up again, `cycles` times, written as bars of the first meter. Refuses no
// meters, cycles outside 1 to 16, a meter that is no writable time signature or longer than 64
// spaces, meters that line up only after more than 2048 spaces, and the refusals of
// `insert_meter_bars`.
base::Result<PolymeterBars> insert_polymeter_bars(const Song& song, std::uint32_t at, std::span<const Meter> meters,
                                                  std::uint32_t cycles);

// Plans `bars` bars of `bar_spaces` spaces at `at` with each voice's notes (a time region where
// they fall off the grid). Refuses bars or bar length outside 1 to 64, no voices, a track chosen
// twice, the refusals of `insert_meter_bars`, then a missing track, pulses outside 1 to 32,
// beats outside 1 to 8, a string the track lacks and a block that is no whole number of groups.
base::Result<std::vector<Edit>> insert_polyrhythm_bars(const Song& song, std::uint32_t at, std::uint32_t bars,
                                                       std::uint32_t bar_spaces,
                                                       std::span<const PolyrhythmVoice> voices);

}  // namespace ortle::core

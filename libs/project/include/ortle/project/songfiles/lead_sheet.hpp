#pragma once
// A lead sheet: one tab track laid out as plain text. The song's title, artist and tempo with the
// track's capo, then the song block by block (the part before the first section, then each
// section): the track's chords written over its lyrics where the block has lyrics, else a chord
// chart of bars. Lines end with a line feed; widths are counted in Unicode scalar values.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "ortle/core/song/song.hpp"
#include "ortle/project/arrangement/section.hpp"
#include "ortle/project/tracks/track_setup.hpp"

namespace ortle::project {

// A chord, a lyric or both at one space of the song's grid.
struct LeadSheetEntry {
    std::optional<std::string> chord;
    std::uint32_t space = 0;
    std::optional<std::string> lyric;
    friend bool operator==(const LeadSheetEntry&, const LeadSheetEntry&) = default;
};

// A stretch of the song written under one heading (an empty name: no heading); end exclusive.
struct LeadSheetBlock {
    std::string name;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    friend bool operator==(const LeadSheetBlock&, const LeadSheetBlock&) = default;
};

// Appends the chord line, then the lyric line, each without its trailing white space and ended
// by a line feed, leaving out a line that is blank; then empties both.
void flush_lead_sheet_lines(std::string& chord_line, std::string& lyric_line, std::string& out);

// The lead sheet of song track `track`, whose set-up is `setup` (none: no capo, lyrics or
// chords). Only the header when `track` names no track of the song. `sections` as the
// arrangement holds them (in any order; those at or past the song's end are left out).
std::string lead_sheet_text(const core::Song& song, const TrackSetup* setup, std::span<const Section> sections,
                            std::size_t track);

}  // namespace ortle::project

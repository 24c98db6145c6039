#pragma once
// A song as plain-text tablature: header lines, then per chosen track a heading with its tuning
// and its music as blocks of string lines wrapped to a line width, with tuplet, top-text and
// bottom-text lines and optional form-feed page breaks. Never fails.

#include "ortle/core/song/song.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ortle::core {

// The text export's options (JSON keys "lineWidth", "breakAtBars", "tracks", "linesPerPage").
struct ExportTextOptions {
    std::uint64_t line_width = 80;                       // the export command keeps it to 30-160
    bool break_at_bars = false;                          // start a new line rather than split a bar
    std::optional<std::vector<std::uint64_t>> tracks;    // zero-based indexes; absent: every track
    std::optional<std::uint64_t> lines_per_page;         // form feeds when present (command: 50-100)

    bool operator==(const ExportTextOptions&) const = default;
};

// The whole tab as one text with "\n" line breaks and "\f" page breaks; string names are note
// names with flats or sharps as asked (or MIDI numbers where the track displays them).
std::string write_text_tab(const Song& song, const ExportTextOptions& options, bool use_flats);

}  // namespace ortle::core

#pragma once
// Text tab into a song: the parsed records become a new song built only through edits (bar
// lengths decided over all tracks, each track's instrument and tuning from its heading and
// labels, caret tuplets as time regions, notes on their spaces, repeat signs), handed back as
// song-file bytes with the track names and warnings.

#include "ortle/base/result.hpp"
#include "ortle/core/import/imported_song.hpp"
#include "ortle/core/texttab/parse.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ortle::core {

// Reads a whole text tab into a song; refuses with the parse's or the building's sentence.
base::Result<ImportedSong> read_text_tab(std::string_view text);

// A text tab file's bytes (UTF-8, a leading byte-order mark skipped, bad bytes read as U+FFFD)
// read as by `read_text_tab`.
base::Result<ImportedSong> text_tab_file_to_song(std::span<const std::uint8_t> bytes);

// Builds the song of parsed records. Refuses a text longer than kImportMaxSpaces spaces, and ends
// with "{edit}: {sentence}" when the song refuses an edit that builds it.
base::Result<ImportedSong> build_text_tab_song(TextTabParse parse);

// The open-string MIDI keys, lowest first, that a track of that many strings gets by default.
std::vector<std::int16_t> default_string_tuning(std::size_t strings);

// The MIDI keys, lowest string first, of string names given top line first (each a note name,
// the last the lowest string, placed near the usual key of that string count); nothing when a
// name is not a note name.
std::optional<std::vector<std::int16_t>> tuning_from_string_names(std::span<const std::string> names, bool bass);

// The pitch class (0-11) of a note name: a letter A-G in either case, then an optional "#" or
// "b"; anything after is ignored. Nothing for any other name.
std::optional<std::uint8_t> note_name_pitch_class(std::string_view name);

}  // namespace ortle::core

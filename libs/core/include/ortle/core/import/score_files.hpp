#pragma once
// Score files to songs: a MusicXML or Guitar Pro file's bytes read by its reader and converted
// into an imported song, as the import commands bring them in.

#include "ortle/base/result.hpp"
#include "ortle/core/import/imported_song.hpp"

#include <cstdint>
#include <span>
#include <string_view>

namespace ortle::core {

// A partwise MusicXML document (already decoded text) as an imported song; refuses with the
// reader's or the conversion's sentence.
base::Result<ImportedSong> read_musicxml(std::string_view text);

// A MusicXML file (plain text or a compressed .mxl archive) as an imported song; refuses with
// the reader's or the conversion's sentence.
base::Result<ImportedSong> musicxml_file_to_song(std::span<const std::uint8_t> bytes);

// A Guitar Pro file, its reader chosen by its first bytes, as an imported song; refuses with
// the reader's or the conversion's sentence.
base::Result<ImportedSong> guitar_pro_file_to_song(std::span<const std::uint8_t> bytes);

}  // namespace ortle::core

#pragma once
// The import of a whole file: the reader a format's rules choose for the file's bytes (by their
// content, never by the file's name), the largest file any import reads, and the title an
// import falls back on.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ortle/base/result.hpp"
#include "ortle/core/import/imported_song.hpp"

namespace ortle::core {

// The kinds of file the import commands take.
enum class ImportFormat {
    Midi,       // Standard MIDI File
    MusicXml,   // plain MusicXML or a compressed .mxl archive
    GuitarPro,  // Guitar Pro 5, a .gpx container or a .gp archive
    TextTab,    // text tab
};

// No reader takes more: the UTF-16 form of the longest text the XML reader takes.
inline constexpr std::uint64_t kImportMaxFileBytes = 2 * (std::uint64_t{64} << 20) + 2;

// The file's bytes through the reader the format chooses: a MIDI file to `midi_file_to_song`;
// MusicXML through `musicxml_file_text` to `read_musicxml`; Guitar Pro by its first bytes ("PK"
// a .gp archive, "BCFZ" or "BCFS" a .gpx container, anything else Guitar Pro 5); text tab with
// a leading UTF-8 byte-order mark dropped and ill-formed bytes read as U+FFFD. Refuses with the
// reader's sentence.
base::Result<ImportedSong> import_file_bytes(ImportFormat format, std::span<const std::uint8_t> bytes);

// The title an imported file's song takes when it has none: the path's last component (split at
// "/"), before its last dot unless that dot comes first; empty for a path without a last
// component. Bytes that are not UTF-8 become U+FFFD.
std::string import_fallback_title(std::string_view path);

}  // namespace ortle::core

/*
 * Hands a file's bytes to the importer for the stated format and, separately, derives a title from
 * a path. The format is taken as given: the bytes are not compared with it here.
 */
#include "ortle/core/import/import_file.hpp"

#include "ortle/base/utf8.hpp"
#include "ortle/core/import/score_files.hpp"
#include "ortle/core/midi/midi_import.hpp"
#include "ortle/core/musicxml/reader.hpp"
#include "ortle/core/texttab/build.hpp"

namespace ortle::core {

static_assert(kImportMaxFileBytes == kMusicXmlMaxFileBytes);

base::Result<ImportedSong> import_file_bytes(ImportFormat format, std::span<const std::uint8_t> bytes) {
    switch (format) {
    case ImportFormat::Midi: return midi_file_to_song(bytes);
    case ImportFormat::MusicXml: return musicxml_file_to_song(bytes);
    case ImportFormat::GuitarPro: return guitar_pro_file_to_song(bytes);
    case ImportFormat::TextTab: return text_tab_file_to_song(bytes);
    }
    // Reached when the value matches none of the cases above, such as an integer cast to the enum.
    return base::fail("Unknown import format.");
}

std::string import_fallback_title(std::string_view path) {
    // The last component, as a path splits into components: empty and "." pieces are none.
    std::string_view last;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view piece = path.substr(at, end - at);
        if (!piece.empty() && piece != ".") last = piece;
        // When the piece ran to the end of the path, this puts at one past its size and ends the
        // loop.
        at = end + 1;
    }
    if (last.empty() || last == "..") return {};
    // Only the last dot cuts: "a/song.tar.gz" gives "song.tar", while ".tab" stays whole because
    // its dot is at 0.
    const std::size_t dot = last.rfind('.');
    if (dot != std::string_view::npos && dot > 0) last = last.substr(0, dot);
    return base::decode_utf8_lossy(last);
}

}  // namespace ortle::core

/*
 * Joins a format reader to score_to_song: the reader yields a score and its warnings, and both are
 * moved on into the song builder. MusicXML bytes become text first, so a caller already holding
 * text can enter one step later. A failed stage ends the chain with its error.
 */
#include "ortle/core/import/score_files.hpp"

#include "ortle/base/try.hpp"
#include "ortle/core/gp/import.hpp"
#include "ortle/core/import/score_to_song.hpp"
#include "ortle/core/musicxml/reader.hpp"

#include <utility>

namespace ortle::core {

base::Result<ImportedSong> read_musicxml(std::string_view text) {
    ORTLE_TAKE(read, read_musicxml_score(text));
    return score_to_song(std::move(read.score), std::move(read.warnings));
}

base::Result<ImportedSong> musicxml_file_to_song(std::span<const std::uint8_t> bytes) {
    ORTLE_TAKE(text, musicxml_file_text(bytes));
    return read_musicxml(text);
}

base::Result<ImportedSong> guitar_pro_file_to_song(std::span<const std::uint8_t> bytes) {
    ORTLE_TAKE(read, read_guitar_pro_score(bytes));
    return score_to_song(std::move(read.score), std::move(read.warnings));
}

}  // namespace ortle::core

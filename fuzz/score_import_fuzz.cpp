// Any bytes imported as a score (first byte "G": a Guitar Pro file, otherwise a MusicXML file)
// give a song or one sentence; a song reads back as a song file, within the import's length,
// with side lists that fit it.
#include <cstdint>
#include <span>

#include "ortle/core/import/score_files.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/core/song/queries.hpp"

#include "fuzz_check.hpp"

using namespace ortle::core;
using ortle::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const auto imported = data[0] == 'G' ? guitar_pro_file_to_song(bytes) : musicxml_file_to_song(bytes);
    if (!imported) {
        check(!imported.error().empty());
        return 0;
    }
    const auto read = read_kve_song(imported->song_bytes);
    check(static_cast<bool>(read));
    const Song& song = read->song;
    const std::uint32_t length = song_space_count(song);
    check(length >= 1 && length <= kImportMaxSpaces);
    check(!song.tracks.empty() && song.tracks.size() >= imported->track_names.size());
    check(imported->velocities.size() == song.tracks.size());
    check(imported->capos.size() == imported->track_names.size());
    for (const auto& lyric : imported->lyrics) check(lyric.space < length && lyric.track < imported->track_names.size());
    for (const auto& chord : imported->chords) check(chord.space < length && chord.track < imported->track_names.size());
    for (const auto& section : imported->sections) check(section.space < length && !section.text.empty());
    return 0;
}

// Any bytes give an imported song or a sentence. An imported song reads back as a song file,
// keeps the import's limits, and its rendering writes a MIDI file that parses again.
#include <cstdint>
#include <span>

#include "ortle/core/import/imported_song.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/core/midi/midi_import.hpp"
#include "ortle/core/midi/midi_writer.hpp"
#include "ortle/core/midi/smf.hpp"
#include "ortle/core/song/queries.hpp"

#include "fuzz_check.hpp"

using ortle::fuzz::check;

// Follows one import through two round trips: the song bytes are read back by the song reader, and
// the limits are checked on that re-read song rather than on the importer's own state. The same
// song is then rendered, written as MIDI and parsed again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::core;
    const auto imported = midi_file_to_song(std::span<const std::uint8_t>(data, size));
    if (!imported) {
        check(!imported.error().empty());
        return 0;
    }
    const auto read = read_kve_song(imported->song_bytes);
    check(read.has_value());
    const Song& song = read->song;
    check(!song.tracks.empty() && song.tracks.size() <= kMidiMaxTabParts);
    check(imported->track_names.size() == song.tracks.size());
    check(imported->velocities.size() == song.tracks.size());
    check(song.tempo >= 30 && song.tempo <= 500);
    // The song as a whole may exceed kImportMaxSpaces by up to two of the longest bars, while the
    // notes below must end within the limit itself.
    check(song_space_count(song) <= kImportMaxSpaces + 2 * kMidiLongestBar);
    for (const MidiPart& part : imported->midi_parts) {
        check(!part.notes.empty());
        for (const MidiPartNote& note : part.notes) {
            check(note.start >= 0 && note.start < kImportMaxSpaces);
            // A note starting at kImportMaxSpaces - 1 can be at most 1 long.
            check(note.length > 0 && note.start + note.length <= kImportMaxSpaces);
        }
    }

    RenderedSong rendered = render_for_midi_export(song, MidiExportOptions{});
    finish_midi_export(rendered, false);
    const auto written = parse_smf(write_midi_file(rendered));
    // The file holds one track more than the song: 3 song tracks must parse back as 4.
    check(written.has_value() && written->tracks.size() == song.tracks.size() + 1);
    return 0;
}

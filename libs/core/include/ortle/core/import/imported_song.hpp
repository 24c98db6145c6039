#pragma once
// What every reader of a foreign format hands back: the new song as song-file bytes with the
// side lists that the song file cannot hold, and the one way the importers change that song.

#include "ortle/base/result.hpp"
#include "ortle/core/edit/edit.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/core/song/values.hpp"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ortle::core {

// The longest song any importer builds: 4,000 bars of 16 spaces. Anything further out is taken
// for a damaged file rather than grown into an unbounded song.
inline constexpr std::uint32_t kImportMaxSpaces = 64000;

// A named place of the song (a rehearsal mark or section marker).
struct ImportedSection {
    std::string text;
    std::uint32_t space = 0;

    bool operator==(const ImportedSection&) const = default;
};

// A lyric syllable on one track's space.
struct ImportedLyric {
    std::uint64_t track = 0;
    std::uint32_t space = 0;
    std::string text;

    bool operator==(const ImportedLyric&) const = default;
};

// A chord symbol above one track's space.
struct ImportedChord {
    std::uint64_t track = 0;
    std::uint32_t space = 0;
    std::string text;

    bool operator==(const ImportedChord&) const = default;
};

// One note of a part that stays MIDI: start and length in spaces, not rounded.
struct MidiPartNote {
    double start = 0;
    double length = 0;
    std::uint8_t key = 0;
    std::uint8_t velocity = 0;

    bool operator==(const MidiPartNote&) const = default;
};

// One controller change of a part that stays MIDI, at a position in spaces.
struct MidiPartCc {
    double at = 0;
    std::uint8_t controller = 0;
    std::uint8_t value = 0;

    bool operator==(const MidiPartCc&) const = default;
};

// A part of a MIDI file that becomes a MIDI track of the project rather than tablature.
struct MidiPart {
    std::string name;
    std::vector<MidiPartNote> notes;
    std::vector<MidiPartCc> controllers;
    std::uint8_t program = 0;

    bool operator==(const MidiPart&) const = default;
};

// The result of an import.
struct ImportedSong {
    std::vector<std::uint8_t> song_bytes;   // the song as a .kve file
    std::vector<std::string> track_names;   // one per song track, in track order
    std::vector<std::string> warnings;      // what was moved, merged or dropped
    std::vector<std::uint8_t> capos;        // per score track
    std::vector<ImportedSection> sections;
    std::vector<ImportedLyric> lyrics;
    std::vector<ImportedChord> chords;
    std::vector<MidiPart> midi_parts;       // MIDI imports only
    std::vector<std::map<NotePlace, std::uint8_t>> velocities;  // per song track

    bool operator==(const ImportedSong&) const = default;
};

// A session for an importer: `new_song_session` with its history turned off, since an import
// never undoes.
EditSession new_import_session(std::uint32_t bars, std::uint32_t spaces_per_bar);

// Applies one edit to the session's song and counts a revision; a refusal gives
// "{edit}: {sentence}" with the edit's text form.
base::Result<void> apply_import_edit(EditSession& session, const Edit& edit);

// Adds a bar line at each space in turn, as `apply_import_edit` with AddBarLine would, but
// writes the song's bar list once; stops at the first refusal with "{edit}: {sentence}", keeping
// the lines added before it.
base::Result<void> add_import_bar_lines(EditSession& session, std::span<const std::uint32_t> spaces);

// The text as the song file stores it: characters beyond ISO 8859-1 become "?", so that a
// foreign title or name does not make the song unwritable.
std::string song_file_text(std::string_view text);

// The session's song written as a .kve file, as a save writes it; refuses with the writer's
// sentence a song the file cannot hold.
base::Result<std::vector<std::uint8_t>> import_song_bytes(EditSession& session);

// A copy of every track's note velocities, in track order.
std::vector<std::map<NotePlace, std::uint8_t>> session_velocities(const EditSession& session);

}  // namespace ortle::core

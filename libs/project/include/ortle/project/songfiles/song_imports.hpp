#pragma once
// An imported file made into a new document's song, project and warnings: the reader's song
// read back from its song-file bytes, its title filled in when blank, and the project built from
// what the reader found beside the song (track names, capos, note velocities, sections, lyrics,
// chords, MIDI parts). The import commands and the song file tool share this path.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/core/import/import_file.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/core/import/imported_song.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/project/root/project.hpp"

namespace ortle::project {

// The most characters of the fallback title a blank title takes.
inline constexpr std::size_t kImportTitleMaxCharacters = 100;

struct ImportedDocument {
    core::Song song;
    Project project;
    std::vector<std::string> warnings;
};

// The song of an import: its song-file bytes read back (a refusal is the song reader's sentence
// alone) and, when its title is blank after trimming, the first 100 characters of
// `fallback_title`.
base::Result<core::Song> imported_song_read_back(const core::ImportedSong& score, std::string_view fallback_title);

// The project of a MusicXML or Guitar Pro import against its read-back song: one set-up per track
// name with its capo (0 past the capo list) and note velocities; the sections; each lyric on the
// first space of its track starting within 1 tick of its position (else dropped), each chord on
// the first space starting at or after 1 tick before it; both sorted by space keeping the
// reader's order, one chord per space (the first).
Project project_from_import(const core::ImportedSong& score, const core::Song& song);

// The project of a MIDI import: one set-up per track name with its note velocities, and the MIDI
// parts as MIDI tracks laid against the song's bar lines.
Project midi_import_project(const core::ImportedSong& score, const core::Song& song);

// The project of a text tab import: one set-up per track name.
Project text_import_project(const core::ImportedSong& score);

// An import's result as a document: the song read back with its title filled in, the project
// the format builds, the reader's warnings.
base::Result<ImportedDocument> imported_document(core::ImportFormat format, const core::ImportedSong& score,
                                                 std::string_view fallback_title);

// Writes the set-ups' note velocities into the session's song, track by track (a set-up without
// velocities leaves its track's as they are), as a document opening does.
void apply_note_velocities(core::EditSession& session, const Project& project);

// A whole file's bytes through the format's reader and then `imported_document`.
base::Result<ImportedDocument> import_document_bytes(core::ImportFormat format, std::span<const std::uint8_t> bytes,
                                                     std::string_view fallback_title);

// Text tab (already text) as a document.
base::Result<ImportedDocument> text_tab_to_document(std::string_view text, std::string_view fallback_title);

}  // namespace ortle::project

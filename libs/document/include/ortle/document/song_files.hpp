#pragma once
// The import and export commands' bodies: a file (or pasted text) in another format becomes a
// new, never-saved open document; the open song is written as text tab, a MIDI file or MusicXML.

#include <string>
#include <string_view>

#include "ortle/base/result.hpp"
#include "ortle/core/import/import_file.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/status.hpp"
#include "ortle/project/songfiles/song_exports.hpp"
#include "ortle/project/songfiles/song_imports.hpp"

namespace ortle::document {

// Installs an imported song and project as the new open document (no path, never saved, the
// project's practice settings taken by the audio side); its view.
DocumentView install_imported_song(Docs& docs, project::ImportedDocument imported);

// Reads the whole file at `path` ("Could not read {}: {}"), runs the format's reader on its
// bytes, reads the song back, builds the project and installs it. A failure changes nothing
// and emits nothing.
base::Result<DocumentView> import_song_file(Docs& docs, core::ImportFormat format, const std::string& path);

// Pasted text tab, titled "Pasted tab" when it has no title.
base::Result<DocumentView> import_text_paste(Docs& docs, std::string_view text);

// The exports: the bytes made from the open song under Docs (nothing changes), then written to
// `path` through a temporary file once Docs is released ("Could not write {}: {}").
base::Result<void> export_text_file(Docs& docs, const std::string& path, const project::TextExportChoice& choice);
base::Result<void> export_midi_file(Docs& docs, const std::string& path, const project::MidiExportChoice& choice);
// The MusicXML export answers what the score could not show (the writer's warnings, none when
// everything was carried over).
base::Result<std::vector<std::string>> export_musicxml_file(Docs& docs, const std::string& path);

}  // namespace ortle::document

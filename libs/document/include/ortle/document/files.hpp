#pragma once
// The bodies of the document commands that create, open, inspect and save the open document,
// the capture of the live audio settings into its project, and the copy of what a save writes
// that the recovery autosave and share packages take.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/status.hpp"
#include "ortle/json/value/value.hpp"
#include "ortle/project/root/project.hpp"

namespace ortle::document {

// What a save would write, taken without changing the open document.
struct SaveSnapshot {
    std::string title;
    std::vector<std::uint8_t> song_bytes;
    std::optional<std::string> path;
    project::Project project;
};

// The song's bars and spaces for a new document: none gives 32 bars of 16 spaces; counts are
// kept within 1–1000 bars and 1–64 spaces.
struct NewDocumentSize {
    std::uint32_t bars = 32;
    std::uint32_t spaces = 16;
};
NewDocumentSize new_document_size(std::optional<std::uint32_t> bars, std::optional<std::uint32_t> spaces);

// A new song of that size with a default project, installed; its view.
DocumentView create_new_document(Docs& docs, std::optional<std::uint32_t> bars, std::optional<std::uint32_t> spaces);

// The warnings of a song file's integrity checks, in the order header, data, length.
std::vector<std::string> integrity_warnings(bool header_ok, bool data_ok, bool length_ok);

// Opens a project (by the path's ending alone) or a song file, installs it and gives its view.
// The file is read and parsed before any lock is taken; a failure changes nothing. With
// `song_value`, the view also holds the text of its song member's value form.
base::Result<DocumentView> open_document_file(Docs& docs, const std::string& path, bool song_value = false);

// The song member of the view in value form (members sorted by key), which the view holds when
// it was asked for.
std::string song_value_answer(const DocumentView& view);

// Replaces the project's view state; no step, no change of the stamp.
base::Result<void> set_view_state(Docs& docs, json::Value view);

// The project with the practice mixer's current entries as its track mixes.
base::Result<project::Project> project_settings(Docs& docs);

// Brings the project up to date with what is live: app text, practice settings, track mixes,
// note velocities and plug-in states (a state no slot reports is kept; then states no plug-in
// reference names are dropped).
void capture_live_settings(OpenDocument& document, DocumentEngine& engine);

// Saves the open document to `path` (or its own path): a project path gets the container with
// its audio copied along, any other path the song file alone. The status after the save.
base::Result<DocStatus> save_document(Docs& docs, std::optional<std::string> path);

// The whole file at `path` (a folder or a file larger than `max_bytes` refused before it is read
// whole), or the system's error text.
base::Result<std::vector<std::uint8_t>> read_whole_file(const std::string& path, std::uint64_t max_bytes);

// The title, song bytes, path and captured project a save would write; the open document's
// project, path and dirty state stay as they were.
base::Result<SaveSnapshot> save_snapshot(Docs& docs);

}  // namespace ortle::document

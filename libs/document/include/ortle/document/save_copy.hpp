#pragma once
// What a save would write, taken in two halves so that the open document is held only for the
// copy: under Docs, the song's head with its tracks shared at their revisions (no track copied
// that a history step already holds) and the project with the live settings captured; then,
// with no lock held, the song made whole and written in song-file form.

#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/files.hpp"
#include "ortle/document/record.hpp"

namespace ortle::document {

struct SaveCopy {
    std::string title;
    std::optional<std::string> path;
    UndoSnapshot song;  // only the song's members are used
    project::Project project;
};

// Locks Docs for the copy; "No song is open." without a song (or the poisoned record's text).
// The document's project, path, revisions and dirty state stay as they were.
base::Result<SaveCopy> take_save_copy(Docs& docs);
// The song bytes of the copy (the song writer's refusal as it stands); takes no lock.
base::Result<SaveSnapshot> finish_save_copy(SaveCopy copy);

}  // namespace ortle::document

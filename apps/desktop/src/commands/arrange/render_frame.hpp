#pragma once
// The rendering edit: how a command that writes new audio for an audio track (a join, a warp, a
// transposition) changes the open document while the document stays usable. Under Docs the
// arrangement is copied and the media folder resolved; the render step then runs on the copy
// with no lock held; and the rendered track is committed through the arrangement edit
// (arrange_commands.hpp: one undo step, the engine pushed, `document-changed`) only when the ids
// of all takes of all audio tracks are the same sequence as before and the track is field for
// field what it was. Otherwise, and whenever the commit is refused, the take files the render
// added are deleted.

#include <filesystem>
#include <functional>
#include <string>

#include "app/document_names.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/status.hpp"
#include "ortle/project/arrangement/arrangement.hpp"

namespace ortle::desktop {

// Renders into the copy of the arrangement, writing new files into the media folder.
using RenderStep = std::function<base::Result<void>(project::Arrangement& copy, const std::filesystem::path& media_folder)>;

// Runs between the render and the commit, with no lock held (a seam for the tests of documents
// that change while a render runs).
using BeforeCommit = std::function<void()>;

// Sentences: "No song is open.", "No audio track {}.", the step's own, "The track went missing.",
// "That track was removed while it was being rendered.", "That track changed while it was being
// rendered, so the render was dropped. Try again.".
base::Result<DocumentView> render_edit(Docs& docs, const std::string& track, const RenderStep& step,
                                       const BeforeCommit& before_commit = {});

}  // namespace ortle::desktop

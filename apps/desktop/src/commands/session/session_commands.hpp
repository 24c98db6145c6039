#pragma once
// The clip-launcher session commands that fill and edit the grid and read it: slot clips added,
// moved, deleted, changed and copied, a tab track's section rows given launch settings and rigs,
// scenes set, the launch quantise set, and the whole grid read. Every change runs in the project
// edit (document/project_edit.hpp): one undo step only when the arrangement changed, the
// engine pushed after every success, `document-changed` when the stamp moved; a refusal changes
// nothing and pushes nothing. Reading the grid changes nothing.

#include <cstdint>
#include <optional>
#include <string>

#include "commands/session/session_layer.hpp"
#include "commands/session/session_view.hpp"
#include "dispatch/commands.hpp"
#include "ortle/base/result.hpp"
#include "ortle/project/session/slot_edits.hpp"

namespace ortle::desktop {

// The factory rig a name sent by the front end asks for, under the catalogue's own spelling.
project::RigFinder factory_rig_finder();

base::Result<DocumentView> add_slot_clip(Docs& docs, Audio& audio, const std::string& track, std::uint32_t row,
                                         const project::SlotClipInput& clip);
base::Result<DocumentView> move_slot_clip(Docs& docs, Audio& audio, const std::string& track, std::uint32_t row,
                                          const std::string& to_track, std::uint32_t to_row);
base::Result<DocumentView> delete_slot_clip(Docs& docs, Audio& audio, const std::string& track, std::uint32_t row);
// The song's length is read first, under a hold of Docs of its own.
base::Result<DocumentView> update_slot_clip(Docs& docs, Audio& audio, const std::string& track, std::uint32_t row,
                                            const project::SlotClipPatch& patch);
base::Result<SlotCopyReply> duplicate_slot_clip(Docs& docs, Audio& audio, const std::string& track, std::uint32_t row);
base::Result<DocumentView> set_scene(Docs& docs, Audio& audio, const project::SceneInput& scene);
base::Result<DocumentView> set_launch_quantise(Docs& docs, Audio& audio, project::Quantise quantise);
base::Result<WrittenAs<SessionView>> get_session(Docs& docs);

// The launcher's plays: each holds Docs for the whole call ("No song is open." without a song)
// and hands the open document to the session player, which takes Audio inside it; the document
// is only read, so nothing is emitted unless its stamp moved meanwhile.
base::Result<void> launch_clip(Docs& docs, Audio& audio, const std::string& track, std::uint32_t row,
                               std::optional<bool> down);
base::Result<void> launch_scene(Docs& docs, Audio& audio, std::uint32_t row);
base::Result<void> stop_clip(Docs& docs, Audio& audio, const std::string& track, std::uint32_t row);
base::Result<void> stop_track(Docs& docs, Audio& audio, const std::string& track);
// These two need no document.
base::Result<void> stop_all(Audio& audio);
base::Result<void> back_to_arrangement(Audio& audio);

// add_slot_clip, move_slot_clip, delete_slot_clip, update_slot_clip, duplicate_slot_clip,
// set_scene, set_launch_quantise, get_session, launch_clip, launch_scene, stop_clip, stop_track,
// stop_all, back_to_arrangement.
void register_session_commands(CommandSet& commands);

}  // namespace ortle::desktop

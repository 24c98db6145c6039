#pragma once
// The arrangement commands: reading the arrangement and the tab clips, storing the lane order
// (moving the song's tab tracks when the tab lanes moved), the single-clip edits of an audio
// track, the comp, and batches of clip operations. Every change runs in the project edit
// (document/project_edit.hpp, a mixer edit of the arrangement alone): one undo step only when
// the arrangement changed, the engine pushed after every success, `document-changed` when the
// stamp moved; a refusal changes nothing and pushes nothing.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "answers/play_payloads.hpp"
#include "answers/replies.hpp"
#include "app/document_names.hpp"
#include "dispatch/commands.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/status.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/clips/clip_op.hpp"
#include "ortle/project/payloads/track_patches.hpp"

namespace ortle::desktop {

// An operation on the working copy of the arrangement, given the set-up ids in track order.
using ArrangementOp =
    std::function<base::Result<void>(project::Arrangement& working, const std::vector<std::string>& setup_ids)>;

// The project edit (document/project_edit.hpp) of the open document with `op`.
base::Result<DocumentView> arrangement_edit(Docs& docs, const ArrangementOp& op);

// The same for an operation that writes into the document's media folder.
using MediaArrangementOp =
    std::function<base::Result<void>(project::Arrangement& working, const std::filesystem::path& media_folder)>;
base::Result<DocumentView> media_arrangement_edit(Docs& docs, const MediaArrangementOp& op);

base::Result<project::ArrangementReply> get_arrangement(Docs& docs);
base::Result<std::vector<TabClipEntry>> tab_clips(Docs& docs);

// Stores the lanes. When the tab lanes name every set-up once in a new order (and the song has
// one track per set-up), the tab tracks move into that order by one tab edit, and the lanes are
// stored with it: one undo step restores both.
base::Result<DocumentView> set_lanes(Docs& docs, const std::vector<project::Lane>& lanes);

base::Result<DocumentView> split_clip(Docs& docs, const std::string& track, const std::string& clip, double at);
base::Result<DocumentView> delete_clip(Docs& docs, const std::string& track, const std::string& clip);
base::Result<DocumentView> update_clip(Docs& docs, const std::string& track, const std::string& clip,
                                       const project::ClipPatch& patch);
base::Result<DocumentView> comp_range(Docs& docs, const std::string& track, const std::string& take, double from,
                                      double to);

// The batch, all or none; the answer names the clips it produced, also when nothing changed.
base::Result<ClipOpsReply> clip_ops(Docs& docs, const std::vector<project::ClipOp>& ops);

// get_arrangement, tab_clips, set_lanes, split_clip, delete_clip, update_clip, comp_range, clip_ops,
// audio import and clip tempo (audio_import.hpp), and the clip edits and renders
// (clip_edit_commands.hpp).
void register_arrange_commands(CommandSet& commands);

}  // namespace ortle::desktop

/*
 * Carries out the commands that read and change the arrangement of lanes, takes and clips. Most
 * edits wrap a project operation in a callback and hand it to edit_project, which supplies the
 * arrangement, the track ids and the media folder and answers with a document view. Setting the
 * lanes is the exception: when the tab lanes come in a new order, the song's tracks have to move
 * as well, so it works on the open document directly. Registration binds each function to its
 * command name and brings in the audio import and clip edit commands.
 */
#include "commands/arrange/arrange_commands.hpp"

#include <algorithm>
#include <utility>

#include "app/document_names.hpp"
#include "commands/arrange/arrangement_view.hpp"
#include "commands/arrange/audio_import.hpp"
#include "commands/arrange/clip_edit_commands.hpp"
#include "dispatch/view_answer.hpp"
#include "ortle/base/try.hpp"
#include "ortle/document/edit_path.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/mixer_edit.hpp"
#include "ortle/document/project_edit.hpp"
#include "ortle/project/clips/clip_edits.hpp"
#include "ortle/project/clips/clip_ops.hpp"
#include "ortle/project/clips/recorded_takes.hpp"
#include "ortle/project/upkeep/upkeep.hpp"

namespace ortle::desktop {

namespace {

// The project edit's steps under Docs with an operation that needs no media folder.
base::Result<DocumentView> run_arrangement_op(OpenDocument& d, DocumentEngine& engine, const ArrangementOp& op) {
    // For callers that already hold the open document inside with_open_document; arrangement_edit
    // is the counterpart that starts from Docs. The folder is dropped because these operations
    // don't use it.
    return run_project_edit(d, engine, [&](project::Arrangement& a, const std::vector<std::string>& ids,
                                           const std::filesystem::path&) { return op(a, ids); });
}

// The ids keep the order of the lanes, which is what set_lanes compares with the order of the
// tracks; other kinds of lane are passed over.
std::vector<std::string> tab_lane_ids(const std::vector<project::Lane>& lanes) {
    std::vector<std::string> out;
    for (const project::Lane& l : lanes)
        if (project::lane_kind(l) == project::LaneKind::Tab) out.push_back(project::lane_id(l));
    return out;
}

// Takes copies because it sorts them. Repeats count: a, a, b does not equal a, b, b, so a list
// naming a track twice can't pass for a reordering.
bool same_ids_in_any_order(std::vector<std::string> a, std::vector<std::string> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

// The track moves that take `current` into `wanted`, found front to back.
std::vector<core::Edit> track_moves(std::vector<std::string> current, const std::vector<std::string>& wanted) {
    // Settles one position at a time from the front. From A B C to B C A, B moves from 1 to 0,
    // giving B A C, then C moves from 2 to 1. Each move's indices refer to the list as the earlier
    // moves left it, so the moves only work in this order.
    std::vector<core::Edit> moves;
    for (std::size_t y = 0; y < wanted.size(); ++y) {
        // Each wanted id must occur in `current`, since the result is used as a position straight
        // away; set_lanes makes sure of that before calling.
        const auto at = std::find(current.begin(), current.end(), wanted[y]);
        const auto k = static_cast<std::size_t>(at - current.begin());
        if (k == y) continue;
        moves.emplace_back(core::Edit::MoveTrack{k, y});
        std::string moved = std::move(current[k]);
        // The list follows the move just recorded, so that the next search finds positions as the
        // song will have them by then.
        current.erase(current.begin() + static_cast<std::ptrdiff_t>(k));
        current.insert(current.begin() + static_cast<std::ptrdiff_t>(y), std::move(moved));
    }
    return moves;
}

// Takes the reference by value so that its strings can be moved on instead of copied.
ClipRefView ref_view(project::ClipRef ref) {
    return ClipRefView{std::move(ref.kind), std::move(ref.track), std::move(ref.clip)};
}

}  // namespace

// For operations that need the track ids but no files; media_arrangement_edit passes the folder
// and leaves out the ids.
base::Result<DocumentView> arrangement_edit(Docs& docs, const ArrangementOp& op) {
    return edit_project(docs, [&](project::Arrangement& a, const std::vector<std::string>& ids,
                                  const std::filesystem::path&) { return op(a, ids); });
}

base::Result<DocumentView> media_arrangement_edit(Docs& docs, const MediaArrangementOp& op) {
    return edit_project(docs, [&](project::Arrangement& a, const std::vector<std::string>&,
                                  const std::filesystem::path& folder) { return op(a, folder); });
}

base::Result<project::ArrangementReply> get_arrangement(Docs& docs) {
    return with_open_document(docs, [](OpenDocument& d) { return arrangement_view(d.project); });
}

// The clips come from the song and the ids from the project's track setups, both read from the
// same open document so that they match.
base::Result<std::vector<TabClipEntry>> tab_clips(Docs& docs) {
    return with_open_document(docs, [](OpenDocument& d) {
        return song_tab_clips(d.song(), project::track_setup_ids(d.project));
    });
}

// Has two paths: a plain arrangement edit when the tracks stay where they are, and track moves
// followed by the lanes when the tab lanes ask for a new order.
base::Result<DocumentView> set_lanes(Docs& docs, const std::vector<project::Lane>& lanes) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<DocumentView> {
        const std::vector<std::string> wanted = tab_lane_ids(lanes);
        const std::vector<std::string> current = project::track_setup_ids(d.project);
        // The moves address song tracks by their position in the id list, so this path needs the
        // same ids in another order and as many project tracks as song tracks. With ids A B and
        // lanes B A it is taken; with lanes A alone it is not.
        const bool reorder = wanted != current && same_ids_in_any_order(wanted, current) &&
                             d.project.tracks.size() == d.song().tracks.size();
        if (!reorder) {
            return run_arrangement_op(d, docs.engine(), [&](project::Arrangement& a, const std::vector<std::string>& ids) {
                return apply_lanes(a, lanes, ids);
            });
        }
        // A rehearsal on a copy: lanes that can't be applied fail here, before any track has
        // moved. That is why the result of the real call after the moves can be ignored.
        project::Arrangement scratch = d.project.arrangement;
        ORTLE_TRY(apply_lanes(scratch, lanes, current));
        const std::vector<core::Edit> moves = track_moves(current, wanted);
        // If the moves fail, the function returns with the document's lanes not yet touched. Once
        // they succeed the tracks stand in a new order, so the ids are read again for the lanes
        // instead of reusing `current`.
        ORTLE_TRY(apply_edits(d, moves, false));
        // On the document itself, after the moves' one undo step: one undo restores both.
        (void)apply_lanes(d.project.arrangement, lanes, project::track_setup_ids(d.project));
        // The project edit's steps were not used on this path, so the engine is given the
        // reordered song here, after both the tracks and the lanes are in place.
        return push_song_to_engine(d, docs.engine());
    });
}

// Like the three edits after it, this only binds its arguments to a project operation. The track
// ids go unused because the clip is found through the names given.
base::Result<DocumentView> split_clip(Docs& docs, const std::string& track, const std::string& clip, double at) {
    return arrangement_edit(docs, [&](project::Arrangement& a, const std::vector<std::string>&) {
        return project::split_clip_op(a, track, clip, at);
    });
}

base::Result<DocumentView> delete_clip(Docs& docs, const std::string& track, const std::string& clip) {
    return arrangement_edit(docs, [&](project::Arrangement& a, const std::vector<std::string>&) {
        return project::delete_clip_op(a, track, clip);
    });
}

base::Result<DocumentView> update_clip(Docs& docs, const std::string& track, const std::string& clip,
                                       const project::ClipPatch& patch) {
    return arrangement_edit(docs, [&](project::Arrangement& a, const std::vector<std::string>&) {
        return project::update_clip_op(a, track, clip, patch);
    });
}

base::Result<DocumentView> comp_range(Docs& docs, const std::string& track, const std::string& take, double from,
                                      double to) {
    return arrangement_edit(docs, [&](project::Arrangement& a, const std::vector<std::string>&) {
        return project::comp_range_op(a, track, take, from, to);
    });
}

base::Result<ClipOpsReply> clip_ops(Docs& docs, const std::vector<project::ClipOp>& ops) {
    // Filled from inside the callback, as the edit itself can only answer with a document view.
    std::vector<ClipRefView> answer;
    auto view = arrangement_edit(docs, [&](project::Arrangement& a, const std::vector<std::string>&) -> base::Result<void> {
        // A failure leaves the callback at once, before any reference is stored, and comes back as
        // the edit's error.
        ORTLE_TAKE(refs, project::apply_clip_ops(a, ops));
        for (project::ClipRef& r : refs) answer.push_back(ref_view(std::move(r)));
        return {};
    });
    // The references are handed out only together with the view of an edit that succeeded.
    if (!view) return base::fail(std::move(view).error());
    return ClipOpsReply{std::move(*view), std::move(answer)};
}

// The names given to arg are the keys under which the caller sends the values, and their order
// must follow the handler's parameters.
void register_arrange_commands(CommandSet& commands) {
    using Text = std::string;
    declare(commands, {"get_arrangement", Async, Family::Arrangement, Plain},
            make_handler([](Docs& docs) { return get_arrangement(docs); }, state<Docs>("docs")));
    declare(commands, {"tab_clips", Async, Family::Arrangement, Plain},
            make_handler([](Docs& docs) { return tab_clips(docs); }, state<Docs>("docs")));
    // Edits that answer with just the document view are declared View and pass their result
    // through view_answer; the two reads above return their own data and are Plain.
    declare(commands, {"set_lanes", Async, Family::Arrangement, View},
            make_handler([](Docs& docs,
                            std::vector<project::Lane> lanes) { return view_answer(set_lanes(docs, lanes)); },
                         state<Docs>("docs"), arg<std::vector<project::Lane>>("lanes")));
    declare(commands, {"comp_range", Async, Family::Arrangement, View},
            make_handler([](Docs& docs, Text track, Text take, double from,
                            double to) { return view_answer(comp_range(docs, track, take, from, to)); },
                         state<Docs>("docs"), arg<Text>("track"), arg<Text>("take"), arg<double>("from"),
                         arg<double>("to")));
    declare(commands, {"split_clip", Async, Family::Arrangement, View},
            make_handler([](Docs& docs, Text track, Text clip,
                            double at) { return view_answer(split_clip(docs, track, clip, at)); },
                         state<Docs>("docs"), arg<Text>("track"), arg<Text>("clip"), arg<double>("at")));
    declare(commands, {"delete_clip", Async, Family::Arrangement, View},
            make_handler(
                [](Docs& docs, Text track, Text clip) { return view_answer(delete_clip(docs, track, clip)); },
                state<Docs>("docs"), arg<Text>("track"), arg<Text>("clip")));
    declare(commands, {"update_clip", Async, Family::Arrangement, View},
            make_handler(
                [](Docs& docs, Text track, Text clip, project::ClipPatch patch) {
                    return view_answer(update_clip(docs, track, clip, patch));
                },
                state<Docs>("docs"), arg<Text>("track"), arg<Text>("clip"),
                arg<project::ClipPatch>("patch")));
    // Although it edits, this one is Plain because its reply carries the clip references beside
    // the view, so the write is declared separately with WritesDocument.
    declare(commands, {"clip_ops", Async, Family::Arrangement, Plain, WritesDocument},
            make_handler([](Docs& docs, std::vector<project::ClipOp> ops) { return clip_ops(docs, ops); },
                         state<Docs>("docs"), arg<std::vector<project::ClipOp>>("ops")));
    // The remaining arrangement commands are added here, so a single call registers the whole
    // group.
    register_audio_import_commands(commands);
    register_clip_edit_commands(commands);
}

}  // namespace ortle::desktop

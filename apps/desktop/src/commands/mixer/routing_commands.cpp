/*
 * Answers reads of the routing grid and the cue mixes, and turns each routing, cell and cue change
 * into an edit of the open project. The reads run inside with_open_document and return what the
 * callback builds. The changes run inside mixer_edit, whose callback receives the arrangement and
 * the track setups as parts and hands them to one project function. A refusal from that function
 * becomes the callback's own result.
 */
#include <utility>

#include "app/document_names.hpp"
#include "audio/engine_queries.hpp"
#include "commands/mixer/mixer_commands.hpp"
#include "ortle/base/try.hpp"
#include "ortle/document/mixer_edit.hpp"
#include "ortle/project/mixing/cue_edits.hpp"
#include "ortle/project/mixing/routing_edits.hpp"

namespace ortle::desktop {

base::Result<RoutingGrid> get_routing_grid(Docs& docs, Audio& audio) {
    // Audio is held for the read only, and released before Docs is locked.
    const std::uint32_t pairs = extra_output_pairs(audio);
    return with_open_document(docs, [&](OpenDocument& d) {
        // The names and the grid are built in one callback on the same open document, so the names
        // match the tracks the grid is made from.
        const std::vector<std::string> names = tab_source_names(d.project.tracks);
        return build_routing_grid(d.project, names, pairs);
    });
}

base::Result<DocumentView> set_routing(Docs& docs, const std::string& track, const project::Routing& routing) {
    return mixer_edit(docs, kFullFrame, [&](const OpenDocument&, MixerParts parts) {
        return project::apply_routing(parts.arrangement, parts.setups, track, routing);
    });
}

base::Result<DocumentView> set_routing_cell(Docs& docs, const std::string& source, const std::string& dest,
                                            const project::CellPatch& patch) {
    return mixer_edit(docs, kFullFrame, [&](const OpenDocument&, MixerParts parts) {
        return project::apply_cell_patch(parts.arrangement, parts.setups, source, dest, patch);
    });
}

base::Result<DocumentView> add_cue(Docs& docs, const std::string& name, std::uint16_t pair) {
    return mixer_edit(docs, kFullFrame, [&](const OpenDocument&, MixerParts parts) -> base::Result<void> {
        // Whatever add_cue_bus gives on success is dropped, since this callback answers with no
        // value; its failure is returned as it is.
        ORTLE_TRY(project::add_cue_bus(parts.arrangement, parts.setups, name, pair));
        return {};
    });
}

// Level and mute are separate optionals handed on untouched, so one call can carry either, both or
// neither.
base::Result<DocumentView> set_cue_level(Docs& docs, const std::string& cue, const std::string& source,
                                         std::optional<double> level_db, std::optional<bool> mute) {
    return mixer_edit(docs, kFullFrame, [&](const OpenDocument&, MixerParts parts) {
        return project::set_cue_level(parts.arrangement, parts.setups, cue, source, level_db, mute);
    });
}

base::Result<DocumentView> cue_more_me(Docs& docs, const std::string& cue, const std::string& source,
                                       double amount_db) {
    return mixer_edit(docs, kFullFrame, [&](const OpenDocument&, MixerParts parts) {
        return project::cue_more_me(parts.arrangement, parts.setups, cue, source, amount_db);
    });
}

base::Result<std::vector<CueMixView>> get_cues(Docs& docs) {
    return with_open_document(docs, [](OpenDocument& d) { return cue_mixes(d.project); });
}

}  // namespace ortle::desktop

/*
 * Adds, removes and changes buses, each as one mixer_edit over kFullFrame, with the work itself
 * done by the project's bus edits.
 */
#include <utility>

#include "app/document_names.hpp"
#include "audio/effect_build.hpp"
#include "commands/mixer/mixer_commands.hpp"
#include "ortle/base/try.hpp"
#include "ortle/document/mixer_edit.hpp"
#include "ortle/project/mixing/bus_edits.hpp"

namespace ortle::desktop {

base::Result<DocumentView> add_bus(Docs& docs, const std::string& name, project::BusKind kind) {
    return mixer_edit(docs, kFullFrame, [&](const OpenDocument&, MixerParts parts) -> base::Result<void> {
        // Adding has no failure to report, so the lambda names its result type and returns an
        // empty success.
        project::new_bus(parts.arrangement, name, kind);
        return {};
    });
}

base::Result<DocumentView> remove_bus(Docs& docs, const std::string& id) {
    return mixer_edit(docs, kFullFrame, [&](const OpenDocument&, MixerParts parts) {
        // The set-ups go in beside the arrangement because references to a bus can sit in either.
        return project::remove_bus_refs(parts.arrangement, parts.setups, id);
    });
}

base::Result<DocumentView> update_bus(Docs& docs, const std::string& id, const project::BusPatch& patch) {
    if (patch.effects)
        ORTLE_TRY(test_build_effects(*patch.effects));
    return mixer_edit(docs, kFullFrame, [&](const OpenDocument&, MixerParts parts) {
        return project::apply_bus_patch(parts.arrangement, id, patch);
    });
}

}  // namespace ortle::desktop

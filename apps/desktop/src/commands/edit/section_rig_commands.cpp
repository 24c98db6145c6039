/*
 * Puts a rig on a section for one track, or takes it off, as a change of the arrangement.
 * section_rig_step resolves the page's rig first, then apply_section_rig edits a mixer draft and
 * commits it, and finally the song is pushed to the engine. All of it runs inside one
 * with_open_document call, so the steps see the same document.
 */
#include "commands/edit/section_rig_commands.hpp"

#include <algorithm>
#include <utility>

#include "app/document_names.hpp"
#include "audio/section_rigs.hpp"
#include "dispatch/view_answer.hpp"
#include "ortle/base/try.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/mixer_edit.hpp"
#include "ortle/json/record/codec.hpp"

namespace ortle::desktop {

base::Result<void> apply_section_rig(OpenDocument& d, const SectionRigRequest& request) {
    MixerDraft draft = begin_mixer_change(d, kArrangementFrame);
    // The draft, its parts and the commit have to be given the same frame, here kArrangementFrame.
    MixerParts parts = mixer_parts(d, draft, kArrangementFrame);
    auto section = std::find_if(parts.arrangement.sections.begin(), parts.arrangement.sections.end(),
                                [&](const project::Section& s) { return s.space == request.space; });
    if (section == parts.arrangement.sections.end()) return base::fail("There is no section there.");
    std::erase_if(section->rigs, [&](const project::SectionRig& r) { return r.track == request.track; });
    // With no rig in the request the removal above is the whole change; if the track had none
    // either, the list stays as it was.
    if (request.rig) section->rigs.push_back(*request.rig);
    ORTLE_TRY(commit_mixer_change(d, kArrangementFrame, std::move(draft)));
    return {};
}

base::Result<DocumentView> section_rig_step(Docs& docs, std::uint32_t space, const std::string& track,
                                            const std::optional<RigIn>& rig) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<DocumentView> {
        ORTLE_TAKE(resolved, resolve_section_rig(d.project.arrangement, space, track, rig));
        // A refusal here returns before the push.
        ORTLE_TRY(apply_section_rig(d, SectionRigRequest{space, track, std::move(resolved)}));
        return push_song_to_engine(d, docs.engine());
    });
}

void register_section_rig_commands(CommandSet& commands) {
    declare(commands, {"set_section_rig", Async, Family::Effects, View},
            make_handler(
                [](Docs& docs, std::uint32_t space, std::string track, std::optional<RigIn> rig) {
                    return view_answer(section_rig_step(docs, space, track, rig));
                },
                state<Docs>("docs"), arg<std::uint32_t>("space"), arg<std::string>("track"),
                opt<RigIn>("rig")));
}

}  // namespace ortle::desktop

/*
 * Adds, removes and changes audio tracks, each as one mixer_edit over kAudioTrackFrame whose
 * lambda works on the arrangement it is handed. A refusal inside the lambda is returned as its
 * result, and what mixer_edit gives back is the command's answer.
 */
#include <algorithm>
#include <utility>

#include "app/document_names.hpp"
#include "audio/effect_build.hpp"
#include "commands/mixer/mixer_commands.hpp"
#include "ortle/base/try.hpp"
#include "ortle/document/mixer_edit.hpp"
#include "ortle/project/arrangement/audio_track_edits.hpp"

namespace ortle::desktop {

namespace {

constexpr std::string_view kNoSuchTabTrack = "That tab track doesn't exist.";

}  // namespace

base::Result<DocumentView> add_audio_track(Docs& docs, const std::string& name,
                                           const std::optional<std::string>& linked_track) {
    return mixer_edit(docs, kAudioTrackFrame, [&](const OpenDocument&, MixerParts parts) -> base::Result<void> {
        std::vector<std::string> setup_ids;
        setup_ids.reserve(parts.setups.size());
        for (const project::TrackSetup& s : parts.setups) setup_ids.push_back(s.id);
        // Checked before new_audio_track runs, so an unknown link is refused with the arrangement
        // unchanged. A link that is present but empty is looked up like any other id.
        if (linked_track && std::find(setup_ids.begin(), setup_ids.end(), *linked_track) == setup_ids.end())
            return base::fail(std::string(kNoSuchTabTrack));
        const std::string id = project::new_audio_track(parts.arrangement, name, linked_track);
        // The lane needs the id just made, so it comes second; an unlinked track gets no lane
        // here.
        if (linked_track)
            project::insert_track_lane(parts.arrangement, project::AudioLane{id}, *linked_track, setup_ids);
        return {};
    });
}

base::Result<DocumentView> remove_audio_track(Docs& docs, const std::string& id) {
    return mixer_edit(docs, kAudioTrackFrame, [&](const OpenDocument&, MixerParts parts) {
        return project::remove_audio_track(parts.arrangement, id);
    });
}

base::Result<DocumentView> update_audio_track(Docs& docs, const std::string& id, const project::AudioTrackPatch& patch) {
    // A chain that fails the test build returns here, before the edit begins.
    if (patch.effects)
        ORTLE_TRY(test_build_effects(*patch.effects));
    return mixer_edit(docs, kAudioTrackFrame, [&](const OpenDocument&, MixerParts parts) {
        return project::apply_audio_track_patch(parts.arrangement, id, patch);
    });
}

}  // namespace ortle::desktop

#include "ortle/document/replace_chain.hpp"

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ortle/base/try.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/document/mixer_edit.hpp"
#include "ortle/document/project_edit.hpp"
#include "ortle/project/arrangement/audio_track_edits.hpp"
#include "ortle/project/effects/chain_edits.hpp"
#include "ortle/project/effects/received_keys.hpp"
#include "ortle/project/midi/midi_track_ops.hpp"
#include "ortle/project/mixing/bus_edits.hpp"

namespace ortle::document {

namespace {

base::Result<void> test_built(const ChainTestBuild& test_build, const project::EffectChain& chain) {
    if (!test_build) return {};
    return test_build(chain);
}

// The test build, then every value checked: the first refusal's sentence.
base::Result<void> checked(const ChainTestBuild& test_build, const project::EffectChain& chain) {
    ORTLE_TRY(test_built(test_build, chain));
    return project::check_effect_values(chain);
}

base::Result<DocumentView> replace_tab_chain(Docs& docs, std::uint64_t track, project::EffectChain chain,
                                             const ChainTestBuild& test_build) {
    project::clear_unusable_state_keys(chain);
    const auto check = [&](OpenDocument& d) -> base::Result<void> {
        if (track >= d.project.tracks.size()) return base::fail(core::no_track_sentence(track));
        return checked(test_build, chain);
    };
    return mixer_edit(
        docs, kTrackSetupFrame,
        [&](const OpenDocument&, MixerParts parts) -> base::Result<void> {
            project::TrackSetup& setup = parts.setups[static_cast<std::size_t>(track)];
            setup.effects = std::move(chain);
            project::prune_effect_automation(setup.automation, setup.effects);
            return {};
        },
        check);
}

base::Result<DocumentView> replace_master_chain(Docs& docs, project::EffectChain chain, const ChainTestBuild& test_build) {
    ORTLE_TRY(checked(test_build, chain));
    project::clear_unusable_state_keys(chain);
    return mixer_edit(docs, kAudioTrackFrame, [&](const OpenDocument&, MixerParts parts) -> base::Result<void> {
        project::MasterBus& master = parts.arrangement.master;
        master.effects = std::move(chain);
        project::prune_effect_automation(master.automation, master.effects);
        return {};
    });
}

}  // namespace

base::Result<DocumentView> replace_chain(Docs& docs, const ChainOwner& owner, project::EffectChain chain,
                                         const ChainTestBuild& test_build) {
    using Kind = ChainOwner::Kind;
    if (owner.kind == Kind::Tab) return replace_tab_chain(docs, owner.track, std::move(chain), test_build);
    if (owner.kind == Kind::Master) return replace_master_chain(docs, std::move(chain), test_build);
    ORTLE_TRY(test_built(test_build, chain));
    if (owner.kind == Kind::Audio) {
        project::AudioTrackPatch patch;
        patch.effects = std::move(chain);
        return mixer_edit(docs, kAudioTrackFrame, [&](const OpenDocument&, MixerParts parts) {
            return project::apply_audio_track_patch(parts.arrangement, owner.id, patch);
        });
    }
    if (owner.kind == Kind::Bus) {
        project::BusPatch patch;
        patch.effects = std::move(chain);
        return mixer_edit(docs, kFullFrame, [&](const OpenDocument&, MixerParts parts) {
            return project::apply_bus_patch(parts.arrangement, owner.id, patch);
        });
    }
    project::MidiTrackPatch patch;
    patch.effects = std::move(chain);
    return edit_project(docs, [&](project::Arrangement& a, const std::vector<std::string>&, const std::filesystem::path&) {
        return project::patch_midi_track(a, owner.id, patch);
    });
}

}  // namespace ortle::document

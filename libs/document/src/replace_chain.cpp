/*
 * Replaces the whole effect chain of a tab, the master, an audio track, a bus or a MIDI track.
 * replace_chain picks the path by the kind of ChainRef, and each path ends in one undoable edit.
 * The optional test build runs before the chain is moved into the project, so a chain it refuses
 * leaves the document as it was.
 */
#include "ortle/document/replace_chain.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>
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

// An empty test build counts as passed.
base::Result<void> test_built(const ChainTestBuild& test_build, const project::EffectChain& chain) {
    if (!test_build) return {};
    return test_build(chain);
}

// The test build, then every value checked: the first refusal's sentence.
base::Result<void> checked(const ChainTestBuild& test_build, const project::EffectChain& chain) {
    ORTLE_TRY(test_built(test_build, chain));
    return project::check_effect_values(chain);
}

// Gives a pointer into the list, or null when no entry has the id; with equal ids the first wins.
// The pointer lasts only until the list is reallocated.
template <class List>
auto* entry_by_id(List& list, const std::string& id) {
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto& x) { return x.id == id; });
    return it == list.end() ? nullptr : &*it;
}

base::Result<DocumentView> replace_tab_chain(Docs& docs, const std::string& id, project::EffectChain chain,
                                             const ChainTestBuild& test_build) {
    project::clear_unusable_state_keys(chain);
    // mixer_edit runs this before the change, while chain is still whole; the change below moves
    // it away. An unknown id is refused before the test build is run.
    const auto check = [&](OpenDocument& d) -> base::Result<void> {
        if (entry_by_id(d.project.tracks, id) == nullptr) return base::fail(core::no_track_sentence(id));
        return checked(test_build, chain);
    };
    return mixer_edit(
        docs, kTrackSetupFrame,
        [&](const OpenDocument&, MixerParts parts) -> base::Result<void> {
            // The check has already refused an unknown id and the parts hold the same setups, so
            // the lookup finds an entry.
            project::TrackSetup& setup = *entry_by_id(parts.setups, id);
            setup.effects = std::move(chain);
            // Pruning comes after the assignment because it measures the automation against the
            // new effects.
            project::prune_effect_automation(setup.automation, setup.effects);
            return {};
        },
        check);
}

base::Result<DocumentView> replace_master_chain(Docs& docs, project::EffectChain chain, const ChainTestBuild& test_build) {
    // The chain is checked as received, before its state keys are cleared and before the document
    // is opened.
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

base::Result<DocumentView> replace_chain(Docs& docs, const ChainRef& chain, project::EffectChain effects,
                                         const ChainTestBuild& test_build) {
    if (const auto* tab = std::get_if<TabChain>(&chain)) return replace_tab_chain(docs, tab->id, std::move(effects), test_build);
    if (std::holds_alternative<MasterChain>(chain)) return replace_master_chain(docs, std::move(effects), test_build);
    // Tab and master chains have returned by now, having run the test build on their own paths. It
    // must precede the moves into a patch below.
    ORTLE_TRY(test_built(test_build, effects));
    if (const auto* audio = std::get_if<AudioChain>(&chain)) {
        project::AudioTrackPatch patch;
        patch.effects = std::move(effects);
        // The patch is captured by reference, which holds because mixer_edit calls the change
        // before it returns.
        return mixer_edit(docs, kAudioTrackFrame, [&](const OpenDocument&, MixerParts parts) {
            return project::apply_audio_track_patch(parts.arrangement, audio->id, patch);
        });
    }
    if (const auto* bus = std::get_if<BusChain>(&chain)) {
        project::BusPatch patch;
        patch.effects = std::move(effects);
        return mixer_edit(docs, kFullFrame, [&](const OpenDocument&, MixerParts parts) {
            return project::apply_bus_patch(parts.arrangement, bus->id, patch);
        });
    }
    // The earlier branches have taken the four other kinds, so std::get finds a MidiChain here;
    // with another kind it would throw. The id stays a reference into the caller's chain.
    const std::string& midi = std::get<MidiChain>(chain).id;
    project::MidiTrackPatch patch;
    patch.effects = std::move(effects);
    return edit_project(docs, [&](project::Arrangement& a, const std::vector<std::string>&, const std::filesystem::path&) {
        return project::patch_midi_track(a, midi, patch);
    });
}

}  // namespace ortle::document

/*
 * Moves, copies or removes one effect between the chains of the open document. The edit is worked
 * out on copies of the track set-ups and the arrangement, so a refusal part-way leaves the
 * document's chains as they were. Only a real difference is stored and becomes an undo step, and
 * the song is then pushed to the engine. A copied plug-in also carries its settings, which are
 * read before the edit and filed under the copy's own key once the id repair has given it one.
 */
#include "ortle/document/effect_transfer.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ortle/base/debug.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/document/effect_changes.hpp"
#include "ortle/document/history.hpp"
#include "ortle/document/install.hpp"
#include "ortle/project/effects/chain_edits.hpp"

namespace ortle::document {

namespace {

// The chain the reference names among the set-ups and the arrangement given (the first owner
// with the id), or "That track is gone ({})." with the reference's diagnostic form.
base::Result<project::EffectChain*> chain_ref_mut(std::vector<project::TrackSetup>& setups,
                                                  project::Arrangement& arrangement, const ChainRef& ref) {
    project::EffectChain* chain = find_chain(setups, arrangement, ref);
    if (chain == nullptr) return base::fail(base::fill("That track is gone ({}).", chain_ref_debug(ref)));
    return chain;
}

// The settings a copy of the effect at `slot` of `from` carries: the running plug-in's, else the
// document's stored ones, else none. A failed request is no refusal.
base::Result<std::optional<std::vector<std::uint8_t>>> settings_to_carry(OpenDocument& d, DocumentEngine& engine,
                                                                         const ChainRef& from, std::uint64_t slot) {
    ORTLE_TAKE(chain, chain_ref_mut(d.project.tracks, d.project.arrangement, from));
    std::optional<std::vector<std::uint8_t>> settings;
    // An empty slot yields no settings here rather than an error; transfer_effect makes its own
    // slot check and words the refusal.
    if (slot >= chain->size()) return settings;
    const project::EffectSpec& effect = (*chain)[static_cast<std::size_t>(slot)];
    if (!effect.plugin || !effect.plugin->state) return settings;
    const std::string& key = *effect.plugin->state;
    // An empty answer from the running plug-in counts as no answer, so the stored settings are
    // used instead of carrying over an empty state.
    if (auto running = engine.slots().plugin_state(key); running && !running->empty()) {
        settings = std::move(*running);
    } else if (const auto it = d.project.plugin_states.find(key); it != d.project.plugin_states.end()) {
        settings = it->second;
    }
    return settings;
}

}  // namespace

// The master chain returns before r.id is mentioned, because that type is handled in a separate
// constexpr branch and the generic code needs an id.
std::string chain_ref_debug(const ChainRef& ref) {
    return std::visit(
        [](const auto& r) -> std::string {
            using R = std::decay_t<decltype(r)>;
            const char* name = "Master";
            if constexpr (std::is_same_v<R, MasterChain>) return name;
            else {
                if constexpr (std::is_same_v<R, TabChain>) name = "Tab";
                else if constexpr (std::is_same_v<R, AudioChain>) name = "Audio";
                else if constexpr (std::is_same_v<R, MidiChain>) name = "Midi";
                else name = "Bus";
                return base::fill("{} {{ id: {} }}", name, base::debug_str(r.id));
            }
        },
        ref);
}

// Without a target the effect is simply removed, which is why a copy must name one. The position
// is counted after a move has taken the effect out: moving slot 0 of a three-effect chain to
// position 2 of the same chain puts it last.
base::Result<DocumentView> transfer_effect(Docs& docs, const ChainRef& from, std::uint64_t slot,
                                           const std::optional<ChainRef>& to, std::optional<std::uint64_t> at,
                                           bool copy) {
    DocumentEngine& engine = docs.engine();
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<DocumentView> {
        std::optional<std::vector<std::uint8_t>> settings;
        if (copy) {
            ORTLE_TAKE(found, settings_to_carry(d, engine, from, slot));
            settings = std::move(found);
        }
        // Ends the current run of joined edits even if the transfer is then refused, so the next
        // edit starts its own undo step.
        d.joinable = false;
        UndoSnapshot before = snapshot_of(d);
        std::vector<project::TrackSetup> setups = d.project.tracks;
        project::Arrangement arrangement = d.project.arrangement;

        ORTLE_TAKE(source, chain_ref_mut(setups, arrangement, from));
        // Slots count from 0 in the code and from 1 in the message, so a request for slot 3 of a
        // three-effect chain reports slot 4.
        if (slot >= source->size()) return base::fail(base::fill("No effect in slot {}.", slot + 1));
        const auto from_slot = static_cast<std::ptrdiff_t>(slot);
        project::EffectSpec moving = (*source)[static_cast<std::size_t>(slot)];
        if (copy) {
            if (!to) return base::fail("Copy where?");
            // A new plug-in instance: the id repair gives it its own id and state key.
            moving.id.clear();
            if (moving.plugin) moving.plugin->state.reset();
        } else {
            source->erase(source->begin() + from_slot);
        }
        std::size_t placed = 0;
        if (to) {
            // The target is looked up only after the erase, so within one chain its size already
            // excludes the moved effect.
            ORTLE_TAKE(target, chain_ref_mut(setups, arrangement, *to));
            // A missing position means the end, and one past the end is held to it: position 9 in
            // a chain of two gives 2.
            placed = std::min<std::size_t>(at.value_or(target->size()), target->size());
            project::insert_effect(*target, std::move(moving), placed);
        }

        // Putting an effect back where it was leaves both copies equal to the document, so no undo
        // step is recorded and the redo steps survive.
        if (setups != d.project.tracks || arrangement != d.project.arrangement) {
            project::prune_all_effect_automation(setups, arrangement);
            d.project.tracks = std::move(setups);
            d.project.arrangement = std::move(arrangement);
            dedupe_ids(d);
            // The copy's key as the id repair gave it, read from the copy itself.
            std::optional<std::string> new_key;
            if (copy) {
                // The earlier target pointer led into the local copies, which have since been
                // moved into the document, so the chain is looked up again there.
                auto target = chain_ref_mut(d.project.tracks, d.project.arrangement, *to);
                if (target) {
                    const project::EffectSpec& inserted = (**target)[placed];
                    if (inserted.plugin && inserted.plugin->state) new_key = inserted.plugin->state;
                }
            }
            // The new chains must already be in the document here, since recording compares it
            // with the earlier snapshot to decide which parts changed.
            record_undoable_change(d, std::move(before));
            if (new_key && settings) {
                // Both the document and the engine's slots get the settings before the push below,
                // each under the copy's key and not the original's.
                d.project.plugin_states[*new_key] = *settings;
                engine.slots().remember_plugin_state(*new_key, std::move(*settings));
                d.touched = true;
            }
        }
        return push_song_to_engine(d, engine);
    });
}

}  // namespace ortle::document

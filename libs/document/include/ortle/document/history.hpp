#pragma once
// The open document's history of whole-document snapshots: pushing a step, the rule that lets a
// merging edit join the step before it, the undoable preset load, and undo and redo, which swap
// the current state with a stored one and then bring the engine and the plug-in slots in line by
// the cheapest road: nothing, a few effect values, or a full push with plug-in states put back.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "ortle/document/docs.hpp"
#include "ortle/document/effect_info.hpp"
#include "ortle/document/record.hpp"
#include "ortle/document/status.hpp"

namespace ortle::document {

// Moves the revisions of the parts a change moved, against the document as it was before it
// (`before`): every part when the arrangement or the set-ups' lanes and routing changed, the
// project and the session when only the set-ups did, the session when only the song's length did.
void bump_changed_parts(OpenDocument& document, const UndoSnapshot& before);

// Appends the step; when 50 or more were held the oldest goes. Clears the redo stack.
void push_undo(OpenDocument& document, UndoSnapshot snapshot);

// Whether an accepted edit batch with `merge` joins the previous step: merge asked, the last
// change joinable, the document not at its saved change, and a step to join.
bool edit_joins_previous_step(const OpenDocument& document, bool merge);

// The step of an accepted edit batch: joins the previous step (clearing the redo stack) or pushes
// `before`, the snapshot taken before the batch; then a fresh change id, joinable.
void record_edit_step(OpenDocument& document, bool merge, UndoSnapshot before);

// Any other undoable change: pushes `before`, a fresh change id, not joinable.
void record_undoable_change(OpenDocument& document, UndoSnapshot before);

// The undoable step of loading a preset into a plug-in slot: pushes the current state, gives a
// fresh change id and remembers both plug-in states (at most 50 such changes are kept).
void record_plugin_state_change(OpenDocument& document, std::string slot_key, std::vector<std::uint8_t> state_before,
                                std::vector<std::uint8_t> state_after);

// One effect value that a restore sends instead of the full push.
struct ParamRestore {
    ChainRef chain;
    std::size_t effect = 0;  // position in the chain
    std::variant<std::pair<std::string, float>, bool> value;  // a parameter (name, value) or a bypass flag
    friend bool operator==(const ParamRestore&, const ParamRestore&) = default;
};

struct NothingToRestore {
    friend bool operator==(const NothingToRestore&, const NothingToRestore&) = default;
};
struct Restored {
    friend bool operator==(const Restored&, const Restored&) = default;
};
struct ParamsOnly {
    std::vector<ParamRestore> items;
    friend bool operator==(const ParamsOnly&, const ParamsOnly&) = default;
};
using RestoreOutcome = std::variant<NothingToRestore, Restored, ParamsOnly>;

// One effect chain of the document with the reference that names it.
struct OwnedChain {
    ChainRef chain;
    project::EffectChain effects;
};

// The chains of each tab track set-up, audio track, MIDI track, then the master (not the buses).
std::vector<OwnedChain> collect_effect_chains(const OpenDocument& document);

// Swaps the current state with the newest step of the undo stack (redo: the redo stack) and says
// what the engine needs: nothing, only the listed effect values (the step changed only effect
// parameters or bypass flags, each known to the catalogue), or the full push.
RestoreOutcome restore_snapshot(OpenDocument& document, bool redo, std::span<const EffectInfo> catalogue);

// Brings the engine in line after a restore and gives the view. A full push first puts back the
// plug-in state of a preset load the restore crossed; a plug-in that refuses it keeps its newer
// state, which is written to standard error and added once to the document's warnings.
DocumentView restore_plugin_states(OpenDocument& document, DocumentEngine& engine, std::uint64_t change_before,
                                   const RestoreOutcome& outcome);

// The set-ups brought in line with a list of track ids that changed from `ids_before` to
// `ids_after`: each id keeps the set-up it had (the first unused one at that id), new ids get a
// default one; then the list fits the song's tracks. Equal lists only fit the song.
void realign_track_setups(OpenDocument& document, std::span<const std::string> ids_before,
                          std::span<const std::string> ids_after);

// The warning the view shows when a plug-in refused the state an undo or redo put back.
std::string plugin_restore_warning(std::string_view slot_key, std::string_view error);

// The bodies of `undo` and `redo`.
base::Result<DocumentView> undo(Docs& docs);
base::Result<DocumentView> redo(Docs& docs);

}  // namespace ortle::document

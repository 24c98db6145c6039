#pragma once
// One effect moved, copied or removed between any two effect chains of the open document, as one
// undoable change that reaches the engine and tells of itself.

#include <cstdint>
#include <optional>
#include <string>

#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/record.hpp"
#include "ortle/document/status.hpp"

namespace ortle::document {

// Moves (with `copy`, copies) the effect at `slot` of `from` to position `at` of `to` (`at` past
// the end, or none, places it last); a move without `to` removes it. Under Docs, in this order:
// "No song is open.", "That track is gone ({})." for a chain that does not exist (the
// reference's diagnostic form), "No effect in slot {}." (slot + 1), "Copy where?" for a copy
// without `to`. A copy is a new instance: the id repair gives it its own id and, for a plug-in,
// its own state key, under which it carries the running plug-in's settings (else the stored ones;
// the settings are no part of undo). The automation of effects no longer in their chain is
// dropped; an unchanged document records no step. The document is pushed to the engine after
// every success, and the view answered.
base::Result<DocumentView> transfer_effect(Docs& docs, const ChainRef& from, std::uint64_t slot,
                                           const std::optional<ChainRef>& to, std::optional<std::uint64_t> at,
                                           bool copy);

// The reference in its diagnostic form: Audio { id: "a-3" }, Master.
std::string chain_ref_debug(const ChainRef& ref);

}  // namespace ortle::document

#pragma once
// The effect commands of the mixer: whole chains of a tab track and of the master (mixer edits
// answering the document view), one parameter or bypass flag of a tab-track, audio-track or
// master effect (answering null; the document's one operation for every chain records it and
// tells the engine), and the move, copy or removal of an effect between any two chains (the
// document's transfer_effect, ortle/document/effect_transfer.hpp, answering the view).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "app/document_names.hpp"
#include "dispatch/commands.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/record.hpp"
#include "ortle/document/status.hpp"
#include "ortle/project/effects/effect_spec.hpp"

namespace ortle::desktop {

// The tab track's chain, or the master's, replaced through replace_chain
// (ortle/document/replace_chain.hpp) with the engine's test build; the tab track at position
// `track` is read first ("No song is open.", "No track {}.").
base::Result<DocumentView> set_track_effects(Docs& docs, std::uint64_t track, project::EffectChain effects);
base::Result<DocumentView> set_master_effects(Docs& docs, project::EffectChain effects);

// One value or bypass flag of an effect of the tab track at position `track`: the document's
// operation (effect_changes.hpp) on the chain of the track's set-up. "No such effect." for a
// position past the tab tracks (a value that is not finite is refused first). The audio-track
// and master commands name their chains as they stand and go to the document's operation directly.
base::Result<void> set_effect_param(Docs& docs, std::uint64_t track, std::uint64_t slot, const std::string& param,
                                    float value);
base::Result<void> set_effect_bypass(Docs& docs, std::uint64_t track, std::uint64_t slot, bool bypass);

// set_track_effects, set_master_effects, set_effect_param, set_effect_bypass,
// set_audio_effect_param, set_audio_effect_bypass, set_master_effect_param, transfer_effect.
void register_effect_chain_commands(CommandSet& commands);

}  // namespace ortle::desktop

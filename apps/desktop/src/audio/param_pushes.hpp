#pragma once
// One effect parameter or bypass flag of a live chain, changed in the engine without rebuilding
// the chain: the mirror takes the new value and one engine command carries it, addressed to the
// chain's place in the engine's flat chain table, with the name's index in the table of the
// mirror's effect (what the engine's processor takes). A send that does
// not reach the engine puts the mirror's old value back, so the next chain push sees the
// difference and rebuilds that chain. Also the live preview of an automation lane's value (hold
// against automation, then release) and the automation holds of the engine's hold table.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "audio/audio_state.hpp"
#include "ortle/audio/engine/hold_table.hpp"

namespace ortle::desktop {

// The chain's place in the engine's flat chain table, found by its id among the chains last
// pushed (the tab tracks' set-up ids and the arrangement the input plan was given): a tab track's
// rack slot, a MIDI track's after the tab tracks, an audio track's, a bus's, the master's. None
// for a chain the audio side was not given.
std::optional<std::uint16_t> chain_index(const AudioCore& core, const ChainRef& chain);

// One value or bypass flag of the effect at `effect` of the chain: the mirror of the chain takes
// it (and the kept project copy, which a new engine starts from, for audio tracks, buses and the
// master), and the engine gets the command with the parameter's index in the table of the
// mirror's effect. A chain the audio side was not given gets nothing.
void push_effect_param(Audio& audio, const ChainRef& chain, std::size_t effect, const std::string& name, float value);
void push_effect_bypass(Audio& audio, const ChainRef& chain, std::size_t effect, bool bypass);

// The live preview of one effect value, under one hold of the lock: held, the touch then the
// previewed value; released, the document's value (`restore`, only for a built-in effect) then
// the end of the touch. The mirror is not changed.
void preview_effect_param(Audio& audio, const ChainRef& chain, std::size_t effect, const std::string& name, bool held,
                          float value, bool built_in, float restore);

// One resolved automation hold: the engine's slot, the mode and the held value.
struct ResolvedHold {
    audio::HoldTarget target;
    audio::HoldMode mode = audio::HoldMode::Release;
    float value = 0.0f;
};

// Applies the holds to the running engine's hold table (every hold first cleared when `clear`);
// false when the table refused at least one (all are still tried). True without an engine.
bool apply_automation_holds(Audio& audio, std::span<const ResolvedHold> holds, bool clear);

}  // namespace ortle::desktop

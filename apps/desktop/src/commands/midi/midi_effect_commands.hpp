#pragma once
// The commands of a MIDI track's two chains: the factory presets of an effect kind, one value of
// an effect in the track's audio chain (written in place, a knob's drag folded into one undo
// step, the value sent straight to the engine), and the baking of the MIDI effect chain into the
// track's notes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "answers/payloads.hpp"
#include "app/document_names.hpp"
#include "dispatch/commands.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/status.hpp"

namespace ortle::desktop {

// The factory presets of any effect kind (audio kinds too) in their order; empty for a kind
// without any.
std::vector<MidiEffectPresetEntry> midi_effect_presets(std::string_view kind);

// `param` of the effect at `slot` of the MIDI track's audio chain set to `value`, stored as given
// (any name, unclamped). Refuses, in this order: "No song is open.", "No MIDI track {}.", "No such
// effect." and a value that is no finite number ("Effect settings must be numbers."), each with
// nothing changed or sent. An equal value records nothing; a changed one joins the last
// parameter edit's step (same track, the step the document's last, not at its saved change,
// within 500 ms for a parameter already in the step and 100 ms for another, of any effect) or
// opens a step of its own. The engine gets the value either way; a convolution reverb's room
// rebuilds every tab and MIDI chain instead. The document's operation for every chain
// (effect_changes.hpp) does it.
base::Result<void> set_midi_effect_param(Docs& docs, const std::string& track, std::uint64_t slot,
                                         const std::string& param, float value);

// The project edit that runs the track's MIDI effects over its notes and removes the chain
// (bypassed effects removed unrun; muted clips and clips without a length keep their notes).
// Refuses "No MIDI track {}." and "This MIDI track has no MIDI effects to bake.".
base::Result<DocumentView> bake_midi_effects(Docs& docs, const std::string& id);

// midi_effect_presets, set_midi_effect_param, bake_midi_effects.
void register_midi_effect_commands(CommandSet& commands);

}  // namespace ortle::desktop

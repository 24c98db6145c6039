#pragma once
// The changes the mixer makes to buses: a new bus, the removal of a bus with everything that
// named it, a bus patch, and the checks and clean-ups those share with the audio tracks (mix
// levels that are numbers, effect automation kept to the chain it belongs to).

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/payloads/track_patches.hpp"
#include "ortle/project/tracks/track_setup.hpp"

namespace ortle::project {

// The refusal of a mix whose gain is NaN or +∞ or whose pan is not finite (−∞ dB is silence).
inline constexpr std::string_view kMixLevelsNotNumbers = "Mix levels must be numbers.";

// Appends a bus of the kind with the next free "b-" id, the trimmed name ("Bus", or "Return" for
// a return bus, when blank), the default mix and no effects, output or sends; a bus lane joins
// a lane list that is not empty. Answers the new id.
std::string new_bus(Arrangement& arrangement, std::string_view name, BusKind kind);

// Removes every send of the routing to the bus, with its automation; the others keep their order.
void remove_sends_to(Routing& routing, std::string_view bus_id);

// Removes every bus with the id and what named it: its lanes, outputs (which then go to the
// master), sends, instrument inputs, and the sidechains of every chain, the master's included.
// "No bus {}." when no bus has the id, and then nothing changes.
base::Result<void> remove_bus_refs(Arrangement& arrangement, std::vector<TrackSetup>& setups, std::string_view id);

// Applies the patch to the first bus with the id: name (a blank one is ignored), colour ("" removes
// it), kind, mix, effects (the bus's automation then keeps only "mix" and the new chain's effects;
// plug-in state keys that cannot name a state are cleared), then output, which must name a bus
// as they were before (this one included) or "hw:0".."hw:7", and must not make a loop. Refuses
// with "No bus {}.", "Mix levels must be numbers.", "No bus or hardware output {}." or the loop
// sentence; the arrangement may then hold part of the patch (callers work on a copy).
base::Result<void> apply_bus_patch(Arrangement& arrangement, std::string_view id, const BusPatch& patch);

// The patch rules of display names and colours: a given name is trimmed and kept unless blank;
// a given colour is stored as received, the empty text removing it.
void apply_name_patch(std::string& name, const std::optional<std::string>& given);
void apply_color_patch(std::optional<std::string>& color, const std::optional<std::string>& given);

// kMixLevelsNotNumbers for a gain that is NaN or +∞ or a pan that is not finite.
base::Result<void> check_mix_levels(const AudioMix& mix);

// Keeps the points whose effect is "mix" or the id of an effect of the chain, in their order.
void prune_effect_automation(std::vector<BusAutomationPoint>& points, std::span<const EffectSpec> chain);

// A patch's mix and effect chain onto a bus or an audio track: the mix's levels checked before
// anything changes; a new chain has its unusable plug-in state keys cleared and the automation of
// effects no longer in it dropped.
base::Result<void> apply_mix_and_effects_patch(AudioMix& mix, EffectChain& effects,
                                               std::vector<BusAutomationPoint>& automation,
                                               const std::optional<AudioMix>& new_mix,
                                               const std::optional<EffectChain>& new_effects);

}  // namespace ortle::project

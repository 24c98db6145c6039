#pragma once
// Operations on effect chains that the effect chain, parameter and transfer commands share: the
// check that every parameter value is a number, the pruning of automation that names effects no
// longer in a chain (for every owner of a project at once), and an effect's insertion into a chain.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/automation/automation.hpp"
#include "ortle/project/effects/effect_spec.hpp"
#include "ortle/project/tracks/track_setup.hpp"

namespace ortle::project {

// The refusal of an effect value that is not a finite number (a null or a number beyond the
// 32-bit range): stored, it would reach the processors and be saved as null, which reads back as NaN.
inline constexpr std::string_view kEffectSettingsNotNumbers = "Effect settings must be numbers.";

// kEffectSettingsNotNumbers when a parameter of any effect of the chain is not finite.
base::Result<void> check_effect_values(std::span<const EffectSpec> chain);

// Keeps the points of a tab track or MIDI track whose effect is "mix" or the id of an effect of
// the chain, in their order (the bus form is in mixing/bus_edits.hpp).
void prune_effect_automation(std::vector<AutomationPoint>& points, std::span<const EffectSpec> chain);

// Prunes the automation of every owner against its own chain: the tab-track set-ups and MIDI
// tracks, the audio tracks' effect automation, the buses and the master.
void prune_all_effect_automation(std::vector<TrackSetup>& setups, Arrangement& arrangement);

// Puts `effect` into the chain at min(at, length), at the end when `at` is none; an effect whose
// id the chain already holds goes in with an empty id (the id repair gives it a fresh one).
void insert_effect(EffectChain& chain, EffectSpec effect, std::optional<std::size_t> at);

}  // namespace ortle::project

/*
 * Guards effect chains and keeps automation in step with them. Points are tied to effects by id
 * alone, so pruning has to run after a chain has changed and sees it as it now stands.
 */
#include "ortle/project/effects/chain_edits.hpp"

#include <algorithm>
#include <cmath>

#include "ortle/project/mixing/bus_edits.hpp"

namespace ortle::project {

namespace {

bool in_chain(std::span<const EffectSpec> chain, std::string_view id) {
    return std::any_of(chain.begin(), chain.end(), [&](const EffectSpec& e) { return e.id == id; });
}

}  // namespace

base::Result<void> check_effect_values(std::span<const EffectSpec> chain) {
    for (const EffectSpec& e : chain)
        for (const auto& [name, value] : e.params)
            if (!std::isfinite(value)) return base::fail(std::string(kEffectSettingsNotNumbers));
    return {};
}

void prune_effect_automation(std::vector<AutomationPoint>& points, std::span<const EffectSpec> chain) {
    // Points on "mix" stay even when the chain is empty, since they belong to no effect in it.
    std::erase_if(points, [&](const AutomationPoint& p) { return p.effect != "mix" && !in_chain(chain, p.effect); });
}

void prune_all_effect_automation(std::vector<TrackSetup>& setups, Arrangement& arrangement) {
    for (TrackSetup& s : setups) prune_effect_automation(s.automation, s.effects);
    for (MidiTrack& t : arrangement.midi_tracks) prune_effect_automation(t.automation, t.effects);
    for (AudioTrack& t : arrangement.audio_tracks) prune_effect_automation(t.fx_automation, t.effects);
    for (Bus& b : arrangement.buses) prune_effect_automation(b.automation, b.effects);
    prune_effect_automation(arrangement.master.automation, arrangement.master.effects);
}

void insert_effect(EffectChain& chain, EffectSpec effect, std::optional<std::size_t> at) {
    // Automation finds its effect by id, so a newcomer must not share one; the clash is blanked,
    // not refused.
    if (in_chain(chain, effect.id)) effect.id.clear();
    // No position, or one past the end, appends: 7 in a chain of three becomes 3.
    const std::size_t position = std::min(at.value_or(chain.size()), chain.size());
    chain.insert(chain.begin() + static_cast<std::ptrdiff_t>(position), std::move(effect));
}

}  // namespace ortle::project

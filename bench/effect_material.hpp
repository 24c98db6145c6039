#pragma once
// The effect records the engine-side benchmarks build their chains of: a gate, an overdrive, a
// parametric equaliser and a chorus, each with a few parameters set.

#include <map>
#include <string>
#include <utility>

#include "ortle/project/effects/effect_spec.hpp"

namespace bench {

inline ortle::project::EffectSpec effect(std::string id, std::string kind, std::map<std::string, float> params) {
    ortle::project::EffectSpec spec;
    spec.id = std::move(id);
    spec.kind = std::move(kind);
    spec.params = std::move(params);
    return spec;
}

inline ortle::project::EffectChain four_effects() {
    return {effect("fx-1", "dyn.gate", {{"threshold", -50.0f}, {"release", 80.0f}}),
            effect("fx-2", "drive.overdrive", {{"drive", 0.6f}, {"tone", 0.4f}, {"level", 0.0f}}),
            effect("fx-3", "eq.parametric",
                   {{"b2gain", 3.0f}, {"b3freq", 900.0f}, {"b3gain", -2.0f}, {"b4q", 1.4f}, {"output", -1.0f}}),
            effect("fx-4", "mod.chorus", {{"rate", 0.8f}, {"depth", 0.5f}, {"mix", 0.3f}})};
}

}  // namespace bench

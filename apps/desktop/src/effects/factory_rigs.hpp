#pragma once
// The factory rigs: seven ready-made chains of built-in effects for an audio track, each opening
// with a tuner, compiled into the program.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ortle/project/effects/effect_spec.hpp"

namespace ortle::desktop {

struct RigEffect {
    std::string kind;
    std::vector<std::pair<std::string, float>> params;  // in the rig's order

    friend bool operator==(const RigEffect&, const RigEffect&) = default;
};

struct FactoryRig {
    std::string name;
    std::vector<RigEffect> effects;  // in chain order

    friend bool operator==(const FactoryRig&, const FactoryRig&) = default;
};

// The seven rigs in their order ("Clean" … "Bass drive").
std::vector<FactoryRig> factory_rigs();

// The chain of the rig `name` names: trimmed of white space and lower-cased (full Unicode
// mapping), a trailing " guitar" dropped from a text longer than 6 bytes, then compared with the
// rigs' names ignoring ASCII case. One effect per entry with an empty id, bypass off and the
// entry's parameters; none when no rig matches.
std::optional<project::EffectChain> factory_rig(std::string_view name);

}  // namespace ortle::desktop

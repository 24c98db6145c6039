#pragma once
// The records of the built-in effect catalogue: one entry per effect kind and one per
// parameter. Lists of them are what the effect catalogue gives; other code looks effects and
// parameters up in such a list by kind and by id.

#include <string>
#include <vector>

namespace ortle::desktop {

// One parameter of an effect kind.
struct ParamSpec {
    std::string id;     // key of the parameter in an effect's parameter map
    std::string label;  // display label
    float min = 0;
    float max = 0;
    float default_value = 0;           // value of a new effect
    std::string unit;                  // "dB", "ms", "Hz", "%", "toggle", "choice" …; empty: none
    std::vector<std::string> options;  // labels of a choice parameter, in index order
    std::string control;               // "knob", "toggle", "selector" or "pointer"

    friend bool operator==(const ParamSpec&, const ParamSpec&) = default;
};

// One effect kind of the catalogue.
struct EffectInfo {
    std::string kind;         // the kind an effect of the chain stores, e.g. "dyn.gate"
    std::string name;         // display name
    std::string group;        // display group
    std::string description;  // one sentence for the effect browser
    std::vector<ParamSpec> params;

    friend bool operator==(const EffectInfo&, const EffectInfo&) = default;
};

}  // namespace ortle::desktop

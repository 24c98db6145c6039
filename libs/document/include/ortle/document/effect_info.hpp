#pragma once
// The records of the built-in effect catalogue: one entry per effect kind and one per
// parameter, their lookups by kind and by id, and their JSON forms. Lists of them are what the
// effect catalogue gives; the document takes such a list from the program.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/json/record/record.hpp"

namespace ortle::document {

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

// The first entry of exactly that kind (bytes compared, case matters); none for any other text,
// "plugin" among them.
const EffectInfo* find_effect_info(std::span<const EffectInfo> catalogue, std::string_view kind);
// The first parameter of exactly that id; none when the entry lacks it.
const ParamSpec* find_param_spec(const EffectInfo& entry, std::string_view id);

// The JSON form: keys in field order, "default" for the default, "options" only when there are
// some, numbers in their shortest single-precision form (a value that is not finite is null).
inline auto describe_json(json::Tag<ParamSpec>) {
    return json::record<ParamSpec>("ParamSpec", json::field("id", &ParamSpec::id),
                                   json::field("label", &ParamSpec::label), json::field("min", &ParamSpec::min),
                                   json::field("max", &ParamSpec::max),
                                   json::field("default", &ParamSpec::default_value),
                                   json::field("unit", &ParamSpec::unit),
                                   json::field("options", &ParamSpec::options).defaulted().omit_when_empty(),
                                   json::field("control", &ParamSpec::control));
}

inline auto describe_json(json::Tag<EffectInfo>) {
    return json::record<EffectInfo>("EffectInfo", json::field("kind", &EffectInfo::kind),
                                    json::field("name", &EffectInfo::name), json::field("group", &EffectInfo::group),
                                    json::field("description", &EffectInfo::description),
                                    json::field("params", &EffectInfo::params));
}

}  // namespace ortle::document

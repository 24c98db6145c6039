#pragma once
// The automation points of a tab track's set-up as the tab editor shows them: each point with
// the readable names of its effect and parameter, the parameter's unit and a one-line
// description such as "Drive · Gain → 3.5 dB (ramp)".

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ortle/document/effect_info.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/project/tracks/track_setup.hpp"

namespace ortle::document {

// One automation point of a set-up, described.
struct AutomationView {
    std::uint32_t s = 0;      // the point's space
    std::string effect;       // the effect id as stored ("mix" for the track's mixer)
    std::string effect_name;  // "Mixer", the catalogue's name of the effect, or "(removed effect)"
    std::string param;        // the parameter id as stored
    std::string param_label;  // the catalogue's label of the parameter, else its id
    std::string unit;         // the parameter's unit; "" when it has none
    float value = 0;
    bool ramp = false;
    std::string detail;  // "{effect name} · {parameter label} → {value text}", then " (ramp)"

    friend bool operator==(const AutomationView&, const AutomationView&) = default;
};

// One view per automation point of the set-up, in its order. An effect is found in the set-up's
// chain by id and its kind in the catalogue; a point naming an effect or parameter that either
// does not know is still described, with its ids in place of names. Never fails.
std::vector<AutomationView> automation_views(const project::TrackSetup& setup, std::span<const EffectInfo> catalogue);

inline auto describe_json(json::Tag<AutomationView>) {
    using A = AutomationView;
    return json::record<A>("AutomationView", json::field("s", &A::s), json::field("effect", &A::effect),
                           json::field("effectName", &A::effect_name), json::field("param", &A::param),
                           json::field("paramLabel", &A::param_label), json::field("unit", &A::unit),
                           json::field("value", &A::value), json::field("ramp", &A::ramp),
                           json::field("detail", &A::detail));
}

}  // namespace ortle::document

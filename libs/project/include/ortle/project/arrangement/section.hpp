#pragma once
// The song's sections (verse, chorus …) as the arrangement holds them, and the effect rig a
// track switches to while a section plays. Each distinct section start is a scene row of the
// clip-launcher session.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ortle/json/record/record.hpp"
#include "ortle/project/effects/effect_spec.hpp"

namespace ortle::project {

// The effect chain one track plays through while a section plays.
struct SectionRig {
    std::string track;  // id of the track
    std::string name;   // the rig's name
    std::vector<EffectSpec> effects;
    friend bool operator==(const SectionRig&, const SectionRig&) = default;
};

// A named part of the song, from its start space to the next section's start.
struct Section {
    std::string name;
    std::uint32_t space = 0;
    std::optional<std::string> color;
    std::vector<SectionRig> rigs;
    friend bool operator==(const Section&, const Section&) = default;
};

inline auto describe_json(json::Tag<SectionRig>) {
    return json::record<SectionRig>("SectionRig", json::field("track", &SectionRig::track),
                                    json::field("name", &SectionRig::name),
                                    json::field("effects", &SectionRig::effects))
        .all_defaulted();
}

inline auto describe_json(json::Tag<Section>) {
    return json::record<Section>("Section", json::field("name", &Section::name), json::field("space", &Section::space),
                                 json::field("color", &Section::color),
                                 json::field("rigs", &Section::rigs).omit_when_empty())
        .all_defaulted();
}

}  // namespace ortle::project

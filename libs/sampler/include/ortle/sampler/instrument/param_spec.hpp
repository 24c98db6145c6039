#pragma once
// One parameter of a sampled or built-in instrument as the front end edits it, and how a
// setting is read: the map's number when present and finite, else the default, then limited to
// the parameter's range. Ids missing from a table are ignored.

#include <span>
#include <string_view>

#include "ortle/project/sources/sound_source.hpp"

namespace ortle::sampler {

struct InstrumentParamSpec {
    std::string_view id;
    std::string_view label;
    float min = 0;
    float max = 0;
    float default_value = 0;
    std::string_view unit;
};

// The setting of `spec` in `settings`, by the rule above.
float param_value(const InstrumentParamSpec& spec, const project::SettingsMap& settings);

}  // namespace ortle::sampler

/*
 * Linear lookups in an effect catalogue: the first match wins, the pointer refers to the existing
 * entry rather than a copy, and no match gives null.
 */
#include "ortle/document/effect_info.hpp"

namespace ortle::document {

const EffectInfo* find_effect_info(std::span<const EffectInfo> catalogue, std::string_view kind) {
    for (const EffectInfo& entry : catalogue)
        if (entry.kind == kind) return &entry;
    return nullptr;
}

const ParamSpec* find_param_spec(const EffectInfo& entry, std::string_view id) {
    for (const ParamSpec& param : entry.params)
        if (param.id == id) return &param;
    return nullptr;
}

}  // namespace ortle::document

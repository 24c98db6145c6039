/*
 * Compares effects and chains field by field, leaving at the first difference; order counts, so
 * the same effects in another order are unequal.
 */
#include "ortle/project/effects/effect_spec.hpp"

namespace ortle::project {

bool effect_spec_eq(const EffectSpec& a, const EffectSpec& b) {
    if (a.id != b.id || a.kind != b.kind) return false;
    if (a.params.size() != b.params.size()) return false;
    // Sizes were found equal above, so j can't pass its end before i stops the loop.
    for (auto i = a.params.begin(), j = b.params.begin(); i != a.params.end(); ++i, ++j) {
        // Compared as floats: 0 equals −0, and NaN equals nothing, itself included.
        if (i->first != j->first || !(i->second == j->second)) return false;
    }
    return a.bypass == b.bypass && a.plugin == b.plugin && a.sidechain == b.sidechain && a.file == b.file;
}

bool effect_chain_eq(const EffectChain& a, const EffectChain& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!effect_spec_eq(a[i], b[i])) return false;
    return true;
}

}  // namespace ortle::project

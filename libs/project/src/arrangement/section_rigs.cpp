/*
 * Copies rigs from the current sections onto fresh ones that have none, first by equal space, then
 * by equal name, using each source at most once.
 */
#include "ortle/project/arrangement/section_rigs.hpp"

#include <algorithm>

namespace ortle::project {

void carry_section_rigs(std::span<const Section> current, std::vector<Section>& fresh) {
    std::vector<bool> taken(current.size(), false);
    auto give = [&](Section& to, auto matches) {
        for (std::size_t i = 0; i < current.size(); ++i) {
            if (taken[i] || current[i].rigs.empty() || !matches(current[i])) continue;
            to.rigs = current[i].rigs;
            taken[i] = true;
            return;
        }
    };
    for (Section& s : fresh)
        if (s.rigs.empty()) give(s, [&](const Section& c) { return c.space == s.space; });
    // A source whose space still exists in the fresh list is spent, so the name pass can't copy
    // its rigs to a namesake elsewhere.
    for (std::size_t i = 0; i < current.size(); ++i)
        if (std::any_of(fresh.begin(), fresh.end(), [&](const Section& s) { return s.space == current[i].space; }))
            taken[i] = true;
    for (Section& s : fresh)
        if (s.rigs.empty()) give(s, [&](const Section& c) { return c.name == s.name; });
}

}  // namespace ortle::project

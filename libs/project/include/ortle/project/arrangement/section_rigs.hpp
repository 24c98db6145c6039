#pragma once
// Rigs following the song's sections when the whole section list is replaced.

#include <span>
#include <vector>

#include "ortle/project/arrangement/section.hpp"

namespace ortle::project {

// Fills in the rigs of the new sections (sorted by start) from the current ones and changes
// nothing else: a new section without rigs takes a copy of the rigs of the first current section
// with the same start; every current section whose start some new section has is then out of
// play; a new section still without rigs takes those of the first current section in play with
// byte for byte the same name. Each current section gives its rigs at most once; a new section
// that has rigs keeps them.
void carry_section_rigs(std::span<const Section> current, std::vector<Section>& fresh);

}  // namespace ortle::project

#pragma once
// Edits as text for comparisons: each edit's debug text on a line of its own.

#include "ortle/core/edit/edit.hpp"

#include <string>
#include <vector>

namespace ortle::core::testing {

inline std::string texts(const std::vector<Edit>& edits) {
    std::string out;
    for (const Edit& e : edits) out += debug_text(e) + "\n";
    return out;
}

}  // namespace ortle::core::testing

#pragma once
// The nesting limit of the text reader applied to a whole JSON text, the values of keys that a
// record's reader skips included (the reader itself skips those at any depth). For formats whose
// every value, known or not, must stay within the limit.

#include <string_view>

#include "ortle/base/result.hpp"

namespace ortle::json {

// Passes when no array or object of the text opens at the reader's 128th level (counting the
// top-level value as the first); otherwise "recursion limit exceeded at line L column C",
// pointing at the opening bracket, as the reader says it. Brackets inside strings do not count;
// nothing else of the text is checked. Reads the text once, in constant memory.
base::Result<void> check_nesting(std::string_view text);

}  // namespace ortle::json

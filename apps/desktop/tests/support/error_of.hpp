#pragma once

#include <string>

namespace ortle::desktop::testing {

// The sentence of a failed result; empty for a success (so a wrong success fails the test
// rather than ending the program).
template <class R>
std::string error_of(const R& result) {
    return result.has_value() ? std::string() : result.error();
}

}  // namespace ortle::desktop::testing

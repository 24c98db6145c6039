#pragma once
// Shared changes in words, one line each, as the history of a shared song lists them.

#include "ortle/json/value/value.hpp"

#include <string>

namespace ortle::collab {

// The words for one history entry: "A large change" for null or anything that cannot be read
// as a change, "A change" for one without operations, else the first operation's text alone
// or followed by " and {n} more" (repeats of the text just before are counted once).
std::string describe_change(const json::Value& change);

}  // namespace ortle::collab

#pragma once
// Shared edits in words, as the history of a shared song and the list of dropped edits show
// them: the operation's name and, where the edit has them, its track, space and string,
// counted from 1 ("Set note, track 1, space 16, string 3").

#include "ortle/core/shared/op.hpp"

#include <string>

namespace ortle::core::editjson {

// The text of one operation of a shared change; it cannot fail. Every project operation is
// "A track settings change"; a tab operation is described by its edit.
std::string describe_op(const shared::Op& op);

}  // namespace ortle::core::editjson

#pragma once
// Checks shared by the tests of the edit appliers.

#include "ortle/core/edit/edit.hpp"
#include "ortle/core/song/song.hpp"

#include <string>

namespace ortle::core::testing {

// An edit that must refuse with `sentence` and leave the song as it was.
void expect_refused_unchanged(Song song, const Edit& edit, const std::string& sentence);

// The song after the edit, which must apply (a failure is reported and the song returned as is).
Song applied(Song song, const Edit& edit);

}  // namespace ortle::core::testing

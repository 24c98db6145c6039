#pragma once
// Cutting lyrics text into the syllables that go one per note.

#include <string>
#include <string_view>
#include <vector>

namespace ortle::core {

// The syllables of a lyrics text: words split at runs of white space, each word cut after every
// "-" (the hyphen stays on the syllable it ends, so "Hel-lo" gives "Hel-" and "lo"). Empty or
// blank text gives no syllables.
std::vector<std::string> split_lyrics(std::string_view text);

}  // namespace ortle::core

#pragma once
// Lines of midicsv's CSV form of a MIDI file, as tests that run midicsv or csvmidi read them.

#include <string>
#include <string_view>
#include <vector>

namespace ortle::core::testing {

// The comma-separated fields of one line before any quoted text, white space trimmed and empty
// fields left out; none for a blank line or a comment ("#…").
std::vector<std::string> midicsv_fields(std::string_view line);

}  // namespace ortle::core::testing

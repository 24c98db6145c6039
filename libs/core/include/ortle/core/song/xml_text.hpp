#pragma once
// Small text helpers of the MusicXML writer.

#include <string>
#include <string_view>

namespace ortle::core {

// The text with & < > " ' written as XML character entities (ampersands first, so nothing
// is escaped twice).
std::string xml_escape(std::string_view text);

// Appends one MusicXML rest element per piece of a duration in ticks (960 a quarter note):
// whole, half, ... 128th, dotted where they fit; a duration below half a tick appends nothing.
void write_rest_notes(std::string& out, double duration_ticks);

}  // namespace ortle::core

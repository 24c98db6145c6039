#pragma once
// Small text helpers of the MusicXML writer.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ortle::core {

// The text with & < > " ' written as XML character entities (ampersands first, so nothing
// is escaped twice).
std::string xml_escape(std::string_view text);

// One written note value of a split duration: the ticks it covers (the last piece also
// covers the remainder below 30 ticks), its type name and whether it is dotted.
struct NotePiece {
    std::uint64_t ticks = 0;
    std::string_view type;
    bool dotted = false;

    bool operator==(const NotePiece&) const = default;
};

// A duration in ticks (960 a quarter note, rounded to whole ticks, NaN and negatives as 0,
// at most 2^32 - 1) as written note values: whole, half, ... 128th, dotted where they fit, the
// remainder added to the last; nothing for a duration that rounds to 0.
std::vector<NotePiece> split_note_duration(double duration_ticks);

// Appends one MusicXML rest element per piece of a duration in ticks (960 a quarter note):
// whole, half, ... 128th, dotted where they fit; a duration below half a tick appends nothing.
void write_rest_notes(std::string& out, double duration_ticks);

}  // namespace ortle::core

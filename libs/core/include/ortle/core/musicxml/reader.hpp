#pragma once
// The MusicXML score reader: a partwise score (plain text, or the score inside a compressed
// `.mxl` archive) read into the imported score model, with the warnings of what it left out.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/core/import/score.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/core/xml/tokenizer.hpp"

namespace ortle::core {

// The most parts a score brings in; later parts are cut with a warning.
inline constexpr std::size_t kMusicXmlMaxTracks = 16;

// The furthest tick a bar may end at: the length of the longest track a song holds. Bars and
// positions past it are held at it, so no score asks the conversion for more than a song holds.
inline constexpr double kMusicXmlMaxTick = static_cast<double>(kMaxTrackSpaces) * kScoreTicksPerSpace;

// A read score and the warnings gathered while reading it, in order.
struct MusicXmlScore {
    ImportedScore score;
    std::vector<std::string> warnings;
};

// Reads a partwise MusicXML document (already decoded text). Refuses text that is not
// well-formed (the tokenizer's sentence), a timewise score, any other root element, a score
// without parts and one whose parts hold no note.
base::Result<MusicXmlScore> read_musicxml_score(std::string_view text);

// The largest MusicXML file or `.mxl` score entry taken: the UTF-16 form of the longest text
// the XML reader takes.
inline constexpr std::size_t kMusicXmlMaxFileBytes = 2 * kXmlMaxTextBytes + 2;

// The score text of a MusicXML file's bytes, chosen by content. Bytes beginning "PK" are a `.mxl`
// archive: the entry that `META-INF/container.xml` names (root, its first "rootfiles", its first
// "rootfile", attribute "full-path"), else the first entry in directory order outside
// "META-INF" whose name ends in ".musicxml" or ".xml"; a UTF-8 byte-order mark in it stays.
// Anything else is the score itself, a leading UTF-8 byte-order mark dropped. Text behind a
// UTF-16 byte-order mark (either order) is decoded to UTF-8 without the mark. Refuses with
// "Could not open the .mxl file: {}", "This .mxl file has no score in it.", "Could not read {}
// in the .mxl file." (the entry missing, unreadable or ill-formed text) and "This MusicXML file
// isn't UTF-8 text.".
base::Result<std::string> musicxml_file_text(std::span<const std::uint8_t> bytes);

// musicxml_file_text, then read_musicxml_score.
base::Result<MusicXmlScore> read_musicxml_file(std::span<const std::uint8_t> bytes);

}  // namespace ortle::core

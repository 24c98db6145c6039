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

// The score text of a MusicXML file's bytes: for a zip archive (a `.mxl` file) the entry that
// `META-INF/container.xml` names, or else the first ".musicxml" or ".xml" entry outside
// "META-INF"; for anything else the bytes themselves. A UTF-8 byte-order mark is stripped and
// the text decoded as UTF-8 (ill-formed bytes become U+FFFD). Refuses damaged archives, archives
// without a score and score entries larger than the XML reader takes.
base::Result<std::string> musicxml_file_text(std::span<const std::uint8_t> bytes);

// musicxml_file_text, then read_musicxml_score.
base::Result<MusicXmlScore> read_musicxml_file(std::span<const std::uint8_t> bytes);

}  // namespace ortle::core

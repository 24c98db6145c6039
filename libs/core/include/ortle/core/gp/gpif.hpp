#pragma once
// The GPIF score of Guitar Pro 6 and 7 (the XML document "score.gpif" inside a .gpx container
// or as the entry "Content/score.gpif" of a .gp zip archive), read into the Guitar Pro side
// record and assembled into a score.
//
// The reader is lenient: apart from text that is not XML and a root element not named GPIF,
// nothing in the document is an error; a missing or unreadable value takes its default and an
// id that points nowhere is passed over.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/core/gp/assembly.hpp"
#include "ortle/core/xml/element.hpp"

namespace ortle::core {

// The largest score text a .gp archive may hold, in bytes: what the XML reader takes (64 MiB).
inline constexpr std::size_t kGpifMaxScoreBytes = std::size_t{64} << 20;

// What the bars of one document may cost in all, counting each time a shared bar, voice or beat
// is read again: voice, beat and note ids followed, and bytes of lyrics and chord ids and names.
// They bound the time and memory one read takes.
inline constexpr std::uint64_t kGpifMaxBarIds = std::uint64_t{1} << 21;
inline constexpr std::uint64_t kGpifMaxBarText = std::uint64_t{1} << 26;

// The most the reader may keep of what it has worked out from the bars' voices, beats and notes
// (their id lists and facts, kept so that an element named from many places is read once), in
// bytes: 48 MiB. A score of 2,500 notes keeps under 1 MB, one of 60,000 notes some 15 MB; the
// tree the facts come from may take 192 MiB, and the two together stay within what an import
// may hold.
inline constexpr std::uint64_t kGpifMaxFactBytes = std::uint64_t{48} << 20;

// Reads a GPIF document (UTF-8 text) into an assembled score. Refuses text that is not
// well-formed XML (the XML reader's sentence), a root element not named exactly "GPIF", a
// document whose bars cost more than the limits above, one whose bars hold more notes than a
// song may (kMaxSongNotes), place more chord symbols than kGuitarProMaxChords or reach past the
// longest song (kMaxSongSpaces spaces), each with the song limits' sentence, and one in which no
// track has a note.
base::Result<GuitarProScore> read_gpif(std::string_view text);

// Reads a whole .gpx file: unpacks its "score.gpif" and reads it. Refuses what the container
// unpacking refuses, with its sentence unchanged, and what read_gpif refuses.
base::Result<GuitarProScore> read_gpx(std::span<const std::uint8_t> bytes);

// Reads a whole .gp file: the zip archive's entry "Content/score.gpif", read in memory up to
// kGpifMaxScoreBytes as UTF-8 text. Refuses with "Could not open the .gp file: {}" (the archive's
// sentence), "This .gp file has no score in it." (no such entry, or one that cannot be opened),
// "Could not read the score: {}" (damaged, too large or not UTF-8), and what read_gpif refuses.
base::Result<GuitarProScore> read_gp_archive(std::span<const std::uint8_t> bytes);

// The element's property `name`: in its first child "Properties", the first child "Property"
// whose first "name" attribute is exactly `name`; null when there is none.
const XmlElement* gpif_property(const XmlElement& element, std::string_view name);

// The text of the first child `child` of the element's property `property`, read as a signed
// 64-bit integer; none when the property or the child is missing or the text unreadable.
std::optional<std::int64_t> gpif_property_int(const XmlElement& element, std::string_view property,
                                              std::string_view child);

// The element's text split at white space, each piece read as a signed 64-bit integer;
// unreadable pieces are dropped. A null element gives an empty list. At most `most` ids are
// read; the rest of the text is not.
std::vector<std::int64_t> gpif_id_list(const XmlElement* element,
                                       std::size_t most = std::numeric_limits<std::size_t>::max());

}  // namespace ortle::core

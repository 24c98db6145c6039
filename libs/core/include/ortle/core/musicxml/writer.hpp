#pragma once
// The MusicXML writer: a song as a MusicXML 4.0 partwise score, one part per track and one
// measure per bar, with TAB or percussion staves, tab positions, ties and tuplet ratios,
// technique letters, chord symbols, lyrics, section marks, tempo marks and repeat bar lines.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/core/song/song.hpp"

namespace ortle::core {

// A text at a space of one track: a lyric word or a chord symbol of the arrangement.
struct LyricWord {
    std::uint32_t space = 0;
    std::string text;

    bool operator==(const LyricWord&) const = default;
};

// A named section of the project starting at a space.
struct ExportSection {
    std::string name;
    std::uint32_t space = 0;

    bool operator==(const ExportSection&) const = default;
};

// The written score and what it could not show.
struct MusicXmlExport {
    std::string text;
    std::vector<std::string> warnings;
};

// Writes the song as MusicXML. The per-track lists (names, capos, lyrics, chords) may be
// shorter than the song's tracks; a missing or empty name gives the track's label. The
// song's technique letters are kept in "ortle:" other-technical texts the reader takes back.
// Never fails: what the score cannot carry is left out and, where it matters, warned about.
MusicXmlExport write_musicxml(const Song& song, std::span<const std::string> track_names,
                              std::span<const std::uint8_t> capos, std::span<const ExportSection> sections,
                              std::span<const std::vector<LyricWord>> lyrics,
                              std::span<const std::vector<LyricWord>> chords);

}  // namespace ortle::core

namespace ortle::core {

// Takes the score's text piece by piece as it is written; false stops the writing.
using MusicXmlSink = std::function<bool(std::string_view)>;

// How much text the streaming writer gathers before it hands it on, in bytes.
inline constexpr std::size_t kMusicXmlPiece = 64 * 1024;

// The score of write_musicxml handed to `sink` in pieces of about kMusicXmlPiece bytes as it is
// written, so that what the writer holds does not grow with the score: the song's columns of
// one track at a time and one piece of text (a long rest is written one value at a time). The
// warnings; none after a sink that stopped it.
std::vector<std::string> write_musicxml_to(const MusicXmlSink& sink, const Song& song,
                                           std::span<const std::string> track_names,
                                           std::span<const std::uint8_t> capos, std::span<const ExportSection> sections,
                                           std::span<const std::vector<LyricWord>> lyrics,
                                           std::span<const std::vector<LyricWord>> chords);

}  // namespace ortle::core

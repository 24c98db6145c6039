#pragma once
// The `.kve` song file of the Kelvane tab editor: a 64-byte header and two zlib-compressed
// sections (metadata, body). Formats 101 to 114 are read; songs are written in the layout of
// the format number they hold (114 for every song the editor holds).

#include "ortle/base/result.hpp"
#include "ortle/core/kve/kve_error.hpp"
#include "ortle/core/song/song.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace ortle::core {

// Checks of a file's header that the reader reports but does not refuse on (all true below
// format 104, which has no such fields).
struct KveFileFacts {
    bool header_crc_ok = true;      // CRC-32 of bytes 0 to 59 equals bytes 60-63
    bool data_crc_ok = true;        // CRC-32 of bytes 64 to the end equals bytes 52-55
    bool length_ok = true;          // the file's length equals bytes 56-59
    std::uint8_t format_read = 0;   // byte 3 as read

    bool operator==(const KveFileFacts&) const = default;
};

struct KveSong {
    Song song;
    KveFileFacts facts;
};

// Reads a whole song file held in memory. Refuses a missing signature, a format outside 101
// to 114, cut-short or inconsistent content and undecodable sections, with the error whose
// text kve_read_error_message gives. A song past the limits of song/limits.hpp is refused with
// their sentence (OverLimit), each checked before the memory it would take: the metadata is read
// before the body is inflated, so that the tracks' spaces are checked against the grid first, and
// each section is inflated only up to what its content can hold (the metadata's per-track arrays
// and texts; the body's bars, coded arrays and effect lists), refused past that as it inflates.
base::Expected<KveSong, KveReadError> read_kve_song(std::span<const std::uint8_t> bytes);

// Encodes the song as a song file. Refuses, with a sentence, a song that the file's fixed-width
// fields cannot hold (more than 255 tracks, 65,535 bars or 65,535 bytes of an info text, a
// track longer than the file holds) or whose parts disagree, so that no unreadable file is
// ever written.
base::Result<std::vector<std::uint8_t>> write_kve_song(const Song& song);

// Resets the header fields a save resets: tempo byte (tempo capped at 250), space count and
// spare word 0, bar count from the bar list, header bytes and word, version "2.0".
void reset_song_header_for_save(Song& song);

}  // namespace ortle::core

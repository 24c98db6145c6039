#pragma once
// The song file's metadata section: every track's properties stored column by column (one
// array per property, track 0 first), then the song's info texts. Which arrays a file holds
// depends on its format number; absent arrays take fixed defaults.

#include "ortle/base/byte_cursor.hpp"
#include "ortle/base/result.hpp"
#include "ortle/core/kve/kve_error.hpp"
#include "ortle/core/song/song.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ortle::core {

// The per-track arrays and texts of a metadata section as read, defaults filled in.
struct KveMetadata {
    std::vector<std::uint32_t> space_counts;
    std::vector<std::uint8_t> strings, programs, muted_programs, volumes, modulations;
    std::vector<std::int16_t> pitch_bends;
    std::vector<std::uint8_t> transposes, banks, reverbs, choruses, pans, highest_frets, display_flags,
        midi_channels, top_texts, bottom_texts;
    std::vector<std::array<std::int8_t, 8>> tunings;
    std::vector<std::uint8_t> drums;
    std::string title, artist, album, transcribed_by, comment;
};

// The uncompressed metadata section of the song for its format number (110 to 114 layout).
std::vector<std::uint8_t> write_kve_metadata(const Song& song);

// count × width bytes; refuses with Truncated(name) when the section ends first.
base::Expected<std::span<const std::uint8_t>, KveReadError> read_kve_array(base::ByteCursor& cursor,
                                                                           std::size_t count,
                                                                           std::size_t width,
                                                                           std::string_view name);

// A text with an 8-bit (text8) or 16-bit (text16) length, Latin-1 decoded; refuses with
// Truncated(name) when the section ends first.
base::Expected<std::string, KveReadError> read_kve_text8(base::ByteCursor& cursor, std::string_view name);
base::Expected<std::string, KveReadError> read_kve_text16(base::ByteCursor& cursor, std::string_view name);

// Reads the metadata of `track_count` tracks for the format number as read; tracks of formats
// below 112 get `header_space_count`. Refuses a cut-short array or text.
base::Expected<KveMetadata, KveReadError> read_kve_metadata(base::ByteCursor& cursor, std::uint8_t format,
                                                            std::size_t track_count,
                                                            std::uint16_t header_space_count);

// One track per metadata entry with its properties and space count; notes, effect changes,
// time regions and velocities empty.
std::vector<SongTrack> assemble_kve_tracks(const KveMetadata& metadata, std::uint8_t format);

}  // namespace ortle::core

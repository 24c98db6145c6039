#pragma once
// The header fields of a song that creating, upgrading and saving set, compared as one value so
// that a failure shows every field.

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

#include "ortle/core/song/song.hpp"

namespace ortle::core::testing {

struct SongHeader {
    std::string version_text;
    std::uint8_t format = 0;
    std::uint8_t file_flags = 0;
    std::uint8_t tempo_byte = 0;
    std::uint16_t flag_space_count = 0;
    std::uint16_t spare_word = 0;
    std::uint16_t header_word = 0;
    std::array<std::uint8_t, 32> header_bytes{};

    bool operator==(const SongHeader&) const = default;
};

void PrintTo(const SongHeader& header, std::ostream* os);

// The song's header fields.
SongHeader header_of(const Song& song);

// A header in its reset form: version "2.0", format 114, the file flags and tempo byte given,
// no flag spaces, zero spare and header words, and the header bytes reset for the flags.
SongHeader reset_header(std::uint8_t file_flags, std::uint8_t tempo_byte);

}  // namespace ortle::core::testing

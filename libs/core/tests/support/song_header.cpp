/*
 * Gathers a song's header fields into one comparable value, read from a song or built in the reset
 * form, and prints it for failed comparisons.
 */
#include "song_header.hpp"

namespace ortle::core::testing {

// GoogleTest finds this by argument-dependent lookup, so it must stay in SongHeader's namespace.
// Unary plus prints byte fields as numbers, not characters.
void PrintTo(const SongHeader& header, std::ostream* os) {
    *os << "{version \"" << header.version_text << "\", format " << +header.format << ", file flags "
        << +header.file_flags << ", tempo byte " << +header.tempo_byte << ", flag spaces " << header.flag_space_count
        << ", spare word " << header.spare_word << ", header word " << header.header_word << ", header bytes";
    for (std::uint8_t b : header.header_bytes) *os << " " << +b;
    *os << "}";
}

SongHeader header_of(const Song& song) {
    // Values match members by position, so both orders must change together.
    return {song.version_text,     song.format,     song.file_flags,  song.tempo_byte,
            song.flag_space_count, song.spare_word, song.header_word, song.header_bytes};
}

SongHeader reset_header(std::uint8_t file_flags, std::uint8_t tempo_byte) {
    return {"2.0", 114, file_flags, tempo_byte, 0, 0, 0, reset_header_bytes(file_flags)};
}

}  // namespace ortle::core::testing

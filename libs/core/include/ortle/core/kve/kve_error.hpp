#pragma once
// The song-file reader's error and its user-facing text.

#include "ortle/core/kve/deflate.hpp"

#include <cstdint>
#include <string>

namespace ortle::core {

// The lowest and highest song-file format numbers the reader opens.
inline constexpr std::uint8_t kKveOldestFormat = 101;
inline constexpr std::uint8_t kKveNewestFormat = 114;

// Why a song file could not be read.
struct KveReadError {
    enum class Kind : std::uint8_t { MissingSignature, UnsupportedFormat, Truncated, Decompress, Inconsistent, OverLimit };

    Kind kind = Kind::MissingSignature;
    std::uint8_t format = 0;                             // UnsupportedFormat: the format number
    std::string text;                                    // Truncated: the part's name; Decompress: the
                                                         // section; Inconsistent: the sentence fragment;
                                                         // OverLimit: the whole sentence
    InflateError inflate = InflateError::UnexpectedEnd;  // Decompress: why

    static KveReadError missing_signature() { return {}; }
    static KveReadError unsupported_format(std::uint8_t n) { return {Kind::UnsupportedFormat, n, {}, {}}; }
    static KveReadError truncated(std::string name) { return {Kind::Truncated, 0, std::move(name), {}}; }
    static KveReadError decompress(std::string section, InflateError e) {
        return {Kind::Decompress, 0, std::move(section), e};
    }
    static KveReadError inconsistent(std::string text) { return {Kind::Inconsistent, 0, std::move(text), {}}; }
    // The song holds more than Tunvale opens (a sentence of over_song_limit).
    static KveReadError over_limit(std::string sentence) { return {Kind::OverLimit, 0, std::move(sentence), {}}; }

    bool operator==(const KveReadError&) const = default;
};

// The user-facing text of a reader error, for example "file is truncated while reading notes".
std::string kve_read_error_message(const KveReadError& error);

}  // namespace ortle::core

#pragma once
// The DEFLATE codec of the song file's sections: a compressor whose output is fixed byte for
// byte (one final block of fixed Huffman codes, greedy matches) and an inflater that reads any
// valid zlib stream (stored, fixed and dynamic blocks) into memory of bounded size.

#include "ortle/base/result.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ortle::core {

// Why a stream could not be decompressed.
enum class InflateError : std::uint8_t {
    BadZlibHeader,
    UnexpectedEnd,
    InvalidBlockType,
    StoredLengthMismatch,
    InvalidHuffmanCode,
    DistanceTooFar,
    AdlerMismatch,
    OutputTooLarge,
};

// The user-facing text of an inflate error.
std::string_view inflate_error_text(InflateError error);

// The most bytes one stream may expand to (256 MiB) when its caller gives no smaller bound; more
// is refused with OutputTooLarge. The song-file reader bounds each section by what it can hold.
inline constexpr std::size_t kInflateOutputLimit = std::size_t{256} * 1024 * 1024;

// The raw DEFLATE data of the bytes: one final fixed-Huffman block of greedy matches.
std::vector<std::uint8_t> deflate_fixed(std::span<const std::uint8_t> bytes);

// A zlib stream of the bytes: header 78 DA, deflate_fixed, big-endian Adler-32. Never fails.
std::vector<std::uint8_t> zlib_compress(std::span<const std::uint8_t> bytes);

// The output of inflate_raw and how many input bytes the DEFLATE data touched.
struct Inflated {
    std::vector<std::uint8_t> bytes;
    std::size_t used = 0;
};

// Decodes raw DEFLATE data up to the end of its final block; refuses malformed data and
// output past `limit` bytes.
base::Expected<Inflated, InflateError> inflate_raw(std::span<const std::uint8_t> data,
                                                   std::size_t limit = kInflateOutputLimit);

// Decodes a zlib stream and checks its Adler-32; bytes after the trailer are ignored.
// Refuses a bad header, malformed data, a wrong checksum and output past `limit` bytes.
base::Expected<std::vector<std::uint8_t>, InflateError> zlib_decompress(
    std::span<const std::uint8_t> stream, std::size_t limit = kInflateOutputLimit);

}  // namespace ortle::core

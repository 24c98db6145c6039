#pragma once
// The two checksums of the song file: CRC-32 over header and data, Adler-32 in zlib trailers.

#include <cstdint>
#include <span>

namespace ortle::core {

// The standard CRC-32 (reflected, as zlib and PNG use it) of the bytes; 0 for no bytes.
std::uint32_t crc32(std::span<const std::uint8_t> bytes);

// Continues a CRC-32 over further bytes: crc32_update(crc32(a), b) == crc32(a + b).
std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes);

// The Adler-32 of the bytes; 1 for no bytes.
std::uint32_t adler32(std::span<const std::uint8_t> bytes);

// Continues an Adler-32 over further bytes.
std::uint32_t adler32_update(std::uint32_t adler, std::span<const std::uint8_t> bytes);

}  // namespace ortle::core

#pragma once
// Run-length coding of the byte arrays on the song file's space grid, stored in chunks of at
// most 4096 words.

#include "ortle/base/byte_cursor.hpp"
#include "ortle/base/result.hpp"
#include "ortle/core/kve/kve_error.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ortle::core {

// The longest array a song file holds (16 MiB); longer ones are refused when read.
inline constexpr std::size_t kRleMaxBytes = 16777216;

// Appends the coded form of `bytes` in chunks to `output`; an empty array adds nothing.
void rle_write_bytes(std::vector<std::uint8_t>& output, std::span<const std::uint8_t> bytes);

// Reads chunks until exactly `count` bytes are produced and advances the cursor past them.
// Refuses a cut-short array, more than 16 MiB, an empty chunk before the end and an
// expansion that overshoots `count`; `name` names the array in the error.
base::Expected<std::vector<std::uint8_t>, KveReadError> rle_read_bytes(base::ByteCursor& cursor,
                                                                       std::size_t count,
                                                                       std::string_view name);

}  // namespace ortle::core

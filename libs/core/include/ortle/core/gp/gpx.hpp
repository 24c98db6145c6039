#pragma once
// Guitar Pro 6 containers (.gpx): the "BCFZ" compressed form and the "BCFS" sector file system,
// read only as far as the score text of "score.gpif".

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"

namespace ortle::core {

// The most a container may unpack to, and the most one file inside it may hold (64 MiB).
inline constexpr std::uint32_t kGpxMaxUnpackedSize = 67108864;

// The text of "score.gpif" in a .gpx file (byte-order mark removed); refuses other files,
// damaged containers, a container without a score and a score that is not UTF-8.
base::Result<std::string> unpack_gpx(std::span<const std::uint8_t> bytes);

// Unpacks a whole "BCFZ" file (magic, declared size, bit stream) into its content, which may be
// shorter than declared when the stream ends early; refuses a file under 8 bytes, a declared
// size above 64 MiB and a back-reference before the start of the output.
base::Result<std::vector<std::uint8_t>> bcfz_decompress(std::span<const std::uint8_t> bytes);

// The content of the first file entry, in sector order, of a "BCFS" image (magic included) whose
// name is exactly `name` (ISO 8859-1 bytes); nullopt when there is none. Refuses an image without
// the magic, a file of more than 64 MiB and a file whose sector list names one sector twice.
base::Result<std::optional<std::vector<std::uint8_t>>> bcfs_read_file(std::span<const std::uint8_t> image,
                                                                     std::string_view name);

}  // namespace ortle::core

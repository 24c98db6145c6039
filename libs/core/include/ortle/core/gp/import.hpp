#pragma once
// The choice of Guitar Pro reader by a file's first bytes, whatever the file's name.

#include <cstdint>
#include <span>

#include "ortle/base/result.hpp"
#include "ortle/core/gp/assembly.hpp"

namespace ortle::core {

// Reads a whole Guitar Pro file into an assembled score: "PK" (a .gp zip archive) goes to the
// .gp reader, "BCFZ" or "BCFS" (a .gpx container) to the .gpx reader, every other file to the
// Guitar Pro 5 reader, which refuses older versions and other files.
base::Result<GuitarProScore> read_guitar_pro_score(std::span<const std::uint8_t> bytes);

}  // namespace ortle::core

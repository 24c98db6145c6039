#pragma once
// The choice of Guitar Pro reader by a file's first bytes, whatever the file's name.

#include <cstdint>
#include <span>

#include "ortle/base/result.hpp"
#include "ortle/core/gp/assembly.hpp"

namespace ortle::core {

// Reads a whole Guitar Pro file into an assembled score: "PK" (a .gp zip archive) and "BCFZ" or
// "BCFS" (a .gpx container) are refused for now with a sentence that says so; every other file
// goes to the Guitar Pro 5 reader, which refuses older versions and other files.
base::Result<GuitarProScore> read_guitar_pro_score(std::span<const std::uint8_t> bytes);

}  // namespace ortle::core

// The TabArea archive is a file beside the program that anyone may replace. Reading a tab out of
// it (held in memory here) never crashes and never gives more than the cap
// (tabarea_archive_check.hpp).
#include <cstddef>
#include <cstdint>
#include <span>

#include "ortle/core/archive/zip_reader.hpp"
#include "tabarea_archive_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto zip = ortle::core::ZipReader::open(std::span<const std::uint8_t>(data, size));
    if (!zip) return 0;
    ortle::fuzz::check_tabarea_archive(*zip);
    return 0;
}

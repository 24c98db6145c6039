#pragma once
// Builds zip archives in memory for tests of the archive readers.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ortle::core::testing {

// One entry: its name and content; `stored` keeps it uncompressed, otherwise it is deflated.
struct ZipEntry {
    std::string name;
    std::string content;
    bool stored = false;
};

// The bytes of a zip archive holding the entries in order.
std::vector<std::uint8_t> build_zip(const std::vector<ZipEntry>& entries);

}  // namespace ortle::core::testing

#pragma once
// Whole files as bytes, for tests that compare or hand over what a file holds.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace ortle::base::testing {

// Every byte of the file; empty when it cannot be read.
std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path);

// Writes the bytes as the whole file; false when it cannot be written.
bool write_file_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace ortle::base::testing

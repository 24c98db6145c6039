#pragma once
// Whole files as bytes, for tests that compare or hand over what a file holds.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ortle::base::testing {

// Every byte of the file; empty when it cannot be read.
std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path);

// Every byte of the file as text; empty when it cannot be read.
std::string read_file_text(const std::filesystem::path& path);

// The names of everything in a folder, sorted.
std::vector<std::string> names_in_folder(const std::filesystem::path& folder);

// Writes the bytes as the whole file; false when it cannot be written.
bool write_file_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// A text's characters as bytes, viewed in place (the text must outlive the view).
inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace ortle::base::testing

/*
 * Reads and writes whole files in binary mode and lists folders for other tests; a failed read
 * gives an empty result rather than an error.
 */
#include "file_bytes.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace ortle::base::testing {

std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take every character, whitespace included.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> names_in_folder(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    // The iterator's order is unspecified, hence the sort; it does not enter subfolders, and
    // throws if the folder cannot be opened.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool write_file_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes, so a late write error still shows below.
    out.close();
    return static_cast<bool>(out);
}

}  // namespace ortle::base::testing

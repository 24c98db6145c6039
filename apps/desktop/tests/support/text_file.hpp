#pragma once
// A whole text file written for a test, with the folders it lies in made first.

#include <filesystem>
#include <fstream>
#include <string_view>

namespace ortle::desktop::testing {

inline void write_text_file(const std::filesystem::path& file, std::string_view text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace ortle::desktop::testing

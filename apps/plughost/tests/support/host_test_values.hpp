#pragma once
// What several of the host's tests share: reading and writing a whole file, and the wait a block
// may take when the host is loaded beside other work.

#include "ortle/plughost/shm/exchange_block.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ortle::plughost::testing {

// A file's whole contents.
inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes the text as the whole file.
inline void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

// How long a test waits for a block: long, so that a loaded machine is not taken for a hung host.
inline constexpr auto patient = BlockWait::up_to(std::chrono::seconds(20));

} // namespace ortle::plughost::testing

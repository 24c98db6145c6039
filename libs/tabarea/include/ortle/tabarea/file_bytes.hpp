#pragma once
// Reading a whole file, never more than a cap.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "ortle/base/result.hpp"

namespace ortle::tabarea {

struct FileBytes {
    std::vector<std::uint8_t> bytes;
    bool too_long = false;  // the file holds more than the cap; `bytes` is then empty
};

// The file's bytes, or the system's error text (base::os_error_text). At most `max_bytes` + 1
// bytes are read, whatever the file's size.
base::Result<FileBytes> read_file_bytes(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace ortle::tabarea

#pragma once
// Whole files read for the sampled instruments, with the system's error text on failure.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ortle/base/result.hpp"

namespace ortle::sampler {

// The file's bytes, or the system's error text ("No such file or directory (os error 2)").
base::Result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path);

// The file as text, with the same errors.
base::Result<std::string> read_file_text(const std::filesystem::path& path);

}  // namespace ortle::sampler

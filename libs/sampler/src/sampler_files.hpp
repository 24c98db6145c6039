#pragma once
// Whole files read for the sampled instruments, with the system's error text on failure.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ortle/base/result.hpp"

namespace ortle::sampler {

// The file's bytes, or the system's error text ("No such file or directory (os error 2)"), or
// "the file is larger than {N} MiB" (N: max_bytes in MiB) for a file of more than `max_bytes`
// bytes, refused before anything is read. Never reads more than the size the file had when it
// was opened, so a file that grows meanwhile cannot pass the cap.
base::Result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path, std::uint64_t max_bytes);

// The file as text, with the same errors.
base::Result<std::string> read_file_text(const std::filesystem::path& path, std::uint64_t max_bytes);

}  // namespace ortle::sampler

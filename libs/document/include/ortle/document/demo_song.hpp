#pragma once
// The demo song the program carries inside itself, and the copy of it in the application data
// folder that the guitar set-up flow opens.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "ortle/base/result.hpp"

namespace ortle::document {

// The song file "Stressed" by "N/A": five tracks of 6, 7, 6, 6 and 4 strings, in the current format.
std::span<const std::uint8_t> demo_song_bytes();

// Makes sure "Demo songs/Stressed.kve" exists in `data_folder` (a file already there, changed
// by the user or not, is left as it is) and gives its path.
base::Result<std::filesystem::path> ensure_demo_song(const std::filesystem::path& data_folder);

}  // namespace ortle::document

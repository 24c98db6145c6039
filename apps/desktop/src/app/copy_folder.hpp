#pragma once
// Copying a folder with everything in it (the plug-in pack installer copies a pack's plug-in
// folders with it).

#include <filesystem>

#include "ortle/base/result.hpp"

namespace ortle::desktop {

// Copies the content of `source` into `destination`, which is made (with its parents) first;
// sub-folders to any depth, every item under its own name, files replacing files of the same
// name (what `destination` holds besides stays). No link is followed: a link anywhere in the
// source ends the copy with "{link} is a link; a plug-in folder can't hold links.", and a
// destination inside the source (or the source itself) is refused with "{destination} lies
// inside {source}: a folder can't be copied into itself." before anything is made. The first
// failure ends the copy at once, at any depth, with the system's text; what was copied before it
// stays.
base::Result<void> copy_folder(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace ortle::desktop

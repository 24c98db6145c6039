#pragma once
// A small file system of its own for tests of what happens when a disk fills up: a tmpfs of a
// given size mounted on a fresh folder, unmounted and removed again at the end. Mounting needs
// the right to (root, or CAP_SYS_ADMIN); where that is missing `mounted` is false and the test
// skips.

#include <cstddef>
#include <filesystem>

#include "temp_folder.hpp"

namespace ortle::base::testing {

struct SmallDisk {
    explicit SmallDisk(std::size_t kibibytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    TempFolder folder{"small_disk"};
    std::filesystem::path path;  // the mounted folder
    bool mounted = false;
};

}  // namespace ortle::base::testing

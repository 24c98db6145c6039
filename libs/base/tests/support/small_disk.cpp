/*
 * Mounts a tmpfs inside a temporary folder and records whether that worked.
 */
#include "small_disk.hpp"

#include <sys/mount.h>

#include <string>

namespace ortle::base::testing {

SmallDisk::SmallDisk(std::size_t kibibytes) : path(folder.path / "disk") {
    std::filesystem::create_directories(path);
    const std::string options = "size=" + std::to_string(kibibytes) + "k,mode=0700";
    mounted = ::mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
    // Runs before the folder member is destroyed, so the removal finds an ordinary folder;
    // detaching works even while files are open.
    if (mounted) ::umount2(path.c_str(), MNT_DETACH);
}

}  // namespace ortle::base::testing

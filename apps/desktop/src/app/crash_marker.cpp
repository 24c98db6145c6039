#include "app/crash_marker.hpp"

#include <sys/stat.h>

#include <fstream>
#include <system_error>

namespace ortle::desktop {

bool check_running_marker(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path marker = folder / std::string(kRunningMarker);
    struct stat st {};
    const bool existed = ::lstat(marker.c_str(), &st) == 0;
    std::ofstream out(marker, std::ios::binary | std::ios::trunc);
    if (out) out << kRunningMarkerText;
    return existed;
}

void remove_running_marker(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::remove(folder / std::string(kRunningMarker), ec);
}

}  // namespace ortle::desktop

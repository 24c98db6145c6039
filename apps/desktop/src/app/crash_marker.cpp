#include "app/crash_marker.hpp"

#include <sys/stat.h>

#include <span>
#include <system_error>

#include "ortle/base/safe_file.hpp"
#include "app/crash.hpp"

namespace ortle::desktop {

bool check_running_marker(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path marker = folder / std::string(kRunningMarker);
    struct stat st {};
    const bool existed = ::lstat(marker.c_str(), &st) == 0;
    (void)base::write_file_safely(
        marker, std::span(reinterpret_cast<const std::uint8_t*>(kRunningMarkerText.data()), kRunningMarkerText.size()));
    // The reports go to this folder from now on, through the crash hook placed before the
    // fatal-failure handling that was installed.
    install_crash_reports(folder);
    return existed;
}

void remove_running_marker(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::remove(folder / std::string(kRunningMarker), ec);
}

}  // namespace ortle::desktop

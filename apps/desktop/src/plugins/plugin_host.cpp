/*
 * Finds the plug-in host by its place next to an executable, which for the running program is read
 * from Linux's /proc.
 */
#include "plugins/plugin_host.hpp"

#include <system_error>

#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"

namespace ortle::desktop {

base::Result<std::filesystem::path> plugin_host_beside(const std::filesystem::path& executable) {
    const std::filesystem::path host = executable.parent_path() / kPluginHostProgram;
    std::error_code error;
    // With the error code passed, a path that cannot be examined gives false instead of throwing,
    // and ends in the same sentence as a missing file.
    if (std::filesystem::is_regular_file(host, error)) return host;
    return base::fail(fmt::format("The plugin helper is missing ({}).", host.string()));
}

base::Result<std::filesystem::path> plugin_host_path() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return base::fail(base::os_error_text(error.value()));
    return plugin_host_beside(executable);
}

std::optional<std::filesystem::path> plugin_host_for() { return std::nullopt; }

}  // namespace ortle::desktop

#include "app/folders.hpp"

#include <unistd.h>

#include <string>
#include <system_error>

namespace ortle::desktop {

namespace {

std::filesystem::path absolute_from(const EnvironmentReader& environment, const char* name) {
    const char* value = environment ? environment(name) : nullptr;
    if (value == nullptr || *value != '/') return {};
    return std::filesystem::path(value);
}

}  // namespace

std::filesystem::path local_data_folder(const EnvironmentReader& environment) {
    if (auto state = absolute_from(environment, "XDG_STATE_HOME"); !state.empty()) return state;
    if (auto home = absolute_from(environment, "HOME"); !home.empty()) return home / ".local" / "state";
    if (auto runtime = absolute_from(environment, "XDG_RUNTIME_DIR"); !runtime.empty()) return runtime / "tunvale";
    std::error_code error;
    std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error || temp.empty()) temp = "/tmp";
    return temp / ("tunvale-" + std::to_string(::getuid()));
}

}  // namespace ortle::desktop

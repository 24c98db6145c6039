#include "ortle/base/page_painting.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

namespace ortle::base {

std::optional<bool> paint_on_the_cpu(const std::filesystem::path& devices, std::optional<std::string_view> chosen) {
    if (chosen) return std::nullopt;
    std::error_code error;
    for (std::filesystem::directory_iterator it(devices, error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().starts_with("renderD")) return false;
    return true;
}

void choose_page_painting() {
    const char* set = std::getenv(kCpuPaintingVariable);
    const auto chosen = set != nullptr ? std::optional<std::string_view>(set) : std::nullopt;
    if (paint_on_the_cpu("/dev/dri", chosen).value_or(false)) ::setenv(kCpuPaintingVariable, "1", 0);
}

bool cpu_painting_in(std::optional<std::string_view> value) { return value.has_value() && *value != "0"; }

bool pages_paint_on_the_cpu() {
    const char* set = std::getenv(kCpuPaintingVariable);
    return cpu_painting_in(set != nullptr ? std::optional<std::string_view>(set) : std::nullopt);
}

}  // namespace ortle::base

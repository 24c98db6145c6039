/*
 * Decides whether pages are painted on the CPU, and keeps that decision in an environment variable
 * that later calls read back.
 */
#include "ortle/base/page_painting.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

namespace ortle::base {

std::optional<bool> paint_on_the_cpu(const std::filesystem::path& devices, std::optional<std::string_view> chosen) {
    // A value set beforehand wins, even "0", so the devices are not looked at.
    if (chosen) return std::nullopt;
    std::error_code error;
    for (std::filesystem::directory_iterator it(devices, error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().starts_with("renderD")) return false;
    // A folder that is missing or cannot be listed also ends here, as if it held no render device.
    return true;
}

namespace {

// The variable's value in this process's environment, nullopt when it is unset.
std::optional<std::string_view> painting_variable() {
    const char* set = std::getenv(kCpuPaintingVariable);
    return set != nullptr ? std::optional<std::string_view>(set) : std::nullopt;
}

}  // namespace

void choose_page_painting() {
    // setenv must not race with getenv in other threads, so this belongs before they start. The
    // final 0 keeps an existing value.
    if (paint_on_the_cpu("/dev/dri", painting_variable()).value_or(false)) ::setenv(kCpuPaintingVariable, "1", 0);
}

bool cpu_painting_in(std::optional<std::string_view> value) { return value.has_value() && *value != "0"; }

bool pages_paint_on_the_cpu() { return cpu_painting_in(painting_variable()); }

}  // namespace ortle::base

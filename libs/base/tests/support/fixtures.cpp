/*
 * Resolves test data paths below the configured fixtures folder and turns a missing path into a
 * message for the skip.
 */
#include "fixtures.hpp"

#include <system_error>

namespace ortle::base::testing {

std::filesystem::path fixture(const std::filesystem::path& relative) {
    return relative.empty() ? std::filesystem::path(TUNVALE_FIXTURES) : std::filesystem::path(TUNVALE_FIXTURES) / relative;
}

std::optional<std::string> missing_fixture(const std::filesystem::path& path) {
    // With an error code, a lookup that fails counts as absent instead of throwing.
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return std::nullopt;
    return "no fixtures at " + path.string();
}

}  // namespace ortle::base::testing

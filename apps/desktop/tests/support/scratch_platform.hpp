#pragma once
// The platform of a test program whose home and data folders lie in a scratch folder.

#include <filesystem>

#include "app/app.hpp"

namespace ortle::desktop::testing {

// HOME, XDG_DATA_HOME and XDG_STATE_HOME as "home", "data" and "state" inside `temp`.
inline AppPlatform scratch_platform(const std::filesystem::path& temp) {
    AppPlatform platform;
    platform.environment = Environment::of({{"HOME", (temp / "home").string()},
                                            {"XDG_DATA_HOME", (temp / "data").string()},
                                            {"XDG_STATE_HOME", (temp / "state").string()}});
    return platform;
}

}  // namespace ortle::desktop::testing

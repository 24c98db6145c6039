#pragma once
// A scratch home for a fuzz run whose reader looks in the user's folders: a fresh temporary
// folder that HOME and XDG_DATA_HOME point at, removed with everything in it when the run ends
// (libFuzzer ends a run with exit(); a run stopped by a crash leaves it for the crash's study).

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ortle::fuzz {

// The folder, made at the first call (prefix: the folder's name before its random part).
inline const std::filesystem::path& scratch_home(const char* prefix) {
    // Never destroyed, so that the clean-up at exit still finds it.
    static const std::filesystem::path* const folder = [prefix] {
        std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        ::setenv("HOME", pattern.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (pattern + "/data").c_str(), 1);
        auto* made = new std::filesystem::path(pattern);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratch_home(""), ignored);
        });
        return made;
    }();
    return *folder;
}

}  // namespace ortle::fuzz

#pragma once
// A scratch folder for a fuzz run: a fresh temporary folder, removed with everything in it when
// the run ends (libFuzzer ends a run with exit(); a run stopped by a crash leaves it for the
// crash's study). A reader that looks in the user's folders gets it as its home.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ortle::fuzz {

// The folder, made at the first call (prefix: the folder's name before its random part; the
// first call's prefix names it).
inline const std::filesystem::path& run_folder(const char* prefix) {
    // Never destroyed, so that the clean-up at exit still finds it.
    static const std::filesystem::path* const folder = [prefix] {
        std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        auto* made = new std::filesystem::path(pattern);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(run_folder(""), ignored);
        });
        return made;
    }();
    return *folder;
}

// The run's folder with HOME and XDG_DATA_HOME pointing at it (XDG_DATA_HOME at its "data").
inline const std::filesystem::path& scratch_home(const char* prefix) {
    static const std::filesystem::path* const home = [prefix] {
        const std::filesystem::path& folder = run_folder(prefix);
        ::setenv("HOME", folder.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        return &folder;
    }();
    return *home;
}

}  // namespace ortle::fuzz

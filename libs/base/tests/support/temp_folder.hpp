#pragma once
// A fresh folder under the system's temporary folder for tests that work with files.

#include <filesystem>
#include <string>

namespace ortle::base::testing {

// Creates "<prefix>_XXXXXX" under the temporary folder (throws std::system_error when it cannot);
// on destruction gives the owner full rights back (so a test may take them away) and removes the
// folder with all it holds, again when a pass fails because something else removed an entry first.
struct TempFolder {
    std::filesystem::path path;

    explicit TempFolder(const std::string& prefix);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
};

}  // namespace ortle::base::testing

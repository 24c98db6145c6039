#include "temp_folder.hpp"

#include <stdlib.h>

#include <cerrno>
#include <system_error>

namespace ortle::base::testing {

namespace fs = std::filesystem;

TempFolder::TempFolder(const std::string& prefix) {
    std::string tmpl = (fs::temp_directory_path() / (prefix + "_XXXXXX")).string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "cannot make a temporary folder " + tmpl);
    }
    path = tmpl;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_all, ignored);
    // What a test started may still be removing its own files in here (a plug-in host's reaper
    // removes its working folder): an entry gone between the listing and its removal fails that
    // pass, and the next one finds the rest.
    for (int pass = 0; pass < 5; ++pass) {
        std::error_code error;
        fs::remove_all(path, error);
        if (!error || !fs::exists(path, ignored)) break;
    }
}

}  // namespace ortle::base::testing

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
    fs::remove_all(path, ignored);
}

}  // namespace ortle::base::testing

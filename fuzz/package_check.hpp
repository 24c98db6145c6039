#pragma once
// What reading a song package must give, shared by the target that fuzzes the package's bytes and
// the one that fuzzes the entries inside a valid zip. A song package comes from whoever made it:
// it is either refused with a sentence or unpacked into one new folder below the base holding
// only "song.ortle", "meta.json", "song Audio" and "audio" — never a file outside it, and nothing
// left behind on a refusal.
#include <stdlib.h>

#include <cstddef>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>

#include "fuzz_check.hpp"
#include "scratch_home.hpp"
#include "share/package.hpp"

namespace ortle::fuzz {

namespace detail {

// A private folder for this run, made once and removed when the run ends.
inline const std::filesystem::path& package_work_folder() { return run_folder("package_fuzz"); }

inline std::size_t entries_of_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(folder, ec), std::filesystem::directory_iterator{}));
}

}  // namespace detail

// Describes and unpacks the package at `package` into a fresh base folder and checks what is there.
inline void check_package(const std::filesystem::path& package) {
    namespace fs = std::filesystem;
    const fs::path base = detail::package_work_folder() / "base";
    std::error_code ec;
    fs::remove_all(base, ec);
    fs::create_directories(base);

    const auto meta = desktop::package_meta(package);
    check(meta.has_value() || !meta.error().empty());
    const auto opened = desktop::read_package(package, base);
    if (!opened) {
        check(!opened.error().empty());
        check(detail::entries_of_folder(base) == 0);
        return;
    }
    check(meta.has_value());
    check(detail::entries_of_folder(base) == 1);
    const fs::path folder = opened->folder;
    check(folder.parent_path() == base);
    check(fs::is_regular_file(folder / "song.ortle"));
    for (const auto& item : fs::directory_iterator(folder)) {
        const std::string name = item.path().filename().string();
        check(name == "song.ortle" || name == "meta.json" || name == "song Audio" || name == "audio");
        if (item.is_directory()) {
            for (const auto& inner : fs::directory_iterator(item.path())) check(inner.is_regular_file());
        } else {
            check(item.is_regular_file());
        }
    }
}

// The package folder's own place for a package file (outside the base that is checked).
inline std::filesystem::path package_input_path() { return detail::package_work_folder() / "input.tnvpkg"; }

}  // namespace ortle::fuzz

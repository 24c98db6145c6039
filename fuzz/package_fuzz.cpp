// A song package comes from whoever made it: any bytes must either be refused with a sentence
// or be unpacked into one new folder below the base holding only "song.ortle", "meta.json",
// "song Audio" and "audio" — never a file outside it, and nothing left behind on a refusal.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_check.hpp"
#include "share/package.hpp"

namespace {

namespace fs = std::filesystem;

// A private folder for this run, made once.
const fs::path& work_folder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "package_fuzz_XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        if (!made) ::abort();
        return fs::path(made);
    }();
    return folder;
}

std::size_t entries_of(const fs::path& folder) {
    std::error_code ec;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder, ec), fs::directory_iterator{}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle;
    const fs::path package = work_folder() / "input.tnvpkg";
    const fs::path base = work_folder() / "base";
    std::error_code ec;
    fs::remove_all(base, ec);
    fs::create_directories(base);
    std::ofstream(package, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    const auto meta = desktop::package_meta(package);
    fuzz::check(meta.has_value() || !meta.error().empty());
    const auto opened = desktop::read_package(package, base);
    if (!opened) {
        fuzz::check(!opened.error().empty());
        fuzz::check(entries_of(base) == 0);
        return 0;
    }
    fuzz::check(meta.has_value());
    fuzz::check(entries_of(base) == 1);
    const fs::path folder = opened->folder;
    fuzz::check(folder.parent_path() == base);
    fuzz::check(fs::is_regular_file(folder / "song.ortle"));
    for (const auto& item : fs::directory_iterator(folder)) {
        const std::string name = item.path().filename().string();
        fuzz::check(name == "song.ortle" || name == "meta.json" || name == "song Audio" || name == "audio");
        if (item.is_directory()) {
            for (const auto& inner : fs::directory_iterator(item.path())) fuzz::check(inner.is_regular_file());
        } else {
            fuzz::check(item.is_regular_file());
        }
    }
    return 0;
}

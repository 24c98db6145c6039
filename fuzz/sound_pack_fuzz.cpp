// A sound pack is a zip the user picks, unsigned. Installing any bytes never crashes, never
// writes outside the destination folder, never leaves a temporary file behind, and never
// writes a bookkeeping file or a binary there.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "bundled/sound_pack_install.hpp"
#include "fuzz_check.hpp"
#include "memory_file.hpp"

namespace {

namespace fs = std::filesystem;

// One scratch folder for the run: "dest" is installed into, its parent must hold nothing else.
const fs::path& scratch() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "sound_pack_fuzz.XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        return fs::path(made != nullptr ? made : "/nonexistent-sound-pack-fuzz");
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::desktop;
    ortle::fuzz::MemoryFile file("sound_pack", data, size);
    if (!file.ok()) return 0;
    const fs::path dest = scratch() / "dest";
    std::error_code ec;
    fs::remove_all(dest, ec);
    fs::create_directories(dest, ec);
    const auto result = install_sound_pack_into(dest, file.path());
    std::uint64_t files = 0;
    for (auto it = fs::recursive_directory_iterator(dest, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        ortle::fuzz::check(name.find(".sound-") == std::string::npos);
        if (!it->is_directory()) {
            ++files;
            ortle::fuzz::check(sound_pack_may_write(fs::relative(it->path(), dest).string()));
        }
    }
    if (result) ortle::fuzz::check(files <= result->files);
    for (const auto& item : fs::directory_iterator(scratch(), ec)) ortle::fuzz::check(item.path() == dest);
    return 0;
}

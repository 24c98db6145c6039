#pragma once
// What installing a sound pack must give, shared by the target that fuzzes the zip's bytes and the
// one that fuzzes the entries inside a valid zip. A sound pack is a zip the user picks, unsigned:
// installing it never crashes, never writes outside the destination folder, never leaves a
// temporary file behind, and never writes a bookkeeping file or a binary there.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "bundled/sound_pack_install.hpp"
#include "fuzz_check.hpp"
#include "scratch_home.hpp"

namespace ortle::fuzz {

namespace detail {

// One scratch folder for the run: "dest" is installed into, its parent must hold nothing else.
inline const std::filesystem::path& sound_pack_scratch() { return run_folder("sound_pack_fuzz"); }

}  // namespace detail

// Installs the sound pack zip at `zip` into a fresh folder and checks what is there.
inline void check_sound_pack(const std::filesystem::path& zip) {
    namespace fs = std::filesystem;
    using namespace ortle::desktop;
    const fs::path dest = detail::sound_pack_scratch() / "dest";
    std::error_code ec;
    fs::remove_all(dest, ec);
    fs::create_directories(dest, ec);
    const auto result = install_sound_pack_into(dest, zip);
    std::uint64_t files = 0;
    for (auto it = fs::recursive_directory_iterator(dest, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        check(name.find(".sound-") == std::string::npos);
        if (!it->is_directory()) {
            ++files;
            check(sound_pack_may_write(fs::relative(it->path(), dest).string()));
        }
    }
    if (result) check(files <= result->files);
    for (const auto& item : fs::directory_iterator(detail::sound_pack_scratch(), ec)) check(item.path() == dest);
}

}  // namespace ortle::fuzz

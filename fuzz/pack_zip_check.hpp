#pragma once
// What checking and unpacking a plug-in pack zip must give, shared by the target that fuzzes the
// zip's bytes and the one that fuzzes the entries inside a valid zip: never a crash, nothing
// written outside the plug-ins folder, and a refused pack leaves no staging folder and no record.
// The index build is the zip's own size and digest, so every zip passes the index check.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz_check.hpp"
#include "scratch_home.hpp"
#include "ortle/base/sha256.hpp"
#include "packs/pack_install.hpp"

namespace ortle::fuzz {

namespace detail {

// The run's own folder, removed when the run ends.
inline const std::filesystem::path& pack_scratch() { return run_folder("pack_zip_fuzz"); }

}  // namespace detail

// Unpacks the zip at `zip` (whose bytes are `bytes`) as the pack "mixing" into a fresh plug-ins
// folder and checks what is left.
inline void check_pack_zip(const std::filesystem::path& zip, std::string_view bytes) {
    namespace fs = std::filesystem;
    using namespace ortle::desktop;
    const fs::path folder = detail::pack_scratch() / "Plugins";
    std::error_code ec;
    fs::remove_all(folder, ec);
    IndexBuild build;
    build.size = bytes.size();
    build.sha256 = ortle::base::sha256_hex(bytes);
    const auto unpacked = unpack_pack(folder, zip, "mixing", build);
    if (!unpacked) {
        check(!fs::exists(folder / "packs" / "mixing.json"));
        check(!fs::exists(folder / ".staging-mixing"));
    } else {
        check(unpacked->pack == "mixing");
        check(fs::exists(folder / "packs" / "mixing.json"));
    }
    for (const auto& item : fs::directory_iterator(detail::pack_scratch(), ec)) check(item.path() == folder);
}

}  // namespace ortle::fuzz

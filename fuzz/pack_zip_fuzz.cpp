// A plug-in pack zip, checked and unpacked. The zip's size and digest are taken from the input
// itself, so every input passes the index check and reaches pack.json and the entries. Never a
// crash; nothing is written outside the plug-ins folder; a refused pack leaves no staging folder
// and no record.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz_check.hpp"
#include "memory_file.hpp"
#include "ortle/base/sha256.hpp"
#include "packs/pack_install.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& scratch() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "pack_zip_fuzz.XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        return fs::path(made != nullptr ? made : "/nonexistent-pack-zip-fuzz");
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::desktop;
    ortle::fuzz::MemoryFile file("pack_zip", data, size);
    if (!file.ok()) return 0;
    const fs::path folder = scratch() / "Plugins";
    std::error_code ec;
    fs::remove_all(folder, ec);
    IndexBuild build;
    build.size = size;
    build.sha256 = ortle::base::sha256_hex(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto unpacked = unpack_pack(folder, file.path(), "mixing", build);
    if (!unpacked) {
        ortle::fuzz::check(!fs::exists(folder / "packs" / "mixing.json"));
        ortle::fuzz::check(!fs::exists(folder / ".staging-mixing"));
    } else {
        ortle::fuzz::check(unpacked->pack == "mixing");
        ortle::fuzz::check(fs::exists(folder / "packs" / "mixing.json"));
    }
    for (const auto& item : fs::directory_iterator(scratch(), ec)) ortle::fuzz::check(item.path() == folder);
    return 0;
}

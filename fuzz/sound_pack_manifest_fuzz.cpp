// A sound pack's pack.json comes inside a zip the user picks. Reading never crashes; what is read
// is written back into a text that reads back as the same list, and the path rule never lets a
// listed path climb out of the destination folder.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plugins/plain_path.hpp"
#include "bundled/sound_pack_manifest.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::desktop;
    const auto manifest =
        sound_pack::parse_sound_pack_manifest(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!manifest) return 0;
    const auto again = sound_pack::parse_sound_pack_manifest(ortle::json::write_compact(*manifest));
    ortle::fuzz::check(again.has_value());
    ortle::fuzz::check(*again == *manifest);
    for (const sound_pack::PackFile& file : manifest->files) {
        if (!is_plain_relative_path(file.path)) continue;
        for (const std::string_view part : plain_components(file.path))
            ortle::fuzz::check(part != ".." && part != "." && !part.empty());
        ortle::fuzz::check(file.path.empty() || (file.path[0] != '/' && file.path[0] != '\\'));
    }
    return 0;
}

// A plug-in pack's pack.json comes inside a zip the user downloads or picks, and the installed
// records and packs-state.json lie in the plug-ins folder; any of them may be damaged or
// hostile. Reading and the installer's checks never crash; what is read is written back into a
// text that reads back as the same records, and a pack that passes the checks names only paths
// that stay inside the plug-ins folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "plugins/plain_path.hpp"
#include "fuzz_check.hpp"
#include "packs/pack_records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::desktop;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto state = ortle::json::read_text<PacksState>(bytes)) {
        const auto again = ortle::json::read_text<PacksState>(packs_state_text(*state));
        ortle::fuzz::check(again.has_value() && *again == *state);
    }
    const auto manifest = read_pack_manifest(bytes);
    if (!manifest) return 0;
    const auto again = read_pack_manifest(pack_manifest_text(*manifest));
    ortle::fuzz::check(again.has_value());
    ortle::fuzz::check(*again == *manifest);
    if (check_pack_manifest(*manifest, manifest->pack)) {
        for (const std::string& path : pack_file_paths(manifest->sets)) {
            ortle::fuzz::check(is_plain_relative_path(path) && !plain_components(path).empty());
            ortle::fuzz::check(plain_components(path).front() != "..");
        }
    }
    return 0;
}

// library.json is read from the user's data folder, whatever a person or a crash left there.
// Reading never crashes; the folders it accepts, written back, read back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commands/library/library_folders.hpp"
#include "fuzz_check.hpp"
#include "ortle/json/record/record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::desktop;
    const auto folders = parse_library_folders(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string text = "{\"folders\":" + ortle::json::write_compact(folders) + "}";
    ortle::fuzz::check(parse_library_folders(text) == folders);
    for (const std::string& folder : folders) {
        const std::string key = folder_key(folder);
        ortle::fuzz::check(!key.empty() || folder.empty());
        ortle::fuzz::check(!folder_inside(key, key));
    }
    return 0;
}

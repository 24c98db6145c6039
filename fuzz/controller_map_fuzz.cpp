// controllers.json is read from the user's data folder, whatever a person or a crash left there.
// Reading never crashes; whatever it accepts is written back, in the file's layout and in the
// compact one, into texts that read back as the same map.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "controllers/controller_map.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::desktop;
    const auto map = parse_controller_map(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!map) return 0;
    for (const std::string& text : {controller_file_text(*map), serialize_controller_map(*map)}) {
        const auto again = parse_controller_map(text);
        ortle::fuzz::check(again.has_value());
        ortle::fuzz::check(*again == *map);
    }
    return 0;
}

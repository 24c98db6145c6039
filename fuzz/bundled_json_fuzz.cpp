// bundled.json is rebuilt by the pack installation and shipped with earlier installs; either may
// be damaged. Reading never crashes; whatever it accepts is written back into a text that reads
// back as the same records.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "plugins/shipped_manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::desktop;
    const auto manifest = read_bundled_json_text(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!manifest) return 0;
    const auto again = read_bundled_json_text(ortle::json::write_compact(*manifest));
    ortle::fuzz::check(again.has_value());
    ortle::fuzz::check(*again == *manifest);
    return 0;
}

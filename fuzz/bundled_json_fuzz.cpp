// bundled.json is rebuilt by the pack installation and shipped with earlier installs, and the
// panel layouts it names come inside packs; any of them may be damaged. Reading never crashes;
// whatever it accepts is written back into a text that reads back as the same records.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plugins/panel_layout.hpp"
#include "fuzz_check.hpp"
#include "plugins/shipped_manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::desktop;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto layout = read_layout_text(text)) {
        const auto again = read_layout_text(ortle::json::write_compact(*layout));
        ortle::fuzz::check(again.has_value());
        ortle::fuzz::check(*again == *layout);
    }
    const auto manifest = read_bundled_json_text(text);
    if (!manifest) return 0;
    const auto again = read_bundled_json_text(ortle::json::write_compact(*manifest));
    ortle::fuzz::check(again.has_value());
    ortle::fuzz::check(*again == *manifest);
    const auto pretty = read_bundled_json_text(ortle::json::write_pretty(*manifest));
    ortle::fuzz::check(pretty.has_value() && *pretty == *manifest);
    return 0;
}

// builtin.json lies in the program's resource folder, where anyone with access may change it.
// Reading never crashes; whatever it accepts is written back into a text that reads back as the
// same records, and the bundle paths' comparison forms are settled after one pass.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "plugins/builtin_plugins.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::desktop;
    const auto list = read_builtin_json_text(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!list) return 0;
    const auto again = read_builtin_json_text("{\"plugins\":" + ortle::json::write_compact(*list) + "}");
    ortle::fuzz::check(again.has_value());
    ortle::fuzz::check(*again == *list);
    for (const BuiltinPlugin& plugin : *list) {
        const std::string normal = normalize_path(plugin.bundle);
        ortle::fuzz::check(normalize_path(normal) == normal);
        const std::string name = file_name_lower(plugin.bundle);
        ortle::fuzz::check(name.find('/') == std::string::npos);
        if (is_plain_relative_path(plugin.bundle)) ortle::fuzz::check(plugin.bundle.empty() || plugin.bundle[0] != '/');
    }
    return 0;
}

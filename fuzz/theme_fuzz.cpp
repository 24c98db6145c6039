// Theme files are read from the user's themes folder and from files the user imports, whatever
// they hold. Reading never crashes; a theme that reads writes back (pretty and compact) to the
// same record, reads the same from a decoded value, and the check of a checked theme changes
// nothing more and warns of nothing it already filled in.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "themes/builtin_themes.hpp"
#include "themes/theme_format.hpp"

namespace {

bool finite_floats(const ortle::desktop::Theme& theme) {
    for (const auto& [place, gradient] : theme.gradients) {
        if (!std::isfinite(gradient.angle)) return false;
        for (const auto& stop : gradient.stops)
            if (!std::isfinite(stop.at)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::desktop;
    using ortle::fuzz::check;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto theme = parse_theme(text);
    if (!theme) return 0;
    // A value skipped in text may not build a tree (a number out of range is only scanned).
    if (auto value = ortle::json::parse_text(text)) {
        auto decoded = decode_theme_value(*value);
        check(decoded.has_value() && *decoded == *theme);
    }
    if (finite_floats(*theme)) {
        auto pretty = parse_theme(theme_to_pretty_json(*theme));
        check(pretty.has_value() && *pretty == *theme);
        auto compact = parse_theme(theme_to_compact_json(*theme));
        check(compact.has_value() && *compact == *theme);
    }
    auto checked = check_theme(*theme);
    if (!checked) return 0;
    auto again = check_theme(checked->theme);
    check(again.has_value() && again->theme == checked->theme);
    for (const auto& warning : again->warnings) check(warning.find("is hard to read") != std::string::npos);
    return 0;
}

#pragma once
// A theme's three forms: a theme file (read from JSON text, written pretty), theme_save's
// `theme` argument (read from a decoded value) and the theme replies (compact). The record and
// its reading rules are in args/theme.hpp; the two reply shapes are here.

#include <string>
#include <string_view>
#include <vector>

#include "args/theme.hpp"
#include "ortle/base/result.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::desktop {

// One entry of the theme list.
struct ThemeListEntry {
    std::string id;
    std::string name;
    bool dark = false;
    bool built_in = false;  // one of the ten built-in themes
    bool vibe = false;      // the texture is not `none`
    friend bool operator==(const ThemeListEntry&, const ThemeListEntry&) = default;
};

inline auto describe_json(json::Tag<ThemeListEntry>) {
    return json::record<ThemeListEntry>(
        "ThemeListEntry", json::field("id", &ThemeListEntry::id), json::field("name", &ThemeListEntry::name),
        json::field("dark", &ThemeListEntry::dark), json::field("builtIn", &ThemeListEntry::built_in),
        json::field("vibe", &ThemeListEntry::vibe));
}

// A theme as it was stored, with the theme check's warnings in the order they arose.
struct ThemeWithWarnings {
    Theme theme;
    std::vector<std::string> warnings;
    friend bool operator==(const ThemeWithWarnings&, const ThemeWithWarnings&) = default;
};

inline auto describe_json(json::Tag<ThemeWithWarnings>) {
    return json::record<ThemeWithWarnings>("ThemeWithWarnings", json::field("theme", &ThemeWithWarnings::theme),
                                           json::field("warnings", &ThemeWithWarnings::warnings));
}

// Reads one theme from JSON text (no byte-order mark skipped; white space may follow it); the
// refusal names what is wrong and ends with its line and column.
base::Result<Theme> parse_theme(std::string_view text);

// Reads a theme, or one gradient, from a decoded JSON value (no position in the refusal).
base::Result<Theme> decode_theme_value(const json::Value& value);
base::Result<Gradient> decode_gradient_value(const json::Value& value);

// The file form: two spaces per level, no final line break.
std::string theme_to_pretty_json(const Theme& theme);
// The form inside replies: no white space.
std::string theme_to_compact_json(const Theme& theme);

// The list entry of a theme found among the built-in themes (`built_in`) or the user's.
ThemeListEntry theme_list_entry(const Theme& theme, bool built_in);

}  // namespace ortle::desktop

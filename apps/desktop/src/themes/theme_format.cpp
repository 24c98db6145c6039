/*
 * Ties themes to the JSON record library: reading and writing both go through the type's record
 * description, so a change there affects both directions.
 */
#include "themes/theme_format.hpp"

#include "ortle/json/record/io.hpp"

namespace ortle::desktop {

base::Result<Theme> parse_theme(std::string_view text) { return json::read_text<Theme>(text); }

base::Result<Theme> decode_theme_value(const json::Value& value) { return json::read_value<Theme>(value); }

base::Result<Gradient> decode_gradient_value(const json::Value& value) { return json::read_value<Gradient>(value); }

std::string theme_to_pretty_json(const Theme& theme) { return json::write_pretty(theme); }

std::string theme_to_compact_json(const Theme& theme) { return json::write_compact(theme); }

ThemeListEntry theme_list_entry(const Theme& theme, bool built_in) {
    // Filled by position, so the order must follow ThemeListEntry's members; swapping two of the
    // bools would still compile.
    return ThemeListEntry{theme.id, theme.name, theme.dark, built_in, theme.texture != Texture::None};
}

}  // namespace ortle::desktop

#pragma once
// The colour roles, the colour syntax, the ten built-in themes and the theme check that every
// theme passes before it is stored or offered. Pure functions of their inputs; built anew on
// every call, nothing cached.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "args/theme.hpp"
#include "ortle/base/result.hpp"
#include "themes/theme_format.hpp"

namespace ortle::desktop {

// One row of a constant table of two texts.
struct TextPair {
    std::string_view first;
    std::string_view second;
};

// The table's rows as owned pairs, in order.
std::vector<std::pair<std::string, std::string>> table_to_pairs(std::span<const TextPair> table);

// The 25 colour roles with their help texts, in the colour editor's order: 19 base roles, then
// the six hardware roles (frame, grille, knob, knob-pointer, hardware, pilot).
std::span<const TextPair> theme_role_help();

// The places a gradient may be drawn at: frame, meter, header, accent, highway, playhead.
std::span<const std::string_view> gradient_places();

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// "#rgb", "#rrggbb" or "#rrggbbaa" (either case, white space around it allowed); none otherwise.
std::optional<Rgba> parse_color(std::string_view text);

// WCAG 2 relative luminance of a colour (alpha ignored), and the contrast ratio of two.
double relative_luminance(const Rgba& c);
double contrast_ratio(const Rgba& a, const Rgba& b);

// A built-in theme from its (role, colour) table: the hardware roles the table leaves out are
// taken from panel, border, ink, muted and accent; author "Tunvale", density comfortable, no
// texture, no gradients.
Theme make_builtin_theme(std::string_view id, std::string_view name, bool dark, std::span<const TextPair> colours,
                         std::string_view tab_font);

// The ten built-in themes, in the order the theme list shows them; new records on every call.
std::vector<Theme> builtin_themes();

// The theme checked and normalised (unknown roles and places dropped, missing roles filled from
// Studio Dark or Studio Light, format "ortle-theme/1") with its warnings (gradients, missing
// roles, contrast, in that order), or the sentence of the first error.
base::Result<ThemeWithWarnings> check_theme(Theme theme);

}  // namespace ortle::desktop

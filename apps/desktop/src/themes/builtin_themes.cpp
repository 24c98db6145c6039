/*
 * Holds the colour tables of the built-in themes and the rules that a theme from elsewhere has to
 * meet. make_builtin_theme turns one table into a Theme and derives the hardware colours the table
 * omits, and builtin_themes gathers the results in list order. check_theme measures a theme
 * against the same role and place tables, borrows missing colours from Studio Dark or Studio
 * Light, and ends with contrast warnings worked out through parse_color and contrast_ratio. The
 * tables are compile-time constants, and no function keeps state between calls.
 */
#include "themes/builtin_themes.hpp"

#include <algorithm>
#include <cmath>

#include "ortle/base/format.hpp"
#include "ortle/base/text.hpp"

namespace ortle::desktop {

namespace {

// Stamped on each theme that is built or checked here. check_theme tests only the part up to the
// slash, so a theme marked "ortle-theme/2" is accepted and leaves with this text instead.
constexpr std::string_view kFormat = "ortle-theme/1";
constexpr std::string_view kUiFont = "Segoe UI, system-ui, sans-serif";
constexpr std::string_view kTabFont = "Cascadia Mono, Consolas, monospace";
constexpr std::string_view kKelvaneTabFont = "Courier New, monospace";

// The one list of valid role ids: check_theme drops colours whose id is not here and fills in the
// ids that are missing, in this order. A role added here also needs a colour in both Studio
// tables, or a row in kDerived, because check_theme fetches its fallback with at() and expects it
// to exist.
constexpr TextPair kRoles[] = {
    {"editor", "tab area background"},
    {"panel", "panels and toolbars"},
    {"ink", "main text and notes"},
    {"muted", "secondary text"},
    {"accent", "highlights, active controls, techniques"},
    {"playhead", "playhead and loop"},
    {"string", "tab string lines"},
    {"bar", "bar lines"},
    {"border", "panel borders"},
    {"selected-track", "the current track's background"},
    {"selection", "selected notes"},
    {"cursor", "the note cursor"},
    {"danger", "errors, record"},
    {"warning", "warnings"},
    {"ok", "ready, success"},
    {"meter-low", "meters, safe level"},
    {"meter-mid", "meters, loud"},
    {"meter-high", "meters, clipping"},
    {"ai", "AI-assisted labels"},
    {"frame", "header strip and panel frames (under the texture)"},
    {"grille", "grille-cloth strip behind the transport"},
    {"knob", "knob caps"},
    {"knob-pointer", "knob pointers and skirt numbers"},
    {"hardware", "nameplate and metal trim"},
    {"pilot", "pilot-light jewel"},
};

// A gradient at a place outside this list costs a theme only a warning, while a bad gradient at a
// listed place refuses the whole theme.
constexpr std::string_view kPlaces[] = {"frame", "meter", "header", "accent", "highway", "playhead"};

// Each hardware role a table leaves out takes the colour of its source role.
constexpr TextPair kDerived[] = {{"frame", "panel"},       {"grille", "border"},  {"knob", "border"},
                                 {"knob-pointer", "ink"}, {"hardware", "muted"}, {"pilot", "accent"}};

// Themes 1–5 give all 25 roles; themes 6–10 the 19 base roles.
constexpr TextPair kBlackface65[] = {
    {"editor", "#1c1c1e"}, {"panel", "#212225"}, {"ink", "#e5e5e2"}, {"muted", "#92979b"},
    {"accent", "#72c7cd"}, {"playhead", "#e6b767"}, {"string", "#45494b"}, {"bar", "#737b80"},
    {"border", "#34373a"}, {"selected-track", "#20272a"}, {"selection", "#2e5059"}, {"cursor", "#72c7cd"},
    {"danger", "#e5675f"}, {"warning", "#e6b767"}, {"ok", "#7cc48a"}, {"meter-low", "#5fb87a"},
    {"meter-mid", "#e6b767"}, {"meter-high", "#e5675f"}, {"ai", "#b39ddb"}, {"frame", "#121213"},
    {"grille", "#8e9399"}, {"knob", "#111111"}, {"knob-pointer", "#f2f2ee"}, {"hardware", "#c7cbd0"},
    {"pilot", "#3d8bff"}
};
constexpr TextPair kTweed57[] = {
    {"editor", "#f6f0e1"}, {"panel", "#efe6d2"}, {"ink", "#2b2118"}, {"muted", "#6e5f4e"},
    {"accent", "#7a1f1f"}, {"playhead", "#b5651d"}, {"string", "#b9ab95"}, {"bar", "#7d6b55"},
    {"border", "#d8ccb4"}, {"selected-track", "#ece2cc"}, {"selection", "#e3c9b8"}, {"cursor", "#7a1f1f"},
    {"danger", "#a3201b"}, {"warning", "#9a6400"}, {"ok", "#3f7a3a"}, {"meter-low", "#3f7a3a"},
    {"meter-mid", "#b88a1e"}, {"meter-high", "#a3201b"}, {"ai", "#6a4a8a"}, {"frame", "#c9b48a"},
    {"grille", "#6b2e22"}, {"knob", "#f3ead6"}, {"knob-pointer", "#1a1a1a"}, {"hardware", "#b8955a"},
    {"pilot", "#d22b2b"}
};
constexpr TextPair kCustomColor[] = {
    {"editor", "#fbfaf6"}, {"panel", "#e3efe9"}, {"ink", "#1f2a27"}, {"muted", "#55665f"},
    {"accent", "#246e62"}, {"playhead", "#d33b25"}, {"string", "#719285"}, {"bar", "#798c86"},
    {"border", "#c5d8d1"}, {"selected-track", "#eaf4f0"}, {"selection", "#c6e6dc"}, {"cursor", "#246e62"},
    {"danger", "#c8432f"}, {"warning", "#a86b00"}, {"ok", "#2e7d45"}, {"meter-low", "#2e7d45"},
    {"meter-mid", "#c48a00"}, {"meter-high", "#c8432f"}, {"ai", "#6a4fb3"}, {"frame", "#8fc1b0"},
    {"grille", "#d9ece4"}, {"knob", "#f4eedd"}, {"knob-pointer", "#222222"}, {"hardware", "#c9ced3"},
    {"pilot", "#e0614f"}
};
constexpr TextPair kFernhollow[] = {
    {"editor", "#fbf6ec"}, {"panel", "#f2e8d5"}, {"ink", "#2a2320"}, {"muted", "#6b5c4c"},
    {"accent", "#1b6b6b"}, {"playhead", "#a4611d"}, {"string", "#988055"}, {"bar", "#8a7a63"},
    {"border", "#ddcfb5"}, {"selected-track", "#f0e5cf"}, {"selection", "#f1d9a6"}, {"cursor", "#1b6b6b"},
    {"danger", "#b8441e"}, {"warning", "#9a7400"}, {"ok", "#4c7a3a"}, {"meter-low", "#4c7a3a"},
    {"meter-mid", "#d1a21c"}, {"meter-high", "#b8441e"}, {"ai", "#7b4a8a"}, {"frame", "#6b4428"},
    {"grille", "#d1a21c"}, {"knob", "#b8955a"}, {"knob-pointer", "#3b2414"}, {"hardware", "#b8955a"},
    {"pilot", "#d9822b"}
};
constexpr TextPair kSunburstStudio[] = {
    {"editor", "#1f1612"}, {"panel", "#261a14"}, {"ink", "#f1e6cf"}, {"muted", "#b29f86"},
    {"accent", "#e0a83a"}, {"playhead", "#f0c060"}, {"string", "#836651"}, {"bar", "#8a7460"},
    {"border", "#3a2a20"}, {"selected-track", "#2c1f18"}, {"selection", "#5a3f22"}, {"cursor", "#e0a83a"},
    {"danger", "#e5675f"}, {"warning", "#e0a83a"}, {"ok", "#9bc47a"}, {"meter-low", "#9bc47a"},
    {"meter-mid", "#e0a83a"}, {"meter-high", "#e5675f"}, {"ai", "#c3a0e0"}, {"frame", "#3a1f12"},
    {"grille", "#7a4a22"}, {"knob", "#2a1a12"}, {"knob-pointer", "#f1e6cf"}, {"hardware", "#d4af37"},
    {"pilot", "#f0a030"}
};
// Besides being a theme of its own, this table supplies the colours check_theme fills into dark
// themes. It has no hardware rows, so its frame becomes the panel colour #212225 and its pilot the
// accent #72c7cd.
constexpr TextPair kStudioDark[] = {
    {"editor", "#1c1c1e"}, {"panel", "#212225"}, {"ink", "#e5e5e2"}, {"muted", "#92979b"},
    {"accent", "#72c7cd"}, {"playhead", "#e6b767"}, {"string", "#6a7073"}, {"bar", "#737b80"},
    {"border", "#34373a"}, {"selected-track", "#20272a"}, {"selection", "#2e4f58"}, {"cursor", "#72c7cd"},
    {"danger", "#e5675f"}, {"warning", "#e6b767"}, {"ok", "#7cc48a"}, {"meter-low", "#5fb87a"},
    {"meter-mid", "#e6b767"}, {"meter-high", "#e5675f"}, {"ai", "#b39ddb"}
};
// Plays the same part for light themes: a missing ink becomes #1f2124, and a missing grille the
// border colour #d6d8d8.
constexpr TextPair kStudioLight[] = {
    {"editor", "#fbfbf9"}, {"panel", "#f0f0ed"}, {"ink", "#1f2124"}, {"muted", "#5f666b"},
    {"accent", "#126a72"}, {"playhead", "#9e6900"}, {"string", "#848b8e"}, {"bar", "#7c8487"},
    {"border", "#d6d8d8"}, {"selected-track", "#e8f2f3"}, {"selection", "#bfe1e4"}, {"cursor", "#126a72"},
    {"danger", "#c0392b"}, {"warning", "#a86b00"}, {"ok", "#2e7d45"}, {"meter-low", "#2e7d45"},
    {"meter-mid", "#c48a00"}, {"meter-high", "#c0392b"}, {"ai", "#6a4fb3"}
};
constexpr TextPair kClassicKelvane[] = {
    {"editor", "#ffffff"}, {"panel", "#ece9d8"}, {"ink", "#000000"}, {"muted", "#555555"},
    {"accent", "#0a246a"}, {"playhead", "#d40000"}, {"string", "#8c8c8c"}, {"bar", "#404040"},
    {"border", "#aca899"}, {"selected-track", "#f3f3f3"}, {"selection", "#b6cbea"}, {"cursor", "#316ac5"},
    {"danger", "#c00000"}, {"warning", "#a06000"}, {"ok", "#007000"}, {"meter-low", "#00a000"},
    {"meter-mid", "#d0a000"}, {"meter-high", "#d00000"}, {"ai", "#6a3d9a"}
};
// Editor and panel are both black, so the white border is what sets them apart. The derived frame
// is black too, while grille and knob come out white.
constexpr TextPair kHighContrast[] = {
    {"editor", "#000000"}, {"panel", "#000000"}, {"ink", "#ffffff"}, {"muted", "#d0d0d0"},
    {"accent", "#ffff00"}, {"playhead", "#00ffff"}, {"string", "#a0a0a0"}, {"bar", "#ffffff"},
    {"border", "#ffffff"}, {"selected-track", "#1a1a1a"}, {"selection", "#0050a0"}, {"cursor", "#ffff00"},
    {"danger", "#ff5050"}, {"warning", "#ffd000"}, {"ok", "#50ff50"}, {"meter-low", "#50ff50"},
    {"meter-mid", "#ffd000"}, {"meter-high", "#ff5050"}, {"ai", "#ff80ff"}
};
constexpr TextPair kMidnight[] = {
    {"editor", "#0f1420"}, {"panel", "#151b2b"}, {"ink", "#dfe6f3"}, {"muted", "#8a94a8"},
    {"accent", "#7aa2f7"}, {"playhead", "#e0af68"}, {"string", "#586aa0"}, {"bar", "#606b88"},
    {"border", "#232b40"}, {"selected-track", "#18203a"}, {"selection", "#263964"}, {"cursor", "#7aa2f7"},
    {"danger", "#f7768e"}, {"warning", "#e0af68"}, {"ok", "#9ece6a"}, {"meter-low", "#9ece6a"},
    {"meter-mid", "#e0af68"}, {"meter-high", "#f7768e"}, {"ai", "#bb9af7"}
};

// Shared by builtin_themes and check_theme, so the Studio themes in the list and the ones that
// fill gaps cannot drift apart.
Theme studio_dark() { return make_builtin_theme("studio-dark", "Studio Dark", true, kStudioDark, kTabFont); }
Theme studio_light() { return make_builtin_theme("studio-light", "Studio Light", false, kStudioLight, kTabFont); }

// Gives 0 to 15, or -1 for a character that is no hex digit, which parse_color takes as the sign
// to refuse the text.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Turns an sRGB channel into linear light from 0 to 1, the form in which the luminance weights may
// be applied. Value 10 is 0.0392 of full scale and takes the straight segment; 11 is 0.0431 and
// takes the power curve.
double linear_channel(std::uint8_t value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Ids are compared exactly, so "Ink" is not the role "ink".
bool is_role(std::string_view id) {
    return std::any_of(std::begin(kRoles), std::end(kRoles), [&](const TextPair& r) { return r.first == id; });
}

bool is_place(std::string_view place) {
    return std::find(std::begin(kPlaces), std::end(kPlaces), place) != std::end(kPlaces);
}

// The first error of one gradient at a known place, or none.
std::optional<std::string> gradient_error(const std::string& place, const Gradient& gradient) {
    if (gradient.stops.size() < 2 || gradient.stops.size() > 8)
        return base::fill("Gradient \"{}\" needs 2 to 8 colour stops.", place);
    for (const GradientStop& stop : gradient.stops) {
        if (!parse_color(stop.color))
            return base::fill("Gradient \"{}\": {} isn't a colour (use #rrggbb).", place, stop.color);
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // as well; testing for below 0 or above 1 would let it through.
        if (!(stop.at >= 0.0f && stop.at <= 1.0f))
            return base::fill("Gradient \"{}\": stop positions go from 0 to 1.", place);
    }
    // Equal neighbours pass: stops at 0, 0.5, 0.5 and 1 are accepted, while 0, 0.6 and 0.4 are
    // refused at the third. NaN has been ruled out above, so this comparison can be relied on to
    // see a wrong order.
    for (std::size_t i = 1; i < gradient.stops.size(); ++i)
        if (gradient.stops[i].at < gradient.stops[i - 1].at)
            return base::fill("Gradient \"{}\": stops must be in order.", place);
    // An angle beyond the float range is written as null, which no reader takes back: refused
    // here rather than stored as a file that is never offered again.
    if (!std::isfinite(gradient.angle)) return base::fill("Gradient \"{}\": the angle is out of range.", place);
    return std::nullopt;
}

}  // namespace

// Both texts are copied, so the pairs do not depend on the views in the table and
// make_builtin_theme may sort them and move from them.
std::vector<std::pair<std::string, std::string>> table_to_pairs(std::span<const TextPair> table) {
    std::vector<std::pair<std::string, std::string>> pairs;
    pairs.reserve(table.size());
    for (const TextPair& row : table) pairs.emplace_back(std::string(row.first), std::string(row.second));
    return pairs;
}

// The span refers to a constant with static storage, so a caller may hold it for the life of the
// program.
std::span<const TextPair> theme_role_help() { return kRoles; }

std::span<const std::string_view> gradient_places() { return kPlaces; }

std::optional<Rgba> parse_color(std::string_view text) {
    const std::string_view t = base::trim_white_space(text);
    if (t.empty() || t[0] != '#') return std::nullopt;
    int digits[8] = {};
    const std::size_t count = t.size() - 1;
    // A lone "#" has a count of 0 and is refused here. Checking the length before the loop also
    // keeps the writes within the eight elements of digits.
    if (count != 3 && count != 6 && count != 8) return std::nullopt;
    for (std::size_t i = 0; i < count; ++i) {
        digits[i] = hex_digit(t[i + 1]);
        if (digits[i] < 0) return std::nullopt;
    }
    const auto pair = [&](std::size_t i) { return static_cast<std::uint8_t>(digits[i] * 16 + digits[i + 1]); };
    // Times 17 repeats a digit, since 16d + d is 17d: "#1af" gives 17, 170 and 255, the same as
    // "#11aaff".
    if (count == 3)
        return Rgba{static_cast<std::uint8_t>(digits[0] * 17), static_cast<std::uint8_t>(digits[1] * 17),
                    static_cast<std::uint8_t>(digits[2] * 17), 255};
    // Each channel starts at an even digit index: "#7cc48a" gives 124, 196 and 138. Without a
    // fourth pair the colour is opaque.
    return Rgba{pair(0), pair(2), pair(4), count == 8 ? pair(6) : std::uint8_t{255}};
}

// The weights add up to 1, so the result runs from 0 for black to 1 for white, with green counting
// most.
double relative_luminance(const Rgba& c) {
    return 0.2126 * linear_channel(c.r) + 0.7152 * linear_channel(c.g) + 0.0722 * linear_channel(c.b);
}

// The lighter colour goes on top whichever argument it is, so the order of the two does not
// matter. The 0.05 keeps the divisor above zero and the ratio between 1, for equal colours, and
// 21, for black and white: 1.05 / 0.05.
double contrast_ratio(const Rgba& a, const Rgba& b) {
    const double la = relative_luminance(a);
    const double lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Theme make_builtin_theme(std::string_view id, std::string_view name, bool dark, std::span<const TextPair> colours,
                         std::string_view tab_font) {
    auto pairs = table_to_pairs(colours);
    // Rows go in by role name. The sort is stable and the insertion below overwrites, so if a
    // table named a role twice, its later row would win.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Theme theme;
    for (auto& [role, colour] : pairs) theme.colors.insert_or_assign(std::move(role), std::move(colour));
    // Runs after the table's own rows are in, so a hardware colour given by the table is kept. The
    // source roles are all base roles, so no derived colour depends on another and the order of
    // kDerived does not matter. Midnight, for example, gets the frame #151b2b from its panel and
    // the pilot #7aa2f7 from its accent.
    for (const TextPair& d : kDerived) {
        const std::string derived(d.first);
        if (theme.colors.contains(derived)) continue;
        const auto source = theme.colors.find(std::string(d.second));
        if (source != theme.colors.end()) theme.colors.emplace(derived, source->second);
    }
    theme.format = kFormat;
    theme.id = id;
    theme.name = name;
    theme.author = "Tunvale";
    theme.fonts = Fonts{std::string(kUiFont), std::string(tab_font)};
    theme.dark = dark;
    theme.density = Density::Comfortable;
    theme.texture = Texture::None;
    return theme;
}

std::vector<Theme> builtin_themes() {
    std::vector<Theme> themes;
    themes.reserve(10);
    // Sets the texture that make_builtin_theme leaves at None, then appends, so the order of the
    // calls below is the order of the list.
    const auto textured = [&](Theme theme, Texture texture) {
        theme.texture = texture;
        themes.push_back(std::move(theme));
    };
    textured(make_builtin_theme("blackface-65", "Blackface '65", true, kBlackface65, kTabFont), Texture::Vinyl);
    textured(make_builtin_theme("tweed-57", "Tweed '57", false, kTweed57, kTabFont), Texture::Tweed);
    textured(make_builtin_theme("custom-color", "Custom Color", false, kCustomColor, kTabFont), Texture::Pearloid);
    textured(make_builtin_theme("fernhollow", "Fernhollow", false, kFernhollow, kTabFont), Texture::Walnut);
    textured(make_builtin_theme("sunburst-studio", "Sunburst Studio", true, kSunburstStudio, kTabFont),
             Texture::Sunburst);
    // The themes from here on keep Texture::None, so theme_list_entry reports their vibe as false.
    themes.push_back(studio_dark());
    themes.push_back(studio_light());
    themes.push_back(make_builtin_theme("classic-kelvane", "Classic Kelvane", false, kClassicKelvane, kKelvaneTabFont));
    themes.push_back(make_builtin_theme("high-contrast", "High Contrast", true, kHighContrast, kTabFont));
    themes.push_back(make_builtin_theme("midnight", "Midnight", true, kMidnight, kTabFont));
    return themes;
}

// An error ends the check at once, while warnings pile up and come back with the theme. The id is
// neither checked nor changed here; save_user_theme settles it afterwards.
base::Result<ThemeWithWarnings> check_theme(Theme theme) {
    if (!theme.format.starts_with("ortle-theme/")) return base::fail("Not a Tunvale theme.");
    if (base::is_blank(theme.name)) return base::fail("The theme needs a name.");
    // The theme's own dark flag picks the fallback, so a light theme without ink gets the dark
    // text #1f2124 and not #e5e5e2.
    const Theme base_theme = theme.dark ? studio_dark() : studio_light();

    // Looks at every entry before the unknown roles are dropped, so an unreadable colour refuses
    // the theme even under a role that would have been discarded.
    for (const auto& [role, colour] : theme.colors)
        if (!parse_color(colour))
            return base::fail(base::fill("\"{}\" isn't a colour: {} (use #rrggbb).", role, colour));
    std::erase_if(theme.colors, [](const auto& entry) { return !is_role(entry.first); });

    std::vector<std::string> warnings;
    // Gradients at unknown places are only noted here and their stops are not examined. They are
    // removed after the loop, because erasing entries inside it would disturb the iteration.
    for (const auto& [place, gradient] : theme.gradients) {
        if (!is_place(place)) {
            warnings.push_back(base::fill("Gradient \"{}\" isn't a place gradients go; it's ignored.", place));
            continue;
        }
        if (auto error = gradient_error(place, gradient)) return base::fail(std::move(*error));
    }
    std::erase_if(theme.gradients, [](const auto& entry) { return !is_place(entry.first); });

    // Gaps are filled from the Studio theme, not derived from the theme's own colours as in
    // make_builtin_theme: a dark theme that sets panel but not frame gets the frame #212225,
    // whatever its panel is.
    for (const TextPair& role : kRoles) {
        const std::string id(role.first);
        if (theme.colors.contains(id)) continue;
        theme.colors.emplace(id, base_theme.colors.at(id));
        warnings.push_back(base::fill("\"{}\" wasn't set; using {}'s.", id, base_theme.name));
    }

    struct Pair {
        const char* fg;
        const char* bg;
        double target;
        const char* target_text;
    };
    // The targets match the WCAG 2 minimums of 4.5 for normal and 3 for large text. Each is held a
    // second time as text so that the message shows "3" and not "3.0".
    constexpr Pair kPairs[] = {
        {"ink", "editor", 4.5, "4.5"}, {"ink", "panel", 4.5, "4.5"}, {"muted", "panel", 3.0, "3"}};
    // Has to follow the filling loop: at() needs ink, muted, editor and panel to be present.
    for (const Pair& p : kPairs) {
        const auto fg = parse_color(theme.colors.at(p.fg));
        const auto bg = parse_color(theme.colors.at(p.bg));
        if (!fg || !bg) continue;
        const double ratio = contrast_ratio(*fg, *bg);
        // The unrounded ratio is compared, so 4.46 draws a warning although the message shows it
        // as 4.5:1. Poor contrast does not refuse the theme.
        if (ratio < p.target)
            warnings.push_back(base::fill("\"{}\" on \"{}\" is hard to read (contrast {:.1f}:1, aim for {}:1).", p.fg,
                                          p.bg, ratio, p.target_text));
    }

    theme.format = kFormat;
    return ThemeWithWarnings{std::move(theme), std::move(warnings)};
}

}  // namespace ortle::desktop

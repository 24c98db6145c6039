// The theme record's readers and writers, the built-in themes and the theme check: reading from
// text with every rule of the file form, the pretty file bytes, floats against numpy's shortest
// float32 texts, the ten palettes as the program ships them, the colour syntax, WCAG contrast and
// the check's errors and warnings in their order.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ortle/json/read/text_reader.hpp"
#include "programs.hpp"
#include "themes/builtin_themes.hpp"
#include "themes/theme_format.hpp"

namespace ortle::desktop::theme_format_test {
namespace {

// The smallest object used here that reads as a theme: it leaves out `author`, `texture` and
// `gradients`. It is 164 characters long, and the columns in the expected messages below count on
// that, so a change to this text moves them.
const std::string kMinimal =
    R"({"format":"ortle-theme/1","id":"dusk","name":"Dusk","dark":true,"colors":{"ink":"#eee"},)"
    R"("fonts":{"ui":"Noto Sans","tab":"DejaVu Sans Mono"},"density":"comfortable"})";

// The record kMinimal must read as, field by field. The empty author, `Texture::None` and the
// empty gradient map stand for the three keys the text leaves out, so this also fixes their
// defaults.
Theme minimal() {
    return Theme{"ortle-theme/1", "dusk", "Dusk", "", true, {{"ink", "#eee"}}, {"Noto Sans", "DejaVu Sans Mono"},
                 Density::Comfortable, Texture::None, {}};
}

// The text with the first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // `from` must occur in the text: if it doesn't, `find` gives npos and `replace` throws
    // `std::out_of_range`, which fails the test instead of letting a case run on unchanged text.
    return text.replace(text.find(from), from.size(), to);
}

// kMinimal with its closing brace replaced by `more` and a closing brace.
std::string minimal_and(const std::string& more) { return kMinimal.substr(0, kMinimal.size() - 1) + "," + more + "}"; }

// One text for `parse_theme` with its outcome. Each row below sets either the theme or the
// message, and the loop picks its checks by which one is there.
struct ReadCase {
    std::string text;
    std::optional<Theme> theme;  // none: refused with `message`
    std::string message;
};

// Covers the forms a theme may take as text: an object with keys in any order and unknown keys
// skipped, or a list with the fields in a fixed order. Refusals are compared as whole messages,
// position included, so a reader that stops one character earlier or later fails.
TEST(ThemeText, ReadingRules) {
    // Each variant starts from `minimal()` and changes just what its text changes. `later` isn't
    // used in the table but in the check of the repeated colour after the loop.
    Theme later = minimal();
    later.colors["ink"] = "#fff";
    Theme walnut = minimal();
    walnut.texture = Texture::Walnut;
    walnut.author = "Me";
    Theme compact = minimal();
    compact.density = Density::Compact;
    Theme stops = minimal();
    stops.gradients["header"] = Gradient{105.0f, {{"#000", 0.0f}, {"#fff", 0.5f}}};
    // The list form up to `density`, with its closing bracket left off so that a row can end it as
    // it needs. Eight elements suffice, as texture and gradients then take their defaults; cutting
    // at the last comma leaves seven, which is refused.
    const std::string kEight =
        R"(["ortle-theme/1","dusk","Dusk","",true,{"ink":"#eee"},["Noto Sans","DejaVu Sans Mono"],"comfortable")";
    // Columns count from 1 and depend on the kind of error. In `"author":null` the value fills
    // columns 174 to 177 and the wrong type is reported at its end, 177. In `"texture":null` the
    // value starts at 175 and is reported there. After the 164 characters of kMinimal and one
    // blank, a second object is trailing text at 166.
    const ReadCase cases[] = {
        {kMinimal, minimal(), ""},
        {" \t\r\n" + kMinimal + " \n\t\r", minimal(), ""},
        {minimal_and(R"("version":2,"extra":{"a":[1,{"b":null}]})"), minimal(), ""},
        {minimal_and(R"("gradients":{})"), minimal(), ""},
        {minimal_and(R"("texture":"walnut","author":"Me")"), walnut, ""},
        {replaced(minimal_and(R"("density":{"compact":null})"), R"("density":"comfortable",)", ""), compact, ""},
        {minimal_and(R"("gradients":{"header":{"stops":[{"color":"#000","at":0,"x":1},["#fff",0.5]],"angle":105}})"),
         stops, ""},
        {kEight + "]", minimal(), ""},
        {kEight.substr(0, kEight.rfind(',')) + "]", std::nullopt,
         "invalid length 7, expected struct Theme with 10 elements at line 1 column 87"},
        {minimal_and(R"("name":"Again")"), std::nullopt, "duplicate field `name` at line 1 column 170"},
        {minimal_and(R"("texture":null)"), std::nullopt, "expected value at line 1 column 175"},
        {minimal_and(R"("author":null)"), std::nullopt, "invalid type: null, expected a string at line 1 column 177"},
        {replaced(kMinimal, "comfortable", "Comfortable"), std::nullopt,
         "unknown variant `Comfortable`, expected `compact` or `comfortable` at line 1 column 163"},
        {minimal_and(R"("gradients":{"header":{"angle":90,"stops":[{"color":"#000","at":"0"}]}})"), std::nullopt,
         "invalid type: string \"0\", expected f32 at line 1 column 231"},
        {kMinimal.substr(0, kMinimal.find(R"(,"dark")")) + "}", std::nullopt, "missing field `dark` at line 1 column 52"},
        {kMinimal + " " + kMinimal, std::nullopt, "trailing characters at line 1 column 166"},
        {"\xEF\xBB\xBF" + kMinimal, std::nullopt, "expected value at line 1 column 1"},
        {R"(["ortle-theme/1","dusk","Dusk","",true,{"ink":"#eee"},["a","b"],"compact","none",{},1])", std::nullopt,
         "trailing characters at line 1 column 85"},
        {"\n\n  \"dusk\"", std::nullopt, "invalid type: string \"dusk\", expected struct Theme at line 3 column 8"},
    };
    // The text is added to the trace because the rows have no names, so a failure shows which one
    // it belongs to.
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.text);
        auto read = parse_theme(c.text);
        if (c.theme) {
            // ASSERT leaves the test on a failed read, since the next line dereferences the
            // result. The rows after it then don't run.
            ASSERT_TRUE(read) << read.error();
            EXPECT_EQ(*read, *c.theme);
        } else if (!c.message.empty()) {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error(), c.message);
        }
    }
    // A colour given twice keeps the later one.
    auto twice = parse_theme(kMinimal.substr(0, kMinimal.find("}")) + R"(,"ink":"#fff"})" +
                             kMinimal.substr(kMinimal.find("}") + 1));
    // The first closing brace in kMinimal ends `colors`, so the text holds
    // `{"ink":"#eee","ink":"#fff"}` there. Keys of this map may repeat, unlike the record's own
    // fields, where a second `name` is refused as a duplicate.
    ASSERT_TRUE(twice) << twice.error();
    EXPECT_EQ(*twice, later);
}

// A theme can be read straight from text or from a JSON value that was parsed before. Both ways
// must give equal records; the second text adds the object form of `density` and an unknown key,
// which the two readers must treat alike.
TEST(ThemeText, TheValueReaderAcceptsWhatTheTextReaderDoes) {
    const std::string texts[] = {kMinimal,
                                 replaced(minimal_and(R"("density":{"compact":null},"x":1)"), R"("density":"comfortable",)", "")};
    for (const std::string& text : texts) {
        // The value is parsed without any knowledge of themes, so the rules of the record are
        // applied by `decode_theme_value` alone on this path.
        auto value = json::parse_text(text);
        ASSERT_TRUE(value);
        auto from_value = decode_theme_value(*value);
        auto from_text = parse_theme(text);
        ASSERT_TRUE(from_value) << from_value.error();
        ASSERT_TRUE(from_text) << from_text.error();
        EXPECT_EQ(*from_value, *from_text);
    }
    // A parsed value no longer knows its place in the text, so these messages end without the line
    // and column that `parse_theme` adds.
    auto five = json::parse_text("5");
    EXPECT_EQ(decode_theme_value(*five).error(), "invalid type: integer `5`, expected struct Theme");
    // A gradient in list form is the angle, then the stops. One stop is a list and the other an
    // object with its keys swapped, so the two forms may be mixed; the whole numbers 90, 0 and 1
    // are read as floats.
    auto gradient = json::parse_text(R"([90,[["#000",0],{"at":1,"color":"#fff"}]])");
    auto read = decode_gradient_value(*gradient);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, (Gradient{90.0f, {{"#000", 0.0f}, {"#fff", 1.0f}}}));
    EXPECT_EQ(decode_gradient_value(*json::parse_text(R"({"angle":90})")).error(), "missing field `stops`");
    EXPECT_EQ(decode_gradient_value(*json::parse_text("true")).error(),
              "invalid type: boolean `true`, expected struct Gradient");
}

// Fixes the file's exact bytes, so any change in key order, indent, escapes or number text shows
// up here. Record fields keep a fixed order, while the keys of `colors` and `gradients` are
// sorted.
TEST(ThemeText, ThePrettyFileForm) {
    Theme theme = minimal();
    theme.author = "Tab \"Q\" \\ \x01\t\xC3\xA9";
    // Given out of order on purpose: the file must list accent, editor, ink.
    theme.colors = {{"ink", "#1"}, {"editor", "#2"}, {"accent", "#3"}};
    theme.texture = Texture::Walnut;
    // 105 is written as `105.0`, so a float keeps a decimal point even when it is whole, and 0.3
    // keeps its short text instead of the digits of its wider double value. The second gradient
    // has no stops, which the pretty form writes as `[]` on one line.
    theme.gradients["header"] = Gradient{105.0f, {{"#000", 0.0f}, {"#fff", 0.3f}}};
    theme.gradients["accent"] = Gradient{0.5f, {}};
    EXPECT_EQ(theme_to_pretty_json(theme),
              "{\n"
              "  \"format\": \"ortle-theme/1\",\n"
              "  \"id\": \"dusk\",\n"
              "  \"name\": \"Dusk\",\n"
              "  \"author\": \"Tab \\\"Q\\\" \\\\ \\u0001\\t\xC3\xA9\",\n"
              "  \"dark\": true,\n"
              "  \"colors\": {\n"
              "    \"accent\": \"#3\",\n"
              "    \"editor\": \"#2\",\n"
              "    \"ink\": \"#1\"\n"
              "  },\n"
              "  \"fonts\": {\n"
              "    \"ui\": \"Noto Sans\",\n"
              "    \"tab\": \"DejaVu Sans Mono\"\n"
              "  },\n"
              "  \"density\": \"comfortable\",\n"
              "  \"texture\": \"walnut\",\n"
              "  \"gradients\": {\n"
              "    \"accent\": {\n"
              "      \"angle\": 0.5,\n"
              "      \"stops\": []\n"
              "    },\n"
              "    \"header\": {\n"
              "      \"angle\": 105.0,\n"
              "      \"stops\": [\n"
              "        {\n"
              "          \"color\": \"#000\",\n"
              "          \"at\": 0.0\n"
              "        },\n"
              "        {\n"
              "          \"color\": \"#fff\",\n"
              "          \"at\": 0.3\n"
              "        }\n"
              "      ]\n"
              "    }\n"
              "  }\n"
              "}");
    // Without gradients there is no `gradients` key; `author` and `texture` are always there.
    EXPECT_EQ(theme_to_compact_json(minimal()),
              R"({"format":"ortle-theme/1","id":"dusk","name":"Dusk","author":"","dark":true,"colors":{"ink":"#eee"},)"
              R"("fonts":{"ui":"Noto Sans","tab":"DejaVu Sans Mono"},"density":"comfortable","texture":"none"})");
    // Both forms read back to the same record; a non-finite float is written as null.
    auto back = parse_theme(theme_to_pretty_json(theme));
    // The author's control character and the empty stop list must survive the round trip as well,
    // because whole records are compared.
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, theme);
    // Infinity is set after the round trip has been compared, so it affects just the check of the
    // `null` text.
    theme.gradients["accent"].angle = std::numeric_limits<float>::infinity();
    EXPECT_NE(theme_to_compact_json(theme).find(R"("accent":{"angle":null,"stops":[]})"), std::string::npos);
}

// The numbers of a compact text that follow `"key":`, in order.
std::vector<std::string> numbers_after(const std::string& text, const std::string& key) {
    // Returns the numbers as text, because the tests compare their spelling and not just their
    // value. It relies on the compact form: no blank after the colon, and a comma or closing brace
    // right after the number. From `{"color":"#000","at":0.1}` the key `at` gives `0.1`.
    std::vector<std::string> out;
    const std::string marker = "\"" + key + "\":";
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        const std::size_t start = at + marker.size();
        out.push_back(text.substr(start, text.find_first_of(",}", start) - start));
    }
    return out;
}

// Compares the reader and writer together with numpy: a decimal text must round to the nearest
// float32 and be written with the fewest digits that give that float back. 16777217, for example,
// needs more than float32's 24 bits and comes out as `16777216.0`.
TEST(ThemeText, FloatsAreTheNearestFloat32InTheirShortestText) {
    const auto python = base::testing::python_with_modules("numpy");
    if (!python) GTEST_SKIP() << "no python3 with numpy";
    // Nineteen stops, unsorted and partly outside 0 to 1, are fine here: `parse_theme` doesn't
    // apply the limits on stops that `check_theme` enforces.
    const std::vector<std::string> inputs = {"0",    "1",        "105",         "0.1",    "0.3",       "0.7",
                                             "45.5", "-90",      "359.99",      "1.0000001", "0.123456789",
                                             "33.333333333", "16777217", "0.999999999", "2.5e-3", "1e2", "0.001",
                                             "123456.789", "-0.000123"};
    // The theme text and the script are built in one loop from the same input texts, so the nth
    // stop and the nth printed line belong to the same number.
    std::string stops, script = "import numpy\nfor x in [";
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        stops += (i ? "," : "") + std::string(R"({"color":"#000","at":)") + inputs[i] + "}";
        script += (i ? "," : "") + inputs[i];
    }
    // Newer numpy prints `np.float32(0.1)` and older numpy plain `0.1`; the slice cuts the wrapper
    // off, so both give the same line.
    script += "]:\n    t = repr(numpy.float32(x))\n    print(t[len('np.float32('):-1] if t.startswith('np.') else t)\n";
    auto theme = parse_theme(minimal_and(R"("gradients":{"header":{"angle":)" + inputs[3] + R"(,"stops":[)" + stops + "]}}"));
    ASSERT_TRUE(theme) << theme.error();
    const std::string written = theme_to_compact_json(*theme);
    const auto output = base::testing::program_output(*python, {"-c", script});
    ASSERT_TRUE(output);
    std::vector<std::string> expected;
    std::istringstream lines(*output);
    for (std::string line; std::getline(lines, line);) expected.push_back(line);
    EXPECT_EQ(numbers_after(written, "at"), expected);
    // The angle was given the text of `inputs[3]`, 0.1, so it must be written just as the stop at
    // the same index.
    EXPECT_EQ(numbers_after(written, "angle"), std::vector<std::string>{expected[3]});
}

// A list entry holds a few facts about a theme, not its colours or fonts. A theme with warnings,
// in contrast, nests the full compact record under `theme`.
TEST(ThemeText, ListEntries) {
    Theme theme = minimal();
    EXPECT_EQ(json::write_compact(theme_list_entry(theme, false)),
              R"({"id":"dusk","name":"Dusk","dark":true,"builtIn":false,"vibe":false})");
    theme.texture = Texture::Walnut;
    EXPECT_EQ(json::write_compact(theme_list_entry(theme, true)),
              R"({"id":"dusk","name":"Dusk","dark":true,"builtIn":true,"vibe":true})");
    EXPECT_EQ(json::write_compact(ThemeWithWarnings{minimal(), {"a"}}),
              R"({"theme":)" + theme_to_compact_json(minimal()) + R"(,"warnings":["a"]})");
}

// ---- the built-in themes

// Each row: the role, then its colour in each built-in theme in list order.
const char* const kPalettes[] = {
        "editor #1c1c1e #f6f0e1 #fbfaf6 #fbf6ec #1f1612 #1c1c1e #fbfbf9 #ffffff #000000 #0f1420",
        "panel #212225 #efe6d2 #e3efe9 #f2e8d5 #261a14 #212225 #f0f0ed #ece9d8 #000000 #151b2b",
        "ink #e5e5e2 #2b2118 #1f2a27 #2a2320 #f1e6cf #e5e5e2 #1f2124 #000000 #ffffff #dfe6f3",
        "muted #92979b #6e5f4e #55665f #6b5c4c #b29f86 #92979b #5f666b #555555 #d0d0d0 #8a94a8",
        "accent #72c7cd #7a1f1f #246e62 #1b6b6b #e0a83a #72c7cd #126a72 #0a246a #ffff00 #7aa2f7",
        "playhead #e6b767 #b5651d #d33b25 #a4611d #f0c060 #e6b767 #9e6900 #d40000 #00ffff #e0af68",
        "string #45494b #b9ab95 #719285 #988055 #836651 #6a7073 #848b8e #8c8c8c #a0a0a0 #586aa0",
        "bar #737b80 #7d6b55 #798c86 #8a7a63 #8a7460 #737b80 #7c8487 #404040 #ffffff #606b88",
        "border #34373a #d8ccb4 #c5d8d1 #ddcfb5 #3a2a20 #34373a #d6d8d8 #aca899 #ffffff #232b40",
        "selected-track #20272a #ece2cc #eaf4f0 #f0e5cf #2c1f18 #20272a #e8f2f3 #f3f3f3 #1a1a1a #18203a",
        "selection #2e5059 #e3c9b8 #c6e6dc #f1d9a6 #5a3f22 #2e4f58 #bfe1e4 #b6cbea #0050a0 #263964",
        "cursor #72c7cd #7a1f1f #246e62 #1b6b6b #e0a83a #72c7cd #126a72 #316ac5 #ffff00 #7aa2f7",
        "danger #e5675f #a3201b #c8432f #b8441e #e5675f #e5675f #c0392b #c00000 #ff5050 #f7768e",
        "warning #e6b767 #9a6400 #a86b00 #9a7400 #e0a83a #e6b767 #a86b00 #a06000 #ffd000 #e0af68",
        "ok #7cc48a #3f7a3a #2e7d45 #4c7a3a #9bc47a #7cc48a #2e7d45 #007000 #50ff50 #9ece6a",
        "meter-low #5fb87a #3f7a3a #2e7d45 #4c7a3a #9bc47a #5fb87a #2e7d45 #00a000 #50ff50 #9ece6a",
        "meter-mid #e6b767 #b88a1e #c48a00 #d1a21c #e0a83a #e6b767 #c48a00 #d0a000 #ffd000 #e0af68",
        "meter-high #e5675f #a3201b #c8432f #b8441e #e5675f #e5675f #c0392b #d00000 #ff5050 #f7768e",
        "ai #b39ddb #6a4a8a #6a4fb3 #7b4a8a #c3a0e0 #b39ddb #6a4fb3 #6a3d9a #ff80ff #bb9af7",
        "frame #121213 #c9b48a #8fc1b0 #6b4428 #3a1f12 #212225 #f0f0ed #ece9d8 #000000 #151b2b",
        "grille #8e9399 #6b2e22 #d9ece4 #d1a21c #7a4a22 #34373a #d6d8d8 #aca899 #ffffff #232b40",
        "knob #111111 #f3ead6 #f4eedd #b8955a #2a1a12 #34373a #d6d8d8 #aca899 #ffffff #232b40",
        "knob-pointer #f2f2ee #1a1a1a #222222 #3b2414 #f1e6cf #e5e5e2 #1f2124 #000000 #ffffff #dfe6f3",
        "hardware #c7cbd0 #b8955a #c9ced3 #b8955a #d4af37 #92979b #5f666b #555555 #d0d0d0 #8a94a8",
        "pilot #3d8bff #d22b2b #e0614f #d9822b #f0a030 #72c7cd #126a72 #0a246a #ffff00 #7aa2f7",
};

// Compares each shipped theme with the tables written out here, so a changed colour, name or
// position in the list fails. The order matters to other tests too: they take Studio Dark by index
// 5 and Studio Light by index 6.
TEST(BuiltinThemes, TheTenThemesAsTheyShip) {
    const std::vector<Theme> themes = builtin_themes();
    // ASSERT, because the loop below indexes ten themes without a further check.
    ASSERT_EQ(themes.size(), 10u);
    struct Row {
        const char* id;
        const char* name;
        bool dark;
        Texture texture;
    };
    const Row rows[] = {
        {"blackface-65", "Blackface '65", true, Texture::Vinyl},   {"tweed-57", "Tweed '57", false, Texture::Tweed},
        {"custom-color", "Custom Color", false, Texture::Pearloid}, {"fernhollow", "Fernhollow", false, Texture::Walnut},
        {"sunburst-studio", "Sunburst Studio", true, Texture::Sunburst}, {"studio-dark", "Studio Dark", true, Texture::None},
        {"studio-light", "Studio Light", false, Texture::None},     {"classic-kelvane", "Classic Kelvane", false, Texture::None},
        {"high-contrast", "High Contrast", true, Texture::None},    {"midnight", "Midnight", true, Texture::None},
    };
    for (std::size_t i = 0; i < 10; ++i) {
        const Theme& t = themes[i];
        SCOPED_TRACE(t.id);
        EXPECT_EQ(t.id, rows[i].id);
        EXPECT_EQ(t.name, rows[i].name);
        EXPECT_EQ(t.dark, rows[i].dark);
        EXPECT_EQ(t.texture, rows[i].texture);
        EXPECT_EQ(t.format, "ortle-theme/1");
        EXPECT_EQ(t.author, "Tunvale");
        EXPECT_EQ(t.fonts.ui, "Segoe UI, system-ui, sans-serif");
        EXPECT_EQ(t.fonts.tab, t.id == "classic-kelvane" ? "Courier New, monospace" : "Cascadia Mono, Consolas, monospace");
        EXPECT_EQ(t.density, Density::Comfortable);
        EXPECT_TRUE(t.gradients.empty());
        // The palette, hardware roles of themes 6–10 derived.
        std::map<std::string, std::string> expected;
        // Picks one column of the palette table: after the role, it reads i + 1 colours and keeps
        // the last. For the third theme, i = 2, the `panel` row passes #212225 and #efe6d2 and
        // keeps #e3efe9.
        for (const char* row : kPalettes) {
            std::istringstream words(row);
            std::string role, colour;
            words >> role;
            for (std::size_t k = 0; k <= i; ++k) words >> colour;
            expected[role] = colour;
        }
        // Whole maps are compared, so an extra or missing role fails as well as a wrong colour. In
        // the last five columns frame equals panel, grille and knob equal border, knob-pointer
        // equals ink, hardware equals muted and pilot equals accent.
        EXPECT_EQ(t.colors, expected);
        // Passes the check unchanged and with no warning.
        auto checked = check_theme(t);
        // An unchanged theme without warnings means that it sets every role, reaches the contrast
        // aims and is already in the form the check returns.
        ASSERT_TRUE(checked) << checked.error();
        EXPECT_EQ(checked->theme, t);
        EXPECT_EQ(checked->warnings, std::vector<std::string>{});
    }
    EXPECT_EQ(builtin_themes(), themes);
    // The roles in the colour editor's order.
    const auto roles = theme_role_help();
    ASSERT_EQ(roles.size(), 25u);
    std::string order;
    // The roles are joined into one string so that a single comparison covers both their names and
    // their order; each name is followed by a blank, hence the one at the end.
    for (const TextPair& r : roles) order += std::string(r.first) + " ";
    EXPECT_EQ(order,
              "editor panel ink muted accent playhead string bar border selected-track selection cursor danger warning ok "
              "meter-low meter-mid meter-high ai frame grille knob knob-pointer hardware pilot ");
    EXPECT_EQ(roles[9].second, "the current track's background");
    EXPECT_EQ(roles[19].second, "header strip and panel frames (under the texture)");
}

TEST(BuiltinThemes, AHardwareRoleTheTableGivesIsKept) {
    // `frame` has its own colour, so it must not be replaced by that of `panel`. `knob-pointer`
    // has none and takes the #333333 of `ink`.
    const TextPair colours[] = {{"panel", "#111111"}, {"frame", "#222222"}, {"ink", "#333333"}, {"panel", "#444444"}};
    const Theme t = make_builtin_theme("x", "X", true, colours, "mono");
    EXPECT_EQ(t.colors.at("frame"), "#222222");
    EXPECT_EQ(t.colors.at("panel"), "#444444");  // a role given twice: the later pair
    EXPECT_EQ(t.colors.at("knob-pointer"), "#333333");
    EXPECT_FALSE(t.colors.contains("knob"));  // its source, border, is not in the table
}

// Three digits are the short form, in which each digit is doubled: `#abc` is aa bb cc, or 170,
// 187, 204. Six digits give an opaque colour and eight add alpha as the last pair; the other
// lengths listed are refused. White space is dropped at both ends but not between digits.
TEST(ThemeColours, TheColourSyntax) {
    struct Case {
        const char* text;
        std::optional<Rgba> colour;
    };
    const Case cases[] = {
        {"#FFF", Rgba{255, 255, 255, 255}}, {"#abc", Rgba{170, 187, 204, 255}}, {"#a1B2c3", Rgba{0xa1, 0xb2, 0xc3, 255}},
        {"#11223344", Rgba{0x11, 0x22, 0x33, 0x44}}, {" #112233\t", Rgba{0x11, 0x22, 0x33, 255}},
        {"\xE3\x80\x80#000\xC2\xA0", Rgba{0, 0, 0, 255}},  // ideographic and no-break spaces are white space
        {"#ffff", std::nullopt}, {"112233", std::nullopt}, {"#11223", std::nullopt}, {"#gg0000", std::nullopt},
        {"", std::nullopt}, {"   ", std::nullopt}, {"#", std::nullopt}, {"#12 345", std::nullopt},
        {"##123456", std::nullopt}, {"#1122334455", std::nullopt}, {"black", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_color(c.text), c.colour) << c.text;
}

// Contrast is (L1 + 0.05) / (L2 + 0.05) with the lighter luminance on top, so the order of the
// arguments doesn't matter. Black and white give 1.05 / 0.05 = 21, and equal colours give 1.
TEST(ThemeColours, ContrastFollowsTheWcagDefinition) {
    const Rgba black{0, 0, 0, 255}, white{255, 255, 255, 255};
    EXPECT_DOUBLE_EQ(contrast_ratio(black, white), 21.0);
    EXPECT_DOUBLE_EQ(contrast_ratio(white, black), 21.0);
    EXPECT_DOUBLE_EQ(contrast_ratio(white, white), 1.0);
    // These two greys lie on either side of the 4.5 limit, which is why the tests of the check use
    // them again.
    EXPECT_NEAR(contrast_ratio(*parse_color("#777777"), white), 4.48, 0.005);
    EXPECT_NEAR(contrast_ratio(*parse_color("#767676"), white), 4.54, 0.005);
    // Alpha is ignored; the linear segment below 0.03928 (10/255 is 0.0392).
    EXPECT_DOUBLE_EQ(contrast_ratio(*parse_color("#77777700"), white), contrast_ratio(*parse_color("#777777"), white));
    // With three equal channels the weights add up to 1, so the luminance is that of one channel:
    // 10/255 divided by 12.92, on the linear segment. Pure red leaves just its own weight, 0.2126.
    EXPECT_DOUBLE_EQ(relative_luminance(Rgba{10, 10, 10, 255}), 10 / 255.0 / 12.92);
    EXPECT_NEAR(relative_luminance(Rgba{255, 0, 0, 255}), 0.2126, 1e-12);
}

// ---- the check

Theme light_theme() { return builtin_themes()[6]; }  // studio-light: every role, no warning

// Ink of the given colour on a white editor, over a black panel it reads well on.
void on_white(Theme& t, const char* ink) {
    // Keeps the other two checked pairs out of the way: on black, both greys used with it have a
    // ratio above 4.5, and white `muted` reaches 21. So `ink` on `editor` is the one pair that can
    // warn.
    t.colors["editor"] = "#ffffff";
    t.colors["ink"] = ink;
    t.colors["panel"] = "#000000";
    t.colors["muted"] = "#ffffff";
}

// One edit to a theme that passes, with its expected outcome. `what` names the row in a failure's
// trace.
struct CheckCase {
    const char* what;
    std::function<void(Theme&)> change;
    std::string error;                  // empty: passes
    std::vector<std::string> warnings;  // when it passes
};

// Each row breaks one thing or stands just inside a limit, such as 8 stops against 9 or equal
// positions against falling ones. Messages and their order are compared exactly, because an error
// ends the check at the first problem while warnings pile up.
TEST(ThemeCheck, ErrorsAndWarnings) {
    // Expected for #777777 on white. The ratio is about 4.48, so it misses the aim of 4.5, but the
    // message rounds it to one decimal and shows 4.5 on both sides.
    const std::string kLow = "\"ink\" on \"editor\" is hard to read (contrast 4.5:1, aim for 4.5:1).";
    const CheckCase cases[] = {
        {"format theme/1", [](Theme& t) { t.format = "theme/1"; }, "Not a Tunvale theme.", {}},
        {"format with another version", [](Theme& t) { t.format = "ortle-theme/7"; }, "", {}},
        {"blank name", [](Theme& t) { t.name = " \t\xE2\x80\x83"; }, "The theme needs a name.", {}},
        {"the name is checked before the colours", [](Theme& t) { t.name = ""; t.colors["ink"] = "x"; },
         "The theme needs a name.", {}},
        {"a bad colour", [](Theme& t) { t.colors["ink"] = "black"; }, "\"ink\" isn't a colour: black (use #rrggbb).", {}},
        {"the first bad colour in byte order",
         [](Theme& t) { t.colors["selection"] = "red"; t.colors["selected-track"] = "blue"; },
         "\"selected-track\" isn't a colour: blue (use #rrggbb).", {}},
        {"an unknown role with a bad colour", [](Theme& t) { t.colors["shadow"] = "black"; },
         "\"shadow\" isn't a colour: black (use #rrggbb).", {}},
        {"an unknown role is dropped silently", [](Theme& t) { t.colors["shadow"] = "#000000"; }, "", {}},
        {"one stop", [](Theme& t) { t.gradients["header"] = Gradient{0, {{"#000", 0}}}; },
         "Gradient \"header\" needs 2 to 8 colour stops.", {}},
        {"nine stops", [](Theme& t) { t.gradients["header"] = Gradient{0, std::vector<GradientStop>(9, {"#000", 0})}; },
         "Gradient \"header\" needs 2 to 8 colour stops.", {}},
        {"eight stops", [](Theme& t) { t.gradients["meter"] = Gradient{0, std::vector<GradientStop>(8, {"#000", 0})}; },
         "", {}},
        {"a stop's colour", [](Theme& t) { t.gradients["accent"] = Gradient{0, {{"#000", 0}, {"#12", 1}}}; },
         "Gradient \"accent\": #12 isn't a colour (use #rrggbb).", {}},
        {"a position past 1", [](Theme& t) { t.gradients["frame"] = Gradient{0, {{"#000", 0}, {"#fff", 1.5f}}}; },
         "Gradient \"frame\": stop positions go from 0 to 1.", {}},
        {"a position below 0", [](Theme& t) { t.gradients["frame"] = Gradient{0, {{"#000", -0.01f}, {"#fff", 1}}}; },
         "Gradient \"frame\": stop positions go from 0 to 1.", {}},
        {"positions out of order", [](Theme& t) { t.gradients["highway"] = Gradient{0, {{"#000", 0.6f}, {"#fff", 0.4f}}}; },
         "Gradient \"highway\": stops must be in order.", {}},
        {"an angle past the float range",
         [](Theme& t) { t.gradients["meter"] = Gradient{std::numeric_limits<float>::infinity(), {{"#000", 0}, {"#fff", 1}}}; },
         "Gradient \"meter\": the angle is out of range.", {}},
        {"equal positions", [](Theme& t) { t.gradients["playhead"] = Gradient{0, {{"#000", 0.5f}, {"#fff", 0.5f}}}; },
         "", {}},
        {"a place gradients don't go, even with bad stops",
         [](Theme& t) { t.gradients["sidebar"] = Gradient{0, {{"x", 7}}}; },
         "", {"Gradient \"sidebar\" isn't a place gradients go; it's ignored."}},
        {"an error after a warning drops the warning",
         [](Theme& t) {
             // Gradients are visited in key order, so `aside` comes up first and would earn its
             // warning; the error for `header` must then be the whole result. The empty `aside` is
             // no error itself, as stops aren't checked in a place that is ignored.
             t.gradients["aside"] = Gradient{0, {}};
             t.gradients["header"] = Gradient{0, {}};
         },
         "Gradient \"header\" needs 2 to 8 colour stops.", {}},
        {"a missing role, light", [](Theme& t) { t.colors.erase("frame"); }, "",
         {"\"frame\" wasn't set; using Studio Light's."}},
        {"a missing role, dark",
         [](Theme& t) {
             // Replaces the whole theme with the dark Studio Dark, as the base theme is light. The
             // missing role must then be filled from the dark default and not from Studio Light.
             t = builtin_themes()[5];
             t.colors.erase("pilot");
         },
         "", {"\"pilot\" wasn't set; using Studio Dark's."}},
        {"#777777 on white", [](Theme& t) { on_white(t, "#777777"); }, "", {kLow}},
        {"#767676 on white", [](Theme& t) { on_white(t, "#767676"); }, "", {}},
        {"muted on panel below 3", [](Theme& t) { t.colors["muted"] = "#eeeeee"; t.colors["panel"] = "#ffffff"; }, "",
         {"\"muted\" on \"panel\" is hard to read (contrast 1.2:1, aim for 3:1)."}},
        {"all three pairs, in order",
         [](Theme& t) {
             // Four equal colours bring each pair down to the lowest ratio, 1.0, so all three
             // contrast warnings appear at once and their order shows.
             t.colors["editor"] = "#777777";
             t.colors["panel"] = "#777777";
             t.colors["ink"] = "#777777";
             t.colors["muted"] = "#777777";
         },
         "",
         {"\"ink\" on \"editor\" is hard to read (contrast 1.0:1, aim for 4.5:1).",
          "\"ink\" on \"panel\" is hard to read (contrast 1.0:1, aim for 4.5:1).",
          "\"muted\" on \"panel\" is hard to read (contrast 1.0:1, aim for 3:1)."}},
        {"warnings in the order gradient, missing, contrast",
         [](Theme& t) {
             // The map is replaced before `on_white` adds `ink`; the other way round, `ink` would
             // be lost. Four of the 25 roles are then set, so 21 warnings follow, in the order of
             // `theme_role_help` and not by name.
             t.colors = {{"editor", "#ffffff"}, {"panel", "#000000"}, {"muted", "#ffffff"}};
             on_white(t, "#777777");
             // Added in reverse, but the warnings come in key order, `aside` before `zebra`.
             t.gradients["zebra"] = Gradient{0, {}};
             t.gradients["aside"] = Gradient{0, {}};
         },
         "",
         {"Gradient \"aside\" isn't a place gradients go; it's ignored.",
          "Gradient \"zebra\" isn't a place gradients go; it's ignored.", "\"accent\" wasn't set; using Studio Light's.",
          "\"playhead\" wasn't set; using Studio Light's.", "\"string\" wasn't set; using Studio Light's.",
          "\"bar\" wasn't set; using Studio Light's.", "\"border\" wasn't set; using Studio Light's.",
          "\"selected-track\" wasn't set; using Studio Light's.", "\"selection\" wasn't set; using Studio Light's.",
          "\"cursor\" wasn't set; using Studio Light's.", "\"danger\" wasn't set; using Studio Light's.",
          "\"warning\" wasn't set; using Studio Light's.", "\"ok\" wasn't set; using Studio Light's.",
          "\"meter-low\" wasn't set; using Studio Light's.", "\"meter-mid\" wasn't set; using Studio Light's.",
          "\"meter-high\" wasn't set; using Studio Light's.", "\"ai\" wasn't set; using Studio Light's.",
          "\"frame\" wasn't set; using Studio Light's.", "\"grille\" wasn't set; using Studio Light's.",
          "\"knob\" wasn't set; using Studio Light's.", "\"knob-pointer\" wasn't set; using Studio Light's.",
          "\"hardware\" wasn't set; using Studio Light's.", "\"pilot\" wasn't set; using Studio Light's.", kLow}},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a fresh copy, so no edit carries over to the next one.
        Theme theme = light_theme();
        c.change(theme);
        auto checked = check_theme(theme);
        // A row that expects an error ends here, since a failed check has no warnings to compare.
        // An empty `error` means that the theme must pass.
        if (!c.error.empty()) {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error(), c.error);
            continue;
        }
        ASSERT_TRUE(checked) << checked.error();
        EXPECT_EQ(checked->warnings, c.warnings);
    }
}

// Looks at the theme the check hands back, not at its messages: what is rewritten, filled in or
// dropped, and what is left as it was given.
TEST(ThemeCheck, TheNormalisedTheme) {
    Theme theme = light_theme();
    theme.format = "ortle-theme/7";
    theme.name = "  Mine  ";
    theme.id = "Not A Slug";
    theme.author = "Me";
    theme.colors.erase("pilot");
    theme.colors["shadow"] = "#000000";
    theme.colors["ink"] = " #111111 ";
    theme.gradients["sidebar"] = Gradient{10, {{"#000", 0}, {"#fff", 1}}};
    theme.gradients["header"] = Gradient{12.5f, {{"#000", 0}, {"#fff", 1}}};
    auto checked = check_theme(theme);
    ASSERT_TRUE(checked) << checked.error();
    // Copied after the edits, so whatever isn't changed below must come back untouched. That
    // includes the blanks in the name and round the `ink` colour, the id that is no slug, the
    // author and the `header` gradient.
    Theme expected = theme;
    expected.format = "ortle-theme/1";
    expected.colors.erase("shadow");
    // Studio Light's `pilot`, the seventh colour of that row in the palette table, fills the
    // erased role.
    expected.colors["pilot"] = "#126a72";
    // A gradient in an unknown place is removed from the result even when its stops are valid,
    // just as the unknown role `shadow` is.
    expected.gradients.erase("sidebar");
    EXPECT_EQ(checked->theme, expected);
}

}  // namespace
}  // namespace ortle::desktop::theme_format_test

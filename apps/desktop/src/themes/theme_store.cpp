/*
 * Keeps the user's themes as JSON files in one folder and looks themes up by id among the built-in
 * ones and those files. Lookups go through find_theme, which tries the built-in themes first and
 * then reads the folder afresh, so changes on disk show at the next call. Saving runs check_theme
 * first and names the file after the id's slug. Nothing is cached or locked.
 */
#include "themes/theme_store.hpp"

#include <algorithm>
#include <system_error>

#include "app/document_names.hpp"
#include "app/folders.hpp"
#include "app/text_bytes.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/slug.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/document/files.hpp"
#include "themes/builtin_themes.hpp"

namespace ortle::desktop {

namespace fs = std::filesystem;

namespace {

// Must stay the id of a built-in theme, because current_theme dereferences the lookup of it
// without a test.
constexpr std::string_view kDefaultThemeId = "studio-dark";

// The pieces of the mapped text joined by single hyphens, cut to `limit` characters with no
// hyphen left at the end.
std::string slug_within(std::string_view text, std::size_t limit) {
    std::string mapped;
    base::append_slug_chars(text, mapped);
    std::string slug;
    for (char c : mapped) {
        // Skips hyphens at the start and repeated ones, so "--a---b" becomes "a-b". The cut below
        // can leave a hyphen last, which is why trimming comes after it.
        if (c == '-' && (slug.empty() || slug.back() == '-')) continue;
        slug += c;
    }
    if (slug.size() > limit) slug.resize(limit);
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    return slug.empty() ? std::string("theme") : slug;
}

bool is_builtin_id(std::string_view id) {
    for (const Theme& t : builtin_themes())
        if (t.id == id) return true;
    return false;
}

}  // namespace

// Only works out the path; save_user_theme creates the folder when it is first needed.
base::Result<fs::path> themes_dir(const Environment& env) {
    const auto data = app_data_folder(env);
    if (!data) return base::fail(kNoDataFolderText);
    return *data / "themes";
}

std::string theme_slug(std::string_view text) { return slug_within(text, kThemeIdLength); }

std::vector<Theme> load_user_themes(const fs::path& folder) {
    std::vector<Theme> themes;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A folder that is missing or cannot be opened counts as having no themes.
    if (ec) return themes;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path& path = it->path();
        if (path.extension() != ".json") continue;
        auto bytes = read_whole_file(path.string(), kMaxThemeFileBytes);
        if (!bytes) continue;
        auto theme = parse_theme(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        // The check works on a copy and serves only as a filter: the theme kept is the one read,
        // with its gaps unfilled and the warnings dropped. A file that fails is passed over
        // without a message.
        if (!theme || !check_theme(*theme)) continue;
        themes.push_back(std::move(*theme));
    }
    std::vector<std::string> keys;
    keys.reserve(themes.size());
    for (const Theme& t : themes) keys.push_back(base::to_lower_case(t.name));
    std::vector<std::size_t> order(themes.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indices, so each name is lowercased once and no Theme moves until the order is known.
    // Names that differ only in case keep the order in which the directory gave them.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<Theme> sorted;
    sorted.reserve(themes.size());
    for (std::size_t i : order) sorted.push_back(std::move(themes[i]));
    return sorted;
}

// The id inside the file decides, not the file name. A user theme that carries a built-in id is
// hidden by the built-in one.
std::optional<Theme> find_theme(const fs::path& folder, std::string_view id) {
    for (Theme& t : builtin_themes())
        if (t.id == id) return std::move(t);
    for (Theme& t : load_user_themes(folder))
        if (t.id == id) return std::move(t);
    return std::nullopt;
}

base::Result<ThemeWithWarnings> save_user_theme(const fs::path& folder, Theme theme) {
    auto checked = check_theme(std::move(theme));
    if (!checked) return checked;
    const Theme& normal = checked->theme;
    std::string file_id = base::is_blank(normal.id) ? theme_slug(normal.name) : theme_slug(normal.id);
    // Keeps a saved theme from being hidden by a built-in one: the slug "midnight" is stored as
    // midnight-custom.json. The id is set before the JSON is written, so file name and content
    // agree.
    if (is_builtin_id(file_id)) file_id += "-custom";
    checked->theme.id = file_id;

    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return base::fail(base::os_error_text(ec.value()));
    const std::string text = theme_to_pretty_json(checked->theme);
    ORTLE_TRY(base::write_file_safely(folder / (file_id + ".json"), bytes_of(text)));
    return checked;
}

std::string unique_theme_id(const fs::path& folder, std::string_view name) {
    const std::string base_id = theme_slug(name);
    if (!find_theme(folder, base_id)) return base_id;
    for (std::size_t n = 2;; ++n) {
        const std::string suffix = "-" + std::to_string(n);
        // The name is cut to leave room for the suffix, so the number survives in long names: "-2"
        // takes two characters from the limit, "-10" three.
        const std::string candidate = slug_within(name, kThemeIdLength - suffix.size()) + suffix;
        if (!find_theme(folder, candidate)) return candidate;
    }
}

Theme current_theme(const fs::path& folder) {
    std::string text;
    if (auto bytes = read_whole_file((folder / "current.txt").string(), kMaxThemeFileBytes)) {
        text.assign(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        if (!base::is_valid_utf8(text)) text.clear();
    }
    // A missing, oversized or non-UTF-8 file leaves the text empty. When no theme has the id, as
    // after its file was deleted, the default is used.
    if (auto found = find_theme(folder, base::trim_white_space(text))) return std::move(*found);
    return std::move(*find_theme(folder, kDefaultThemeId));
}

}  // namespace ortle::desktop

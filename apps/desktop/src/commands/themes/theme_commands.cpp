/*
 * Lists, reads, selects, copies, imports, exports and deletes themes, which are either built in or
 * kept as files in one themes folder. A handler goes through in_themes, which finds that folder
 * and runs a body on it, so the bodies take a plain path and know nothing of the app. Bodies that
 * need an existing theme look it up with find_theme and answer an unknown id with the same
 * sentence. Changes go straight to the disk, and no theme is cached here between calls.
 */
#include "commands/themes/theme_commands.hpp"

#include <system_error>
#include <utility>

#include "app/document_names.hpp"
#include "app/text_bytes.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"
#include "ortle/document/files.hpp"
#include "themes/builtin_themes.hpp"
#include "themes/theme_store.hpp"
#include "workspaces/workspace_files.hpp"

namespace ortle::desktop {

namespace fs = std::filesystem;

namespace {

// Shared by the bodies below so that an unknown id reads the same whichever command met it.
base::Unexpected<std::string> no_theme(const std::string& id) {
    return base::fail(base::fill("No theme {}.", id));
}

// Gives the return type of in_themes: a body's plain value type T becomes Result<T>, leaving room
// for the folder lookup to fail.
template <class T>
struct AsResult {
    using type = base::Result<T>;
};
// A body that already returns a Result keeps its type. Thus themes_list_body yields
// Result<vector<ThemeListEntry>>, while theme_get_body stays Result<Theme> instead of becoming a
// Result inside a Result.
template <class T>
struct AsResult<base::Result<T>> {
    using type = base::Result<T>;
};

// The body run on the themes folder and the arguments, or the folder lookup's sentence.
template <class Body, class... Args>
auto in_themes(const App& app, Body body, const Args&... args) {
    using Out = typename AsResult<decltype(body(std::declval<const fs::path&>(), args...))>::type;
    auto folder = themes_dir(app.environment());
    // The body does not run without a folder; the lookup's error is moved into the body's own
    // result type.
    if (!folder) return Out(base::fail(std::move(folder).error()));
    return Out(body(*folder, args...));
}

}  // namespace

std::vector<std::pair<std::string, std::string>> theme_tokens_body() { return table_to_pairs(theme_role_help()); }

// The flag passed with each entry tells built-in themes (true) from the user's (false). User
// themes are loaded from the folder again at each call, so files added or removed since the last
// one show up.
std::vector<ThemeListEntry> themes_list_body(const fs::path& folder) {
    std::vector<ThemeListEntry> entries;
    for (const Theme& t : builtin_themes()) entries.push_back(theme_list_entry(t, true));
    for (const Theme& t : load_user_themes(folder)) entries.push_back(theme_list_entry(t, false));
    return entries;
}

base::Result<Theme> theme_get_body(const fs::path& folder, const std::string& id) {
    // The result is the caller's own theme, moved out of the lookup; changing it changes nothing
    // stored.
    if (auto found = find_theme(folder, id)) return std::move(*found);
    return no_theme(id);
}

base::Result<Theme> theme_set_current_body(const fs::path& folder, const std::string& id) {
    auto found = find_theme(folder, id);
    // Checked before the folder is created, so an unknown id leaves the disk untouched.
    if (!found) return no_theme(id);
    std::error_code ec;
    // The folder may be missing while only built-in themes have been used, and the file below
    // needs it.
    fs::create_directories(folder, ec);
    if (ec) return base::fail(base::os_error_text(ec.value()));
    // Writes the id carried by the theme that was found, not the text that was asked for. A failed
    // write returns its error, and the theme is moved out only after this line has used its id.
    ORTLE_TRY(base::write_file_safely(folder / "current.txt", bytes_of(found->id)));
    return std::move(*found);
}

base::Result<Theme> theme_duplicate_body(const fs::path& folder, const std::string& id, const std::string& name) {
    auto found = find_theme(folder, id);
    if (!found) return no_theme(id);
    // The copy keeps whatever is not replaced below, so its colours are those of the source.
    Theme copy = std::move(*found);
    // The id is made from the name as given, while the stored name is trimmed: " Dusk " is kept as
    // "Dusk". The new id is what keeps the copy from being saved over its source.
    copy.id = unique_theme_id(folder, name);
    copy.name = base::trim_white_space(name);
    copy.author.clear();
    ORTLE_TAKE(stored, save_user_theme(folder, std::move(copy)));
    // Only the theme is returned; warnings from the save are dropped here, whereas an import
    // passes them on.
    return std::move(stored.theme);
}

base::Result<ThemeWithWarnings> theme_import_body(const fs::path& folder, const std::string& path) {
    // The size limit applies to the read itself, so an oversized file fails here and never reaches
    // the parser.
    auto bytes = read_whole_file(path, kMaxThemeFileBytes);
    if (!bytes) return base::fail(base::fill("Could not read {}: {}", path, bytes.error()));
    // The view points into bytes, which must outlive the parsing below.
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // Some editors put a byte order mark at the start of a text file; it is not part of the JSON,
    // so it is stepped over.
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    auto theme = parse_theme(text);
    if (!theme) return base::fail(base::fill("Not a Tunvale theme: {}", theme.error()));
    // Any id in the file is replaced, so importing the same file twice makes two themes instead of
    // overwriting the first.
    theme->id = unique_theme_id(folder, theme->name);
    return save_user_theme(folder, std::move(*theme));
}

base::Result<void> theme_export_body(const fs::path& folder, const std::string& id, const std::string& path) {
    auto found = find_theme(folder, id);
    if (!found) return no_theme(id);
    // The text is complete before the target is opened, so an unknown id or a formatting step
    // never involves the file.
    const std::string text = theme_to_pretty_json(*found);
    // Gives the open, write and commit steps the same sentence, with the path and the reason
    // filled in.
    const auto failed = [&](const std::string& reason) {
        return base::fail(base::fill("Could not write {}: {}", path, reason));
    };
    // Through a temporary name beside the target: a failed write leaves a file already there whole.
    auto writer = base::SafeFileWriter::open_unique(path);
    if (!writer) return failed(writer.error());
    if (auto wrote = writer->write(bytes_of(text)); !wrote) return failed(wrote.error());
    // The target takes the new text only at the commit, so success is reported no earlier than
    // this.
    if (auto committed = writer->commit(); !committed) return failed(committed.error());
    return {};
}

base::Result<void> theme_delete_body(const fs::path& folder, const std::string& id) {
    // Tested before any file is looked at, so a built-in id gets this sentence rather than "No
    // theme".
    for (const Theme& t : builtin_themes())
        if (t.id == id) return base::fail("Built-in themes can't be deleted.");
    // The file name comes from the slug of the id, so this must stay in step with the naming used
    // when user themes are saved.
    const fs::path file = folder / (theme_slug(id) + ".json");
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return no_theme(id);
    // remove also returns false, without an error, when the file has vanished since the test
    // above. That counts as success, since the theme is gone either way.
    if (!fs::remove(file, ec) && ec) return base::fail(base::os_error_text(ec.value()));
    return {};
}

// The bodies are passed to in_themes by name, and the folder is looked up at each call. The two
// workspace commands bypass it because they work only on the path the caller gives.
void register_theme_commands(CommandSet& commands) {
    using S = std::string;
    declare(commands, {"theme_tokens", Sync, Family::AddIns, Plain},
            make_handler([] { return theme_tokens_body(); }));
    declare(commands, {"themes_list", Sync, Family::AddIns, Plain},
            make_handler([](App& a) { return in_themes(a, themes_list_body); }, app_handle()));
    declare(commands, {"theme_get", Sync, Family::AddIns, Plain},
            make_handler([](App& a, S id) { return in_themes(a, theme_get_body, id); }, app_handle(),
                         arg<S>("id")));
    declare(commands, {"theme_current", Sync, Family::AddIns, Plain},
            make_handler([](App& a) { return in_themes(a, current_theme); }, app_handle()));
    declare(commands, {"theme_set_current", Sync, Family::AddIns, Plain},
            make_handler([](App& a, S id) { return in_themes(a, theme_set_current_body, id); }, app_handle(),
                         arg<S>("id")));
    // No body of its own: save_user_theme already has the shape in_themes expects, a folder
    // followed by the theme.
    declare(commands, {"theme_save", Sync, Family::AddIns, Plain},
            make_handler([](App& a, Theme theme) { return in_themes(a, save_user_theme, theme); },
                         app_handle(), arg<Theme>("theme")));
    declare(commands, {"theme_duplicate", Sync, Family::AddIns, Plain},
            make_handler([](App& a, S id, S name) { return in_themes(a, theme_duplicate_body, id, name); },
                         app_handle(), arg<S>("id"), arg<S>("name")));
    declare(commands, {"theme_import", Sync, Family::AddIns, Plain},
            make_handler([](App& a, S path) { return in_themes(a, theme_import_body, path); }, app_handle(),
                         arg<S>("path")));
    declare(commands, {"theme_export", Sync, Family::AddIns, Plain},
            make_handler([](App& a, S id, S path) { return in_themes(a, theme_export_body, id, path); },
                         app_handle(), arg<S>("id"), arg<S>("path")));
    declare(commands, {"theme_delete", Sync, Family::AddIns, Plain},
            make_handler([](App& a, S id) { return in_themes(a, theme_delete_body, id); }, app_handle(),
                         arg<S>("id")));
    declare(commands, {"workspace_export", Sync, Family::AddIns, Plain},
            make_handler([](S path, S text) { return export_workspace(path, text); }, arg<S>("path"),
                         arg<S>("text")));
    declare(commands, {"workspace_import", Sync, Family::AddIns, Plain},
            make_handler([](S path) { return import_workspace(path); }, arg<S>("path")));
}

}  // namespace ortle::desktop

/*
 * Finds, reads and reshapes the catalogue of built-in plug-ins, and compares plug-in paths as
 * plain text. `known_plugins` is the tolerant way in: it locates the folder, has the file read and
 * parsed, and turns a failure at either step into none, dropping the sentence that
 * `read_builtin_json` returns. The list it gives feeds the marks and slot records. Nothing is
 * cached or shared between calls.
 */
#include "plugins/builtin_plugins.hpp"

#include <system_error>

#include "app/document_names.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/document/files.hpp"

namespace ortle::desktop {

namespace {

// A catalogue larger than this is not read: a few dozen plug-ins stay far below it.
constexpr std::uint64_t kMaxCatalogue = 16u << 20;

// The file's top record: {"plugins":[…]}, or [[…]].
struct Catalogue {
    std::vector<BuiltinPlugin> plugins;
};

auto describe_json(json::Tag<Catalogue>) {
    return json::record<Catalogue>("Catalogue", json::field("plugins", &Catalogue::plugins)).all_defaulted();
}

}  // namespace

base::Result<std::vector<BuiltinPlugin>> read_builtin_json_text(std::string_view text) {
    ORTLE_TAKE(catalogue, json::read_text<Catalogue>(text));
    // A member of a local is not moved implicitly on return; without the move the whole list would
    // be copied.
    return std::move(catalogue.plugins);
}

base::Result<std::vector<BuiltinPlugin>> read_builtin_json(const std::filesystem::path& folder) {
    const auto bytes = read_whole_file((folder / std::string(kBuiltinCatalogueFile)).string(), kMaxCatalogue);
    if (!bytes) return base::fail(fmt::format("builtin.json: {}", bytes.error()));
    // The view borrows `bytes`, which outlives the parse; the records own their strings.
    auto list = read_builtin_json_text(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!list) return base::fail(fmt::format("builtin.json: {}", list.error()));
    return list;
}

std::optional<std::filesystem::path> builtin_plugins_dir(const std::optional<std::filesystem::path>& resource_folder) {
    if (!resource_folder) return std::nullopt;
    auto folder = *resource_folder / std::string(kBuiltinFolder);
    std::error_code ec;
    // With the error code, a missing folder or failed lookup answers false instead of throwing.
    if (!std::filesystem::is_regular_file(folder / std::string(kBuiltinCatalogueFile), ec)) return std::nullopt;
    return folder;
}

std::optional<BuiltinList> known_plugins(const std::optional<std::filesystem::path>& resource_folder) {
    auto folder = builtin_plugins_dir(resource_folder);
    if (!folder) return std::nullopt;
    auto list = read_builtin_json(*folder);
    if (!list) return std::nullopt;
    return BuiltinList{std::move(*folder), std::move(*list)};
}

BuiltinMarks builtin_marks(const BuiltinList& list) {
    BuiltinMarks marks{list.folder, {}};
    marks.plugins.reserve(list.plugins.size());
    for (const BuiltinPlugin& p : list.plugins) marks.plugins.push_back({p.id, p.name, p.bundle});
    return marks;
}

std::optional<ShippedPluginEntry> builtin_slot_record(const std::filesystem::path& folder, const BuiltinPlugin& plugin) {
    // Checked before the join, since `/` with an absolute right side would discard `folder`.
    if (plugin.bundle.empty() || !is_plain_relative_path(plugin.bundle)) return std::nullopt;
    const std::filesystem::path path = folder / plugin.bundle;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    return ShippedPluginEntry{plugin.id,     plugin.name,     base::decode_utf8_lossy(path.string()),
                              plugin.class_ids, plugin.bundle, plugin.former_bundles};
}

// Works on the text alone, without touching the disk: "/a//./b/" becomes "/a/b", and "a/../b"
// stays as it is.
std::string normalize_path(std::string_view path) {
    std::string out;
    const bool rooted = !path.empty() && path.front() == '/';
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") {
            if (!out.empty() || rooted) out += '/';
            out += part;
        }
        // After the last component this is one past the size, which ends the loop.
        start = end + 1;
    }
    // No component was left: "//" gives "/", "./" gives ".", and an empty path stays empty.
    if (out.empty() && !path.empty()) out = rooted ? "/" : ".";
    return out;
}

// "/x/Foo.vst3/" gives "Foo.vst3"; "/" gives an empty string.
std::string file_name_lower(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace ortle::desktop

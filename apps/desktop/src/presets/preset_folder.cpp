/*
 * Keeps presets as JSON files in folders and finds them by the name stored inside each file, not
 * by the file's own name. Lookup builds on listing, listing on the scan, and the scan reads and
 * parses every ".json" file afresh, so nothing is cached and changes on disk show at once. Writes
 * go through a temporary file beside the target. The functions here do not take preset_lock
 * themselves: a caller that changes a folder holds it from its first lookup to its last write.
 */
#include "presets/preset_folder.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "app/document_names.hpp"
#include "app/folders.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"
#include "ortle/document/files.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"

namespace ortle::desktop {

namespace fs = std::filesystem;

namespace {

// The extension after the last dot of the file name; a name without a dot, or whose only dot
// leads it (".json"), has none.
bool has_json_extension(const fs::path& path) {
    const std::string name = path.filename().string();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    // The case counts, and "Lead.json.tmp" has the extension "tmp", which keeps temporary files
    // out of every listing.
    return std::string_view(name).substr(dot + 1) == "json";
}

base::Result<std::string> read_text(const fs::path& path) {
    ORTLE_TAKE(bytes, read_whole_file(path.string(), kMaxPresetFileBytes));
    return std::string(bytes.begin(), bytes.end());
}

fs::path temporary_of(const fs::path& path) {
    fs::path temporary = path;
    temporary.replace_extension("json.tmp");
    return temporary;
}

}  // namespace

std::mutex& preset_lock() {
    // Built on the first call, which C++ makes thread-safe, and shared by all callers. It is not
    // recursive: a holder that calls code locking it again would block itself.
    static std::mutex lock;
    return lock;
}

base::Result<fs::path> presets_dir(const Environment& env) {
    const auto data = app_data_folder(env);
    if (!data) return base::fail(kNoDataFolderText);
    return *data / "Presets";
}

std::optional<std::string> preset_entry_name(std::string_view text) {
    auto value = json::parse_text(text);
    if (!value) return std::nullopt;
    const json::Value* name = value->get("name");
    if (name == nullptr || !name->is_string()) return std::nullopt;
    return *name->as_string();
}

std::optional<PresetEntry> read_preset_entry(const fs::path& path) {
    auto text = read_text(path);
    if (!text) return std::nullopt;
    auto name = preset_entry_name(*text);
    if (!name) return std::nullopt;
    return PresetEntry{std::move(*name), path};
}

std::vector<PresetEntry> scan_preset_folder(const fs::path& folder) {
    std::vector<PresetEntry> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return entries;
    // The error_code forms keep a failing listing from throwing; the entries gathered before the
    // failure are still returned.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path& path = it->path();
        if (!has_json_extension(path)) continue;
        if (auto entry = read_preset_entry(path)) entries.push_back(std::move(*entry));
    }
    return entries;
}

std::vector<PresetEntry> list_presets(const fs::path& folder) {
    std::vector<PresetEntry> entries = scan_preset_folder(folder);
    // Each name is lowered once and paired with its index, so the sort does no case conversion and
    // moves no entries. The names "b", "A" give the keys ("b", 0), ("a", 1), sorted to the indexes
    // 1, 0. Names that differ only in case keep the order of the scan.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) keys.emplace_back(base::to_lower_case(entries[i].name), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<PresetEntry> sorted;
    sorted.reserve(entries.size());
    for (const auto& key : keys) sorted.push_back(std::move(entries[key.second]));
    return sorted;
}

// Every call scans and parses the whole folder. Among presets of equal name the first in list
// order wins.
std::optional<PresetEntry> find_preset(const fs::path& folder, std::string_view name) {
    const std::string_view wanted = base::trim_white_space(name);
    for (PresetEntry& entry : list_presets(folder))
        if (entry.name.size() == wanted.size() && base::equal_ignoring_ascii_case(entry.name, wanted))
            return std::move(entry);
    return std::nullopt;
}

fs::path free_preset_path(const fs::path& folder, std::string_view stem) {
    auto taken = [](const fs::path& path) {
        // symlink_status does not follow links, so a dangling link counts as taken. A status that
        // fails for another reason counts as free; otherwise a folder refusing every query would
        // keep the loop below running.
        std::error_code ec;
        return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
    };
    // The extension is appended, not replaced: the stem "v1.2" gives "v1.2.json", where
    // replace_extension would cut it to "v1.json".
    fs::path candidate = folder / (std::string(stem) + ".json");
    for (std::uint64_t counter = 2; taken(candidate); ++counter)
        candidate = folder / base::fill("{} {}.json", stem, counter);
    return candidate;
}

base::Result<void> write_preset_json(const fs::path& path, const json::Value& document) {
    const std::string text = json::write_pretty(document);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return base::write_file_safely(path, temporary_of(path), std::span<const std::uint8_t>(bytes, text.size()));
}

base::Result<json::Value> read_stored_preset(const fs::path& path) {
    ORTLE_TAKE(text, read_text(path));
    auto value = json::parse_text(text);
    if (!value) return base::fail(base::fill("The preset file is damaged: {}", value.error()));
    return std::move(*value);
}

base::Result<void> rename_preset_file(const fs::path& folder, const fs::path& path, const std::string& new_name,
                                      bool replace) {
    std::optional<fs::path> replaced;
    // The paths are compared as written, so `path` must be spelled as the listing of `folder`
    // gives it, as an entry from find_preset is. Otherwise the preset could be taken for another
    // one of the same name.
    if (auto other = find_preset(folder, new_name); other && other->path != path) {
        if (!replace) return base::fail(base::fill("A preset called \"{}\" already exists.", new_name));
        replaced = std::move(other->path);
    }
    ORTLE_TAKE(document, read_stored_preset(path));
    json::Object* object = document.as_object();
    if (object == nullptr) return base::fail("The preset file is damaged: it holds no JSON object.");
    // Only "name" changes; the other members are written back as they were read.
    object->insert("name", json::Value(new_name));
    if (auto written = write_preset_json(path, document); !written)
        return base::fail(base::fill("Could not rename the preset: {}", written.error()));
    // The other preset goes only once the renamed one is safely in place, so a failed rewrite
    // loses neither.
    if (replaced) {
        std::error_code ec;
        fs::remove(*replaced, ec);
        // The rewrite already stands when the removal fails, so the error does not mean that the
        // old name is back.
        if (ec) return base::fail(base::os_error_text(ec.value()));
    }
    return {};
}

}  // namespace ortle::desktop

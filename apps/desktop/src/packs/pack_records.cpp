/*
 * Reads and writes the JSON documents that record installed packs, and judges the paths and links
 * a pack names. The records in "packs" are the source and "bundled.json" is derived from them, so
 * a changed record shows there only once write_bundled_json has run after it. A document on disk
 * that can't be read counts as absent, while a write that fails returns a sentence. Nothing is
 * kept in memory between calls: each one reads the folder afresh.
 */
#include "packs/pack_records.hpp"

#include <algorithm>
#include <set>
#include <span>
#include <system_error>

#include "app/text_bytes.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "packs/builtin_documents.hpp"
#include "packs/pack_index.hpp"
#include "packs/pack_source.hpp"
#include "plugins/plain_path.hpp"

namespace ortle::desktop {

namespace {

// A record or state larger than this is not read: the largest pack's record stays far below it.
constexpr std::uint64_t kMaxDocument = 16u << 20;

struct PackDefinitions {
    std::vector<PackDef> packs;
};

auto describe_json(json::Tag<PackDefinitions>) {
    return json::record<PackDefinitions>("PackDefinitions", json::field("packs", &PackDefinitions::packs));
}

std::string error_text(const std::error_code& ec) { return base::os_error_text(ec.value()); }

// The one way in for records, the state and pack texts, so the limit (16 << 20 = 16,777,216 bytes)
// holds for all three.
std::optional<std::string> read_document(const std::filesystem::path& path) {
    return read_file_bytes(path, kMaxDocument);
}

// Appends to one list through the whole recursion, which keeps the order of the walk. For {"a":
// [{"path": "x"}], "path": {"path": "y"}} the list is just "x": the outer "path" holds an object,
// and the continue skips it.
void collect_paths(const json::Value& value, std::vector<std::string>& paths) {
    if (const auto* array = value.as_array()) {
        for (const json::Value& item : *array) collect_paths(item, paths);
    } else if (const auto* object = value.as_object()) {
        for (const auto& [key, member] : object->entries()) {
            if (key == "path") {
                if (const auto* text = member.as_string()) paths.push_back(*text);
                continue;
            }
            collect_paths(member, paths);
        }
    }
}

}  // namespace

base::Result<std::vector<PackDef>> read_pack_definitions(std::string_view text) {
    ORTLE_TAKE(defs, json::read_text<PackDefinitions>(text));
    return std::move(defs.packs);
}

base::Result<std::vector<PackDef>> builtin_pack_definitions() {
    return read_pack_definitions(builtin_pack_definitions_text());
}

base::Result<PackManifest> read_pack_manifest(std::string_view bytes) { return json::read_text<PackManifest>(bytes); }

std::string pack_manifest_text(const PackManifest& manifest) { return json::write_pretty(manifest); }

// A caller can't tell a damaged state from one never written: both come back with `migrated` false
// and empty lists.
PacksState read_packs_state(const std::filesystem::path& folder) {
    const auto bytes = read_document(folder / std::string(kPacksStateFile));
    if (!bytes) return {};
    auto state = json::read_text<PacksState>(*bytes);
    if (!state) return {};
    return std::move(*state);
}

std::string packs_state_text(const PacksState& state) { return json::write_pretty(state); }

base::Result<void> write_packs_state(const std::filesystem::path& folder, const PacksState& state) {
    std::error_code ec;
    // A folder that already exists is no error here, so this can run before every write.
    std::filesystem::create_directories(folder, ec);
    if (ec) return base::fail(error_text(ec));
    const auto path = folder / std::string(kPacksStateFile);
    return base::write_file_safely(path, path.string() + ".tmp", bytes_of(packs_state_text(state)));
}

base::Result<void> pack_manifest_json(const std::filesystem::path& folder, const PackManifest& manifest) {
    const auto records = folder / std::string(kPackRecordsFolder);
    std::error_code ec;
    std::filesystem::create_directories(records, ec);
    if (ec) return base::fail(error_text(ec));
    // The name is the id with ".json" added (not put in place of an extension: "a.b" gives
    // "a.b.json").
    const auto path = records / (manifest.pack + ".json");
    // A temporary file left by a write cut short ends in ".tmp", so installed_packs passes over
    // it.
    auto written = base::write_file_safely(path, path.string() + ".tmp", bytes_of(pack_manifest_text(manifest)));
    if (!written) return base::fail("Could not save the pack's record: " + written.error());
    return {};
}

// Sorts twice: by file name, then stably by the pack's place among the definitions. With
// definitions guitar, drums and records drums, guitar, zeta, the ranks are 1, 0, 2 and the result
// is guitar, drums, zeta.
std::vector<PackManifest> installed_packs(const std::filesystem::path& folder, const std::vector<PackDef>& definitions) {
    std::vector<std::pair<std::string, PackManifest>> found;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder / std::string(kPackRecordsFolder), ec);
    // Before the first installation there is no "packs" folder; that gives an empty list, not a
    // failure.
    if (ec) return {};
    std::vector<std::filesystem::path> entries;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        if (it->path().extension() == ".json") entries.push_back(it->path());
    }
    // Linux lists a folder in no set order: the records are taken in the order of their names.
    std::sort(entries.begin(), entries.end());
    std::vector<PackManifest> records;
    for (const auto& entry : entries) {
        const auto bytes = read_document(entry);
        // One unreadable record doesn't hide the others; its pack just counts as not installed.
        if (!bytes) continue;
        auto record = read_pack_manifest(*bytes);
        if (record) records.push_back(std::move(*record));
    }
    const auto rank = [&](const PackManifest& m) {
        for (std::size_t i = 0; i < definitions.size(); ++i)
            if (definitions[i].id == m.pack) return i;
        // One past the last position, so a pack the definitions lack sorts after all the known
        // ones.
        return definitions.size();
    };
    // Must stay a stable sort: unknown packs share one rank, and only stability keeps them in name
    // order.
    std::stable_sort(records.begin(), records.end(),
                     [&](const PackManifest& a, const PackManifest& b) { return rank(a) < rank(b); });
    return records;
}

std::vector<PackManifest> installed_packs(const std::filesystem::path& folder) {
    auto definitions = builtin_pack_definitions();
    // Without definitions every record has rank 0, so the list is still complete, in name order.
    return installed_packs(folder, definitions ? *definitions : std::vector<PackDef>{});
}

std::string bundled_json_text(const std::vector<PackManifest>& records) {
    bundled::Manifest manifest;
    for (const PackManifest& record : records)
        manifest.plugins.insert(manifest.plugins.end(), record.sets.begin(), record.sets.end());
    return json::write_pretty(manifest);
}

base::Result<void> write_bundled_json(const std::filesystem::path& folder) {
    const auto records = installed_packs(folder);
    const auto path = folder / std::string(kBundledManifestFile);
    if (records.empty()) {
        std::error_code ec;
        // With `ec` passed, a file that isn't there is no error, and a failed deletion goes
        // unreported.
        std::filesystem::remove(path, ec);
        return {};
    }
    auto written = base::write_file_safely(path, path.string() + ".tmp", bytes_of(bundled_json_text(records)));
    if (!written) return base::fail("Could not update the plugin list: " + written.error());
    return {};
}

// `seen` answers whether a path was met before, while the vector keeps the order. A licence that
// is also listed among the files therefore appears once, at its place among the files.
std::vector<std::string> pack_file_paths(const std::vector<BundledPlugin>& sets) {
    std::vector<std::string> paths;
    std::set<std::string, std::less<>> seen;
    const auto add = [&](const std::string& p) {
        if (seen.insert(p).second) paths.push_back(p);
    };
    for (const BundledPlugin& set : sets) {
        for (const BundledFile& file : set.files) add(file.path);
        // An empty path added here would make check_pack_manifest refuse a pack whose set names no
        // licence.
        if (!set.licence_file.empty()) add(set.licence_file);
        for (const auto& [name, layout] : set.layouts) add(layout);
    }
    return paths;
}

// Works on the names alone and never looks at the disk. For a link at "lib/x/a" with target
// "../../b", `at` goes from lib, x to lib, to nothing, then to b: inside. One more ".." would find
// `at` empty and be refused.
bool link_stays_inside(std::string_view path, std::string_view target) {
    if (target.starts_with('/')) return false;
    // The folder that holds the link, as names from the pack's root.
    std::vector<std::string_view> at = plain_components(path);
    if (!at.empty()) at.pop_back();
    std::size_t start = 0;
    // `<=` allows for the empty part after a final "/"; it also ends the loop, as `start` goes one
    // past the size after the last part.
    while (start <= target.size()) {
        std::size_t end = target.find('/', start);
        if (end == std::string_view::npos) end = target.size();
        const std::string_view part = target.substr(start, end - start);
        start = end + 1;
        // Windows paths give both characters a meaning, which a walk that splits at "/" alone
        // would miss.
        if (part.find_first_of(":\\") != std::string_view::npos) return false;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // Refused at once, even if later names would lead back in; pop_back on an empty vector
            // would also be undefined.
            if (at.empty()) return false;
            at.pop_back();
            continue;
        }
        at.push_back(part);
    }
    return !at.empty();
}

bool is_installable_pack_path(std::string_view path) {
    const auto parts = plain_components(path);
    if (parts.empty()) return false;
    // Only the first name is tested: ".x/a" is refused, "a/.x" passes.
    if (parts.front().starts_with('.')) return false;
    if (parts.front() == kPackRecordsFolder) return false;  // a file "packs" would block every record
    // The bookkeeping files lie directly in the data folder, so "lib/bundled.json" is allowed.
    if (parts.size() == 1)
        for (const std::string_view kept : kPackBookkeepingFiles)
            if (parts.front() == kept) return false;
    return true;
}

base::Result<void> check_pack_manifest(const PackManifest& manifest, std::string_view expected_pack) {
    if (manifest.pack != expected_pack)
        return base::fail("That zip is the " + manifest.pack + " pack, not " + std::string(expected_pack) + ".");
    if (manifest.platform != kPackPlatform)
        return base::fail("That pack is for " + manifest.platform + "; this computer needs the " +
                          std::string(kPackPlatform) + " one.");
    if (manifest.format != 1) return base::fail("That pack is for a newer Tunvale: update Tunvale first.");
    std::vector<std::string> named = pack_file_paths(manifest.sets);
    for (const PackLink& link : manifest.links) named.push_back(link.path);
    named.insert(named.end(), manifest.executables.begin(), manifest.executables.end());
    for (const std::string& path : named)
        if (!is_installable_pack_path(path)) return base::fail("The pack names a file outside its folder: " + path);
    // Runs after the loop above, so each link's own path is already known to be plain when its
    // folder is worked out from it.
    for (const PackLink& link : manifest.links)
        if (!link_stays_inside(link.path, link.target))
            return base::fail("The pack has a link that points outside it: " + link.path);
    return {};
}

std::vector<std::string> collect_json_paths(const json::Value& value) {
    // A value tree is at most 128 levels deep (the reader's limit), so the walk may recurse.
    std::vector<std::string> paths;
    collect_paths(value, paths);
    return paths;
}

void remove_empty_folders(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return;
    // The children are gathered first, so nothing is deleted from a folder while it is being
    // listed.
    std::vector<std::filesystem::path> children;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code type_ec;
        if (it->symlink_status(type_ec).type() == std::filesystem::file_type::directory) children.push_back(it->path());
    }
    for (const auto& child : children) {
        // Children before parents: with a/b/c all empty, c goes, which empties b, then a. A file
        // in b keeps both b and a.
        remove_empty_folders(child);
        std::error_code remove_ec;
        std::filesystem::remove(child, remove_ec);  // only an empty folder goes
    }
}

std::string read_pack_text(const std::filesystem::path& folder, std::string_view relative) {
    // Tested before the path is joined to `folder`, so a path that isn't plain never reaches the
    // disk.
    if (relative.empty() || !is_plain_relative_path(relative)) return {};
    auto bytes = read_document(folder / std::string(relative));
    if (!bytes || !base::is_valid_utf8(*bytes)) return {};
    return std::move(*bytes);
}

}  // namespace ortle::desktop

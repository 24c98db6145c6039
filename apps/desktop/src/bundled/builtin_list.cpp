/*
 * Builds the answers about the built-in plug-ins from the catalogue that known_plugins finds for
 * the resource folder. The list copies each plug-in's credits and hashes its files, the guide
 * lookup goes from an id to a PDF path, and opening a guide runs that lookup first. Paths in the
 * catalogue are tested as plain relative ones before the file checks and the guide lookup join
 * them to the folder.
 */
#include "bundled/builtin_list.hpp"

#include <system_error>

#include "app/links.hpp"
#include "ortle/base/try.hpp"
#include "plugins/plain_path.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/sha256.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/utf8.hpp"
#include "packs/pack_records.hpp"
#include "plugins/builtin_plugins.hpp"

namespace ortle::desktop {

namespace {

namespace fs = std::filesystem;

// The path is tested before the disk is touched, so one that is not plain is never looked up. With
// the error code a failed lookup answers false and does not throw.
bool names_regular_file(const fs::path& folder, std::string_view relative) {
    if (relative.empty() || !is_plain_relative_path(relative)) return false;
    std::error_code ec;
    return fs::is_regular_file(join_names(folder, relative), ec);
}

bool ends_in_pdf(std::string_view path) {
    constexpr std::string_view kPdf = ".pdf";
    // The length has to be compared first: for a shorter path the unsigned subtraction would wrap
    // and substr would throw. "Guide.PDF" has 9 characters, so the last 4 from index 5 are
    // compared.
    return path.size() >= kPdf.size() && base::equal_ignoring_ascii_case(path.substr(path.size() - kPdf.size()), kPdf);
}

}  // namespace

BuiltinPluginEntry builtin_plugin_entry(const fs::path& folder, const BuiltinPlugin& plugin) {
    BuiltinPluginEntry entry;
    entry.id = plugin.id;
    entry.name = plugin.name;
    entry.kind = plugin.kind;
    entry.vendor = plugin.vendor;
    for (const std::string& author : plugin.authors) {
        // The separator depends on the text so far, not on the index, so an empty first author
        // leaves no leading comma.
        if (!entry.by.empty()) entry.by += ", ";
        entry.by += author;
    }
    entry.copyright = plugin.copyright;
    // The readable licence name wins; the licence field stands in when there is none. Components
    // below follow the same rule.
    entry.licence = plugin.licence_name.empty() ? plugin.licence : plugin.licence_name;
    entry.licence_text = read_pack_text(folder, plugin.licence_file);
    entry.version = plugin.version;
    entry.source = plugin.source;
    entry.source_published = plugin.source.starts_with("https://");
    entry.blurb = plugin.blurb;
    entry.description = plugin.description;
    entry.has_guide = names_regular_file(folder, plugin.guide);
    entry.components.reserve(plugin.components.size());
    for (const BuiltinComponent& c : plugin.components) {
        entry.components.push_back({c.name, c.version, c.licence_name.empty() ? c.licence : c.licence_name, c.url,
                                    c.note, read_pack_text(folder, c.licence_file)});
    }
    return entry;
}

BuiltinPluginsReply builtin_plugins_body(const std::optional<fs::path>& resource_folder) {
    BuiltinPluginsReply reply;
    const auto list = known_plugins(resource_folder);
    if (!list) return reply;
    for (const BuiltinPlugin& plugin : list->plugins) {
        for (const StagedFile& file : plugin.files) {
            // Tested before joining, so a path that leads out of the folder is reported and never
            // read.
            if (!is_plain_relative_path(file.path)) {
                reply.problems.push_back(fmt::format("{}: {} is outside the folder", plugin.name, file.path));
                continue;
            }
            const auto digest = base::file_sha256_hex(join_names(list->folder, file.path));
            if (!digest)
                reply.problems.push_back(fmt::format("{}: {} is missing", plugin.name, file.path));
            else if (!digest_matches(*digest, file.sha256))
                reply.problems.push_back(fmt::format("{}: {} doesn't match its checksum", plugin.name, file.path));
        }
    }
    reply.plugins.reserve(list->plugins.size());
    // Every plug-in is listed, those with problem lines too.
    for (const BuiltinPlugin& plugin : list->plugins) reply.plugins.push_back(builtin_plugin_entry(list->folder, plugin));
    return reply;
}

base::Result<fs::path> builtin_guide_path(const std::optional<fs::path>& resource_folder, std::string_view id) {
    const auto list = known_plugins(resource_folder);
    if (!list) return base::fail(std::string(kNoBuiltinPluginsText));
    for (const BuiltinPlugin& plugin : list->plugins) {
        // Current and former ids are compared plug-in by plug-in, so an earlier plug-in's former
        // id wins over a later one's current id.
        const bool matches =
            plugin.id == id || std::find(plugin.former_ids.begin(), plugin.former_ids.end(), id) != plugin.former_ids.end();
        if (!matches) continue;
        // Only the first plug-in that answers to the id is considered.
        if (!ends_in_pdf(plugin.guide) || !names_regular_file(list->folder, plugin.guide)) break;
        return join_names(list->folder, plugin.guide);
    }
    // Reached for an unknown id and for a match whose guide is not usable; the caller gets the
    // same sentence for both.
    return base::fail(std::string(kNoBuiltinGuideText));
}

base::Result<void> open_builtin_guide_body(const std::optional<fs::path>& resource_folder, std::string_view id,
                                           const Environment& env) {
    ORTLE_TAKE(guide, builtin_guide_path(resource_folder, id));
    // The built-in folder is absolute, so the path never begins with "-".
    return open_in_browser(base::decode_utf8_lossy(guide.string()), env);
}

std::string third_party_notices_body(const std::optional<fs::path>& resource_folder) {
    if (!resource_folder) return {};
    return read_pack_text(*resource_folder, kThirdPartyNoticesFile);
}

}  // namespace ortle::desktop

/*
 * Decides whether a plug-in reference can be used as it stands or needs a copy with another path.
 * The decision sits in resolve_plugin_ref, which tries the shipped entries first, then the scanned
 * list by class id, then by file name. The functions that take the table lock it, pass its data
 * there and treat an empty answer as "use the reference unchanged". File existence is checked on
 * disk at each call, so the same table data can give another answer once a file appears or goes.
 */
#include "plugins/slots/slot_relink.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "ortle/project/checks/checks.hpp"
#include "plugins/builtin_plugins.hpp"
#include "plugins/slots/slot_start.hpp"

namespace ortle::desktop {

namespace {

// The four-iterator std::equal also compares lengths, so an id that is only a prefix of the other
// does not match. "5A1f" equals "5a1F"; letters outside A to Z must match exactly, whatever the
// locale.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// Whether `name` is the file name of one of the bundles (each given as the entry records it).
bool names_one_of(const std::string& name, const std::vector<std::string>& bundles) {
    // `name` must already have gone through file_name_lower, as only the bundle side is passed
    // through it here.
    return std::any_of(bundles.begin(), bundles.end(), [&](const std::string& b) { return file_name_lower(b) == name; });
}

project::PluginRef with_path(const project::PluginRef& plugin, std::string path) {
    project::PluginRef relinked = plugin;
    relinked.path = std::move(path);
    return relinked;
}

}  // namespace

bool plugin_path_exists(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    return std::filesystem::exists(path, ec) && !ec;
}

bool shipped_entry_matches(const ShippedPluginEntry& entry, const project::PluginRef& plugin) {
    if (plugin.format != "vst3") return false;
    // A class id, when present, settles the match alone: a reference with a foreign id is not
    // taken for the shipped plug-in even if its file is named like the bundle.
    if (!plugin.cid.empty())
        return std::any_of(entry.class_ids.begin(), entry.class_ids.end(),
                           [&](const std::string& id) { return ascii_equal_ignoring_case(id, plugin.cid); });
    const std::string name = file_name_lower(plugin.path);
    return name == file_name_lower(entry.bundle) || names_one_of(name, entry.former_bundles);
}

bool shipped_relink_needed(const ShippedPluginEntry& entry, const project::PluginRef& plugin) {
    if (!shipped_entry_matches(entry, plugin)) return false;
    // Tested before existence: if the installed copy itself is missing, the reference would
    // otherwise be replaced by an equal path and relink_project_plugins would report a change on
    // each run.
    if (normalize_path(plugin.path) == normalize_path(entry.path)) return false;
    if (!plugin_path_exists(plugin.path)) return true;
    // An old copy under a former name goes; an existing copy under the current name stays.
    return names_one_of(file_name_lower(plugin.path), entry.former_bundles);
}

std::optional<project::PluginRef> resolve_plugin_ref(const SlotTableData& data, const project::PluginRef& plugin) {
    for (const ShippedPluginEntry& entry : data.shipped) {
        if (!shipped_relink_needed(entry, plugin)) continue;
        project::PluginRef relinked = with_path(plugin, entry.path);
        relinked.name = entry.name;
        return relinked;
    }
    if (plugin.format == "fake") return std::nullopt;
    if (plugin_path_exists(plugin.path)) return std::nullopt;
    if (!plugin.cid.empty()) {
        const auto by_cid = std::find_if(data.known.begin(), data.known.end(), [&](const KnownPlugin& k) {
            return k.format == plugin.format && k.cid == plugin.cid;
        });
        // An id that was scanned ends the search even if its file is gone; only an id the scan
        // doesn't know falls through to the file name.
        if (by_cid != data.known.end()) {
            // The first scanned class of that id decides alone.
            if (plugin_path_exists(by_cid->path)) return with_path(plugin, by_cid->path);
            return std::nullopt;
        }
    }
    const std::string name = file_name_lower(plugin.path);
    // Without this, a path with no file name could match a scanned entry whose name is empty too.
    if (name.empty()) return std::nullopt;
    const auto by_name = std::find_if(data.known.begin(), data.known.end(), [&](const KnownPlugin& k) {
        return k.format == plugin.format && file_name_lower(k.path) == name;
    });
    if (by_name != data.known.end() && plugin_path_exists(by_name->path)) return with_path(plugin, by_name->path);
    return std::nullopt;
}

bool relink_project_plugins(PluginSlotTable& table, project::Project& project) {
    // Held over the whole loop, so that all references are resolved against the same scan.
    auto locked = table.lock();
    bool changed = false;
    // plugin_refs hands out the project's own references; the project is ours to change.
    for (const project::PluginRef* ref : project::plugin_refs(project)) {
        std::optional<project::PluginRef> relinked = resolve_plugin_ref(locked.data, *ref);
        if (!relinked) continue;
        *const_cast<project::PluginRef*>(ref) = std::move(*relinked);
        changed = true;
    }
    return changed;
}

std::optional<std::string> resolved_plugin_path(PluginSlotTable& table, const project::PluginRef& plugin) {
    auto locked = table.lock();
    std::optional<project::PluginRef> relinked = resolve_plugin_ref(locked.data, plugin);
    if (!relinked) return std::nullopt;
    return relinked->path;
}

bool plugin_available(PluginSlotTable& table, const project::PluginRef& plugin) {
    if (plugin.format == "fake") return plugin_path_exists(plugin.path);
    auto locked = table.lock();
    const project::PluginRef effective = resolve_plugin_ref(locked.data, plugin).value_or(plugin);
    // Both tests are needed, since unlisted_plugin gives no refusal for a missing file.
    return plugin_path_exists(effective.path) && !unlisted_plugin(locked.data, effective);
}

}  // namespace ortle::desktop

/*
 * Ties the plug-in state, the manifests on disk and the plug-in slots together. The two reply
 * bodies lock the state, load the cache file into it and then build their reply through
 * plugin_list_of, which reads the manifests again on every call. Scan results flow the other way,
 * from the state's entries into the slots. At start-up the built-in plug-ins reach the slots
 * before the rescan is queued.
 */
#include "plugins/plugin_bodies.hpp"

#include <cstdio>
#include <mutex>
#include <utility>

#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "plugins/builtin_plugins.hpp"
#include "plugins/plugin_folders.hpp"

namespace ortle::desktop {

namespace {


}  // namespace

std::optional<std::pair<std::filesystem::path, bundled::Manifest>> load_bundled_manifest(const PluginPlaces& places) {
    auto folder = bundled_plugins_dir(places.env, places.resources);
    if (!folder) return std::nullopt;
    // The reason for a failed read is dropped here, so callers see the same result as for an
    // absent folder.
    auto manifest = read_bundled_json(*folder);
    if (!manifest) return std::nullopt;
    return std::pair{std::move(*folder), std::move(*manifest)};
}

BundledMarks bundled_marks(const std::filesystem::path& folder, const bundled::Manifest& manifest) {
    BundledMarks marks{folder, {}};
    marks.sets.reserve(manifest.plugins.size());
    for (const BundledPlugin& set : manifest.plugins) {
        BundledMark mark{set.id, set.name, set.plugins, {}};
        mark.files.reserve(set.files.size());
        for (const BundledFile& file : set.files) mark.files.push_back(file.path);
        marks.sets.push_back(std::move(mark));
    }
    return marks;
}

PluginList plugin_list_of(const PluginsData& state, const PluginPlaces& places) {
    // Marks that cannot be loaded stay none: the list is still built, only without marks from that
    // side.
    std::optional<BundledMarks> bundled;
    if (const auto manifest = load_bundled_manifest(places)) bundled = bundled_marks(manifest->first, manifest->second);
    std::optional<BuiltinMarks> builtin;
    if (const auto list = known_plugins(places.resources)) builtin = builtin_marks(*list);
    return build_plugin_list(state, standard_plugin_folders(places.env), bundled, builtin);
}

PluginList plugin_list_body(Plugins& plugins, const PluginPlaces& places) {
    // The lock is released only after the returned list has been built, so no other holder can
    // change the entries halfway through.
    const std::lock_guard lock(plugins.mutex);
    load_plugin_cache(plugins.data, places.env);
    return plugin_list_of(plugins.data, places);
}

base::Result<PluginList> set_plugin_folders_body(Plugins& plugins, const PluginPlaces& places,
                                                 const std::vector<std::string>& folders) {
    const std::lock_guard lock(plugins.mutex);
    load_plugin_cache(plugins.data, places.env);
    // A refusal returns from here with its sentence; otherwise the list below already shows the
    // folders just stored.
    ORTLE_TRY(set_user_plugin_folders(plugins.data, folders));
    return plugin_list_of(plugins.data, places);
}

void publish_scanned_plugins(const PluginsData& state, PluginSlots& slots) {
    std::vector<KnownPlugin> known;
    for (const FileEntry& file : state.entries)
        for (const PluginInfo& info : file.plugins) known.push_back({info.format, info.cid, info.path});
    // Called with an empty list too, so that classes gone since the last scan do not linger in the
    // slots.
    slots.set_known_plugins(std::move(known));
}

void emit_scan_progress(const App& app, std::uint64_t done, std::uint64_t total, const std::filesystem::path& file) {
    app.emit(kPluginsScan, ScanProgress{done, total, base::decode_utf8_lossy(file.string())});
}

void start_up_rescan(const PluginRescan& rescan) {
    const auto list = rescan();
    if (!list) std::fprintf(stderr, "plugin scan: %s\n", list.error().c_str());
}

void init_plugins(const PluginPlaces& places, PluginSlots& slots, TaskRuntime& runtime, PluginRescan rescan) {
    std::vector<ShippedPluginEntry> shipped;
    if (const auto list = known_plugins(places.resources)) {
        for (const BuiltinPlugin& plugin : list->plugins) {
            // An entry without a bundle is passed over, as builtin_entry_for passes it over when
            // marking the list.
            if (plugin.bundle.empty()) continue;
            if (auto record = builtin_slot_record(list->folder, plugin)) shipped.push_back(std::move(*record));
        }
    }
    slots.set_shipped_plugins(std::move(shipped));
    // The function is moved into the task because the task may run after this call has returned,
    // when a reference to the parameter would dangle. An empty function is not queued, since
    // calling one throws std::bad_function_call.
    if (rescan) runtime.spawn_blocking(Task([rescan = std::move(rescan)] { start_up_rescan(rescan); }));
}

}  // namespace ortle::desktop

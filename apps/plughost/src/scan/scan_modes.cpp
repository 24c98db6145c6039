#include "scan/scan_modes.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <span>

#include "clap_host/clap_plugin.hpp"
#include "clap_host/clap_presets.hpp"
#include "lv2host/lv2_bundle.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"
#include "ortle/json/write/writer.hpp"
#include "scan/loaders.hpp"
#include "vst2host/vst2_plugin.hpp"
#include "vst3host/vst3_plugin.hpp"

namespace ortle::plughost {

base::Result<json::Value> list_lv2_classes(std::string_view path) {
    ORTLE_TAKE(plugins, read_lv2_bundle(std::filesystem::path(path)));
    json::Array classes;
    std::set<std::string_view> seen;
    for (const Lv2PluginDescription& plugin : plugins) {
        // A plug-in typed in the manifest and again in its own file is one class.
        if (!seen.insert(plugin.uri).second) continue;
        classes.emplace_back(json::Object{{"category", "Audio Module Class"},
                                          {"cid", plugin.uri},
                                          {"name", plugin.name},
                                          {"plugin", true},
                                          {"subCategories", plugin.instrument ? "Instrument" : "Fx"},
                                          {"vendor", plugin.vendor},
                                          {"version", plugin.version}});
    }
    return json::Value(std::move(classes));
}

namespace {

json::Object preset_result(json::Array dirs, json::Value presets) {
    return json::Object{{"dirs", json::Value(std::move(dirs))}, {"presets", std::move(presets)}};
}

base::Result<json::Object> list_lv2_presets(std::string_view path, std::string_view class_id) {
    ORTLE_TAKE(plugins, read_lv2_bundle(std::filesystem::path(path)));
    const Lv2PluginDescription* chosen = nullptr;
    for (const Lv2PluginDescription& plugin : plugins) {
        if (class_id.empty() || plugin.uri == class_id) {
            chosen = &plugin;
            break;
        }
    }
    if (chosen == nullptr) return base::fail(std::string(no_such_bundle_plugin_text));
    json::Array presets;
    for (const Lv2PresetDescription& preset : chosen->presets) {
        presets.emplace_back(json::Object{{"bank", ""}, {"id", preset.uri}, {"name", preset.label}});
    }
    return preset_result({}, json::Value(std::move(presets)));
}

base::Result<json::Object> list_clap_presets(std::string_view path, std::string_view class_id) {
    auto entry = open_clap_entry(path);
    if (!entry) return base::fail("Could not load " + std::string(path) + ": " + entry.error());
    ClapDiscovery found = discover_clap_presets(*entry, class_id);
    json::Array presets;
    for (const ClapPresetRecord& preset : found.presets) {
        presets.emplace_back(
            json::Object{{"bank", preset.bank}, {"id", clap_preset_id_text(preset)}, {"name", preset.name}});
    }
    json::Array dirs;
    for (std::string& dir : found.dirs) dirs.emplace_back(std::move(dir));
    return preset_result(std::move(dirs), json::Value(std::move(presets)));
}

}  // namespace

base::Result<json::Object> list_presets(std::string_view path, std::string_view kind, std::string_view class_id) {
    if (kind == "vst2") {
        ORTLE_TAKE(plugin, load_vst2(path, 48000.0, 1024));
        // The plug-in's own list holds entries only for two programs or more.
        return preset_result({}, plugin->preset_list());
    }
    if (kind == "vst3") {
        ORTLE_TAKE(plugin, load_vst3(path, class_id, 2, 48000.0, 1024));
        return preset_result({}, plugin->preset_list());
    }
    if (kind == "clap") return list_clap_presets(path, class_id);
    if (kind == "lv2") return list_lv2_presets(path, class_id);
    return base::fail("No presets for " + std::string(kind) + " plugins.");
}

bool write_listing_result(const std::string& out, const json::Value& value) {
    const std::string text = json::write_compact(value);
    const std::filesystem::path target(out);
    const std::filesystem::path temporary(out + ".writing");
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return base::write_file_safely(target, temporary, std::span(bytes, text.size())).has_value();
}

int run_scan_mode(const std::string& plugin_path, const std::string& out_path) {
    auto classes = list_classes(plugin_path);
    const json::Value result = classes ? json::Value(json::Object{{"classes", std::move(*classes)}})
                                       : json::Value(json::Object{{"error", classes.error()}});
    return write_listing_result(out_path, result) ? 0 : 3;
}

int run_presets_mode(const std::string& plugin_path, const std::string& kind, const std::string& class_id,
                     const std::string& out_path) {
    auto presets = list_presets(plugin_path, kind, class_id);
    const json::Value result =
        presets ? json::Value(std::move(*presets)) : json::Value(json::Object{{"error", presets.error()}});
    return write_listing_result(out_path, result) ? 0 : 3;
}

bool die_with_parent(int parent) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return true;
    // The parent may have ended before the request took hold: then nobody waits for the result.
    return ::getppid() == parent;
}

}  // namespace ortle::plughost

/*
 * Moves single presets between the Presets folder and standalone exchange files. An import reads
 * the file, checks its JSON, picks a free name and file, and stores only the embedded preset, all
 * under preset_lock; a file that fails a check leaves the folder untouched. An export finds the
 * stored preset by name, wraps it with its type, folder and plug-in identity, and writes the
 * result to the given path; it takes no lock because it changes nothing in the folder itself. Both
 * directions read through read_preset_json, so they share one size limit.
 */
#include "presets/preset_files.hpp"

#include <cerrno>
#include <mutex>
#include <system_error>
#include <utility>

#include "app/document_names.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"
#include "ortle/document/files.hpp"
#include "ortle/document/plugin_slot_refs.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/write/writer.hpp"
#include "ortle/project/effects/plugin_available.hpp"
#include "ortle/project/effects/preset_name.hpp"
#include "presets/chain_presets.hpp"
#include "presets/preset_folder.hpp"
#include "presets/preset_names.hpp"
#include "presets/preset_params.hpp"
#include "presets/preset_targets.hpp"

namespace ortle::desktop {

namespace fs = std::filesystem;

namespace {

// The trailing blank belongs to the prefix: "builtin x" matches and leaves "x" as the kind, while
// "builtinx" counts as a plug-in's folder.
constexpr std::string_view kBuiltinPrefix = "builtin ";

// substr clamps its length, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Null for an absent member and for one that is no string, so callers answer both with one
// sentence. The pointer leads into `value` and lasts no longer than it does.
const std::string* text_member(const json::Value& value, std::string_view key) {
    const json::Value* member = value.get(key);
    return member != nullptr ? member->as_string() : nullptr;
}

json::Value member_or_null(const json::Value& value, std::string_view key) {
    const json::Value* member = value.get(key);
    return member != nullptr ? *member : json::Value();
}

}  // namespace

base::Result<json::Value> read_preset_json(const fs::path& path) {
    const std::string shown = path.string();
    std::error_code ec;
    // The size is known before a byte is read: a huge file is never held in memory.
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return base::fail(base::fill("Could not read {}: {}", shown, base::os_error_text(ec.value())));
    // The limit itself still passes: 67108864 bytes are read, 67108865 are refused.
    if (size > kMaxPresetExchangeBytes) return base::fail("That file is too big to be a preset.");
    auto bytes = read_whole_file(shown, kMaxPresetExchangeBytes);
    if (!bytes) {
        // A file that grew past the limit since its size was taken.
        if (bytes.error() == base::os_error_text(EFBIG)) return base::fail("That file is too big to be a preset.");
        return base::fail(base::fill("Could not read {}: {}", shown, bytes.error()));
    }
    auto value = json::parse_text(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!value) return base::fail(base::fill("{} isn't a Tunvale preset.", shown));
    return std::move(*value);
}

base::Result<void> write_preset_file(const fs::path& path, const json::Value& value) {
    fs::path temporary = path;
    // replace_extension swaps only the last extension, so "Lead.tnvpreset" is written through
    // "Lead.tnvpreset.tmp" in the same folder.
    temporary.replace_extension("tnvpreset.tmp");
    const std::string text = json::write_pretty(value);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    if (auto written = base::write_file_safely(path, temporary, std::span<const std::uint8_t>(bytes, text.size()));
        !written)
        return base::fail(base::fill("Could not write {}: {}", path.string(), written.error()));
    return {};
}

base::Result<PresetImport> check_preset_import(const json::Value& file, const std::string& path) {
    // Only the unsigned number 1 passes; the text "1" or the number 2 gets the same sentence as a
    // missing member.
    const json::Value* version = file.get("tunvalePreset");
    if (version == nullptr || version->as_u64() == nullptr || *version->as_u64() != 1)
        return base::fail(base::fill("{} isn't a Tunvale preset (or comes from a newer Tunvale).", path));
    const std::string* type = text_member(file, "type");
    if (type == nullptr || (*type != "chain" && *type != "effect" && *type != "plugin"))
        return base::fail("The preset file is damaged (no type).");
    const json::Value* preset = file.get("preset");
    if (preset == nullptr || !preset->is_object()) return base::fail("The preset file is damaged (no preset).");

    PresetImport out;
    out.type = *type;
    if (*type == "chain") {
        out.folder = "chains";
    } else {
        const std::string* folder = text_member(file, "folder");
        if (folder == nullptr) return base::fail("The preset file is damaged (no folder).");
        // Made safe before any test: "../x" becomes "_x" and cannot leave the Presets folder.
        out.folder = safe_file_stem(*folder);
        const bool builtin = starts_with(out.folder, kBuiltinPrefix);
        // "builtin x" fits only the type "effect". A plug-in file naming "chains" is refused too,
        // since its preset would otherwise be filed among the chain presets.
        const bool fits = *type == "effect" ? builtin : !builtin && out.folder != "chains";
        if (!fits) return base::fail("The preset file is damaged (its folder doesn't match its type).");
    }
    if (*type == "effect") {
        const json::Value* params = preset->get("params");
        if (params == nullptr || !params->is_object()) return base::fail("The preset file is damaged (no settings).");
    } else if (*type == "plugin") {
        // Only the presence of "state" is tested; what kind of value it holds is not looked at.
        if (preset->get("state") == nullptr) return base::fail("The preset file is damaged (no settings).");
    } else {
        const json::Value* chain = preset->get("chain");
        if (chain == nullptr || !chain->is_array()) return base::fail("The preset file is damaged (no chain).");
    }
    const std::string* name = text_member(*preset, "name");
    // A missing name is checked as an empty one, so check_preset_name decides both cases.
    ORTLE_TAKE(checked,
               project::check_preset_name(name != nullptr ? std::string_view(*name) : std::string_view()));
    out.name = std::move(checked);

    if (*type == "effect") {
        // The folder test above has proved the prefix is there, so substr starts within the text:
        // "builtin x" gives "x". For a chain `of` stays empty.
        out.of = out.folder.substr(kBuiltinPrefix.size());
    } else if (*type == "plugin") {
        const json::Value* plugin = file.get("plugin");
        const std::string* plugin_name = plugin != nullptr ? text_member(*plugin, "name") : nullptr;
        // The plug-in's identity is optional in the file; without a readable name the folder
        // stands in for it.
        out.of = plugin_name != nullptr ? *plugin_name : out.folder;
    }
    out.preset = *preset;
    out.needs = member_or_null(file, "needs");
    return out;
}

// The counter goes on the original name, never on the last candidate: with "Warm" and "Warm (2)"
// present the answer is "Warm (3)", not "Warm (2) (2)". find_preset ignores ASCII case, so a
// stored "warm" blocks "Warm" as well. The answer holds only while the caller keeps preset_lock.
std::string unique_preset_name(const fs::path& folder, const std::string& name) {
    std::string candidate = name;
    for (std::uint64_t counter = 2; find_preset(folder, candidate); ++counter)
        candidate = base::fill("{} ({})", name, counter);
    return candidate;
}

base::Result<ImportedPreset> import_preset_file(const Environment& env, const project::PluginResolver& resolves,
                                                const std::string& path) {
    ORTLE_TAKE(root, presets_dir(env));
    // Held until the return, so no other holder of the lock can take the name or the file between
    // choosing them and writing. `resolves` runs under it as well and must not lock it again, as a
    // std::mutex is not recursive.
    const std::lock_guard lock(preset_lock());
    ORTLE_TAKE(file, read_preset_json(path));
    ORTLE_TAKE(checked, check_preset_import(file, path));

    const fs::path folder = root / checked.folder;
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The error code decides, not the return value, which is false for a folder that already
    // exists.
    if (ec) return base::fail(base::fill("Could not make {}: {}", folder.string(), base::os_error_text(ec.value())));
    const std::string name = unique_preset_name(folder, checked.name);
    // Listing and lookup go by the "name" inside the file, so it must match the name chosen here.
    // as_object() is not null because check_preset_import refused any preset that is no object.
    checked.preset.as_object()->insert("name", json::Value(name));
    // The file is made free separately from the name, as different names may share one stem.
    const fs::path target = free_preset_path(folder, safe_file_stem(name));
    if (auto written = write_preset_json(target, checked.preset); !written)
        return base::fail(base::fill("Could not save the preset: {}", written.error()));

    // The preset is already stored at this point: missing plug-ins are reported in a successful
    // answer and do not undo the import.
    std::vector<std::string> missing = missing_plugin_names(
        checked.needs, [&resolves](const json::Value& entry) { return project::plugin_available(resolves, entry); });
    return ImportedPreset{checked.type, name, checked.of, std::move(missing)};
}

// The resolver keeps a reference to `slots` and must not be called after they are gone.
project::PluginResolver plugin_resolver(PluginSlots& slots) {
    return [&slots](const project::PluginRef& ref) { return plugin_available(slots, ref); };
}

PresetImporter preset_importer() {
    // Docs is looked up on each call, not when the importer is made, so an importer created early
    // still finds a Docs that arrives later.
    return [](App& app, const std::string& path) -> base::Result<ImportedPreset> {
        // Without the document side there is no plug-in list: no needed plug-in is available.
        Docs* docs = app.states().find<Docs>();
        const project::PluginResolver resolves =
            docs != nullptr ? plugin_resolver(docs->engine().slots()) : project::PluginResolver();
        return import_preset_file(app.environment(), resolves, path);
    };
}

base::Result<void> export_user_preset_body(const App& app, Docs& docs, const targets::Target& target,
                                           const std::string& name, const std::string& path) {
    ORTLE_TAKE(scope, preset_scope(docs, target));
    ORTLE_TAKE(root, presets_dir(app.environment()));
    const auto stored = find_preset(root / scope.folder, name);
    if (!stored) return base::fail(base::fill("No preset \"{}\".", name));
    ORTLE_TAKE(preset, read_preset_json(stored->path));

    // Stays null for a target that is no Plugin and for a key the slots have no reference for. An
    // import accepts null here: an effect file takes `of` from its folder, a plug-in file falls
    // back to it.
    json::Value plugin;
    if (const auto* key = std::get_if<targets::Plugin>(&target)) {
        if (const auto ref = slot_plugin_ref(docs.engine().slots(), key->plugin))
            plugin = json::Object{{"cid", ref->cid}, {"format", ref->format}, {"name", ref->name}, {"vendor", ref->vendor}};
    }
    json::Object file;
    file.insert("tunvalePreset", json::Value(1));
    // The same prefix test decides the type here and checks it on import, so the two agree for a
    // folder beginning with "builtin ".
    file.insert("type", json::Value(starts_with(scope.folder, kBuiltinPrefix) ? "effect" : "plugin"));
    file.insert("folder", json::Value(scope.folder));
    file.insert("name", member_or_null(preset, "name"));
    file.insert("plugin", std::move(plugin));
    // Moved last, because the "name" member above is copied out of `preset`.
    file.insert("preset", std::move(preset));
    return write_preset_file(path, json::Value(std::move(file)));
}

base::Result<void> export_chain_preset_body(const App& app, const std::string& name, const std::string& path) {
    ORTLE_TAKE(root, presets_dir(app.environment()));
    const auto stored = find_preset(root / "chains", name);
    if (!stored) return base::fail(base::fill("No chain preset \"{}\".", name));
    ORTLE_TAKE(preset, read_preset_json(stored->path));
    json::Array needs;
    // The list is built from the chain before `preset` is moved into the file below, and it is
    // what import_preset_file later checks for missing plug-ins.
    for (json::Value& need : needed_plugins(member_or_null(preset, "chain"))) needs.push_back(std::move(need));
    json::Object file;
    file.insert("tunvalePreset", json::Value(1));
    file.insert("type", json::Value("chain"));
    file.insert("folder", json::Value("chains"));
    file.insert("name", member_or_null(preset, "name"));
    file.insert("needs", json::Value(std::move(needs)));
    file.insert("preset", std::move(preset));
    return write_preset_file(path, json::Value(std::move(file)));
}

}  // namespace ortle::desktop

/*
 * Carries out the commands that list, save, load, delete and rename a user's presets, and those
 * that list and load factory presets. A user-preset command first resolves its target to a scope
 * and a folder, then finds presets in that folder by name. Loading splits in two: a plug-in
 * receives its settings through its running slot before the document is told, while a built-in
 * effect gets new parameters in a copy of its chain, which is then stored whole. The commands that
 * change files resolve the folder, do their work and build the reply under one hold of
 * preset_lock.
 */
#include "presets/user_presets.hpp"

#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "app/document_names.hpp"
#include "app/text_bytes.hpp"
#include "effects/effect_catalog.hpp"
#include "effects/factory_presets.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"
#include "ortle/document/lent.hpp"
#include "ortle/document/plugin_slot_refs.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"
#include "ortle/project/effects/preset_name.hpp"
#include "presets/preset_folder.hpp"
#include "presets/preset_names.hpp"
#include "presets/preset_params.hpp"
#include "presets/preset_targets.hpp"

namespace ortle::desktop {

namespace fs = std::filesystem;

namespace {

std::string no_preset(const std::string& name) { return base::fill("No preset \"{}\".", name); }

// Only joins the path; save_user_preset_body is where the sub-folder gets created.
base::Result<fs::path> scope_folder(const App& app, const PresetScope& scope) {
    ORTLE_TAKE(root, presets_dir(app.environment()));
    return root / scope.folder;
}

// The target's scope and the folder its presets live in.
struct ScopedFolder {
    PresetScope scope;
    fs::path folder;
};

// The scope is resolved first, so a target without a usable effect fails with its own sentence
// before the Presets folder is asked for.
base::Result<ScopedFolder> scoped_folder(const App& app, Docs& docs, const targets::Target& target) {
    ORTLE_TAKE(scope, preset_scope(docs, target));
    ORTLE_TAKE(folder, scope_folder(app, scope));
    return ScopedFolder{std::move(scope), std::move(folder)};
}

PresetList names_of(const std::vector<PresetEntry>& entries) {
    PresetList list;
    list.reserve(entries.size());
    for (const PresetEntry& entry : entries) list.push_back({entry.name});
    return list;
}

// The slot's parameters with each value widened exactly (a value that is not finite is null).
json::Value params_value(const std::map<std::string, float>& params) {
    json::Object object;
    // The float nearest 0.1 is stored as about 0.10000000149, not as 0.1, and narrowing it again
    // gives back the same float.
    for (const auto& [id, value] : params) object.insert(id, json::Value(value));
    return json::Value(std::move(object));
}

// Replaces the parameter map of the effect at the target's position in a fresh copy of its chain
// and stores the chain.
base::Result<DocumentView> store_params(Docs& docs, Audio& audio, const targets::Target& target,
                                        project::EffectChain chain, std::map<std::string, float> params) {
    // The target must not be a plug-in key, for which target_position gives nothing to
    // dereference. Both callers have dealt with plug-in keys before they get here.
    const std::size_t position = *target_position(target);
    // The scope and this chain were read in separate steps under Docs, so the chain may have
    // become shorter in between. Position 2 in a chain now holding two effects ends here instead
    // of indexing past the end.
    if (position >= chain.size()) return base::fail("No such effect.");
    // The map is replaced, not merged: a parameter that the preset lacks does not keep the slot's
    // earlier value.
    chain[position].params = std::move(params);
    return commit_chain(docs, audio, target, std::move(chain));
}

base::Result<DocumentView> load_into_plugin(Docs& docs, const targets::Plugin& target, const json::Value& preset) {
    const json::Value* state = preset.get("state");
    if (state == nullptr) return base::fail("The preset file is damaged (no settings).");
    PluginSlots& slots = docs.engine().slots();
    // Has to be read before the plug-in is changed, as it serves both as the state to fall back on
    // and as the earlier half of the change handed to the document.
    ORTLE_TAKE(before, plugin_state(slots, target.plugin));
    const std::string sent = json::write_compact(*state);
    ORTLE_TRY(set_plugin_state(slots, target.plugin, sent));
    // Only settings the plug-in reports back go into the document. When it does not report them,
    // the load fails without a step, and the plug-in is given its settings from before again so
    // that it and the document still agree.
    auto after = plugin_state(slots, target.plugin);
    if (!after) {
        (void)set_plugin_state(slots, target.plugin, before);
        // The caller gets the error from reading the settings back; the outcome of restoring the
        // old ones is deliberately ignored.
        return base::fail(std::move(after).error());
    }
    return apply_preset_state(docs, {target.plugin, byte_copy(before), byte_copy(*after)});
}

base::Result<DocumentView> load_into_effect(Docs& docs, Audio& audio, const targets::Target& target,
                                            const PresetScope& scope, const json::Value& preset) {
    const json::Value* kind = preset.get("kind");
    // The kind is taken from the file, not inferred from its folder, so a preset copied over from
    // another effect's folder is refused. scope.kind is set here because plug-in targets took the
    // other path.
    if (kind == nullptr || !kind->is_string() || *kind->as_string() != *scope.kind)
        return base::fail("That preset is for another effect.");
    auto params = read_preset_params(preset);
    if (!params) return base::fail(base::fill("The preset file is damaged: {}", params.error()));
    ORTLE_TAKE(chain, target_chain(docs, target));
    const std::vector<EffectInfo> catalogue = docs.engine().catalogue();
    const EffectInfo* info = find_effect_info(catalogue, *scope.kind);
    if (info == nullptr) return base::fail("Unknown effect.");
    return store_params(docs, audio, target, std::move(chain), filter_preset_params(*params, info->params));
}

}  // namespace

base::Result<PresetList> user_presets_body(const App& app, Docs& docs, const targets::Target& target) {
    ORTLE_TAKE(scoped, scoped_folder(app, docs, target));
    const fs::path& folder = scoped.folder;
    return names_of(list_presets(folder));
}

base::Result<PresetList> save_user_preset_body(const App& app, Docs& docs, const targets::Target& target,
                                               const std::string& name) {
    // Checked before the lock is taken and the folder made, so a refused name leaves nothing
    // behind on disk.
    ORTLE_TAKE(checked, project::check_preset_name(name));
    // Held until the function returns, so no other save, rename or delete here can come between
    // choosing the path and writing to it.
    const std::lock_guard lock(preset_lock());
    ORTLE_TAKE(scoped, scoped_folder(app, docs, target));
    const PresetScope& scope = scoped.scope;
    const fs::path& folder = scoped.folder;
    std::error_code ec;
    // A folder that already exists is no error: ec stays clear and the save goes on.
    fs::create_directories(folder, ec);
    if (ec) return base::fail(base::fill("Could not make {}: {}", folder.string(), base::os_error_text(ec.value())));

    json::Object document;
    document.insert("name", json::Value(checked));
    if (const auto* plugin = std::get_if<targets::Plugin>(&target)) {
        ORTLE_TAKE(text, plugin_state(docs.engine().slots(), plugin->plugin));
        // Parsed so that the file holds the settings as nested JSON rather than as one quoted
        // string. Text that does not parse ends the save before a preset file is written.
        ORTLE_TAKE(state, json::parse_text(text));
        document.insert("plugin", json::Value(scope.folder));
        document.insert("state", std::move(state));
    } else {
        document.insert("kind", json::Value(*scope.kind));
        document.insert("params", params_value(scope.params));
    }

    // The lookup goes by preset name, not by file name. "A+B" and "A_B" share the stem "A_B", yet
    // saving the second must not overwrite the first, so a name not found gets a free path.
    const auto existing = find_preset(folder, checked);
    const fs::path path = existing ? existing->path : free_preset_path(folder, safe_file_stem(checked));
    if (auto written = write_preset_json(path, json::Value(std::move(document))); !written)
        return base::fail(base::fill("Could not save the preset: {}", written.error()));
    return names_of(list_presets(folder));
}

base::Result<DocumentView> load_user_preset_body(const App& app, Docs& docs, Audio& audio,
                                                 const targets::Target& target, const std::string& name) {
    ORTLE_TAKE(scoped, scoped_folder(app, docs, target));
    const PresetScope& scope = scoped.scope;
    const fs::path& folder = scoped.folder;
    const auto entry = find_preset(folder, name);
    if (!entry) return base::fail(no_preset(name));
    ORTLE_TAKE(preset, read_stored_preset(entry->path));
    // From here on the scope matters only to built-in effects; a plug-in is addressed by its slot.
    if (const auto* plugin = std::get_if<targets::Plugin>(&target)) return load_into_plugin(docs, *plugin, preset);
    return load_into_effect(docs, audio, target, scope, preset);
}

base::Result<PresetList> delete_user_preset_body(const App& app, Docs& docs, const targets::Target& target,
                                                 const std::string& name) {
    const std::lock_guard lock(preset_lock());
    ORTLE_TAKE(scoped, scoped_folder(app, docs, target));
    const fs::path& folder = scoped.folder;
    const auto entry = find_preset(folder, name);
    if (!entry) return base::fail(no_preset(name));
    std::error_code ec;
    // A file that vanished after the lookup counts as deleted, since remove then returns false
    // without setting ec.
    fs::remove(entry->path, ec);
    if (ec) return base::fail(base::os_error_text(ec.value()));
    return names_of(list_presets(folder));
}

base::Result<PresetList> rename_user_preset_body(const App& app, Docs& docs, const targets::Target& target,
                                                 const std::string& from, const std::string& to, bool replace) {
    // Only the new name is checked; the old one merely has to match a stored preset.
    ORTLE_TAKE(checked, project::check_preset_name(to));
    const std::lock_guard lock(preset_lock());
    ORTLE_TAKE(scoped, scoped_folder(app, docs, target));
    const fs::path& folder = scoped.folder;
    const auto source = find_preset(folder, from);
    if (!source) return base::fail(no_preset(from));
    ORTLE_TRY(rename_preset_file(folder, source->path, checked, replace));
    return names_of(list_presets(folder));
}

base::Result<PresetList> effect_presets_body(Docs& docs, const targets::Target& target) {
    ORTLE_TAKE(scope, preset_scope(docs, target));
    // A scope without a kind stands for a plug-in.
    if (!scope.kind) return base::fail("A plugin's presets come from pluginPresets.");
    PresetList list;
    for (FactoryPreset& preset : factory_presets(*scope.kind)) list.push_back({std::move(preset.name)});
    return list;
}

base::Result<DocumentView> load_effect_preset_body(Docs& docs, Audio& audio, const targets::Target& target,
                                                   const std::string& name) {
    // Refused before the scope is read, so the answer is the same whether or not a plug-in is
    // running in the slot. It also ensures that the scope below has a kind.
    if (std::holds_alternative<targets::Plugin>(target))
        return base::fail("A plugin's presets load with pluginLoadPreset.");
    // Kept by hand: moved out of its result, the scope's optional kind trips GCC 12's
    // maybe-uninitialized warning.
    auto scope = preset_scope(docs, target);
    if (!scope) return base::fail(std::move(scope).error());
    auto params = factory_preset(*scope->kind, name);
    if (!params) return base::fail(no_preset(name));
    ORTLE_TAKE(chain, target_chain(docs, target));
    // Unlike a user preset's parameters, these go in without filter_preset_params, so nothing is
    // dropped or clamped on the way.
    return store_params(docs, audio, target, std::move(chain), std::move(*params));
}

}  // namespace ortle::desktop

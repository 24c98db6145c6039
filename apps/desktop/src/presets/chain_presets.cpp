/*
 * Keeps effect chains as presets, one JSON file each in a chains folder, and offers built-in
 * chains beside them. Saving copies the chain out of the open document, collects the plug-in
 * states under their positions in the chain and writes both. Loading goes the other way: it
 * commits the chain to the document first, then hands each state to the slot of the plug-in now at
 * that position. Saving, deleting and renaming hold preset_lock from the lookup of the name to the
 * new list they return. An audition only pushes chains to the audio side, and its end pushes the
 * document's own chains again.
 */
#include "presets/chain_presets.hpp"

#include <limits>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "audio/effect_chains.hpp"
#include "effects/factory_presets.hpp"
#include "effects/factory_rigs.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"
#include "ortle/document/files.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/plugin_slot_refs.hpp"
#include "ortle/document/slot_keys.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"
#include "ortle/project/effects/preset_name.hpp"
#include "plugins/slots/slot_relink.hpp"
#include "presets/preset_folder.hpp"
#include "presets/preset_names.hpp"
#include "presets/preset_targets.hpp"

namespace ortle::desktop {

namespace fs = std::filesystem;

namespace {

std::string no_chain_preset(std::string_view name) { return base::fill("No chain preset \"{}\".", name); }

base::Result<fs::path> chains_folder(const Environment& env) {
    ORTLE_TAKE(root, presets_dir(env));
    return root / "chains";
}

// The list is built from the folder at each call, so a caller that changed the folder under
// preset_lock returns what is there after its change. Built-in rigs come before built-in chains.
ChainPresetList preset_list(const fs::path& folder) {
    ChainPresetList list;
    for (PresetEntry& entry : list_presets(folder)) list.user.push_back(std::move(entry.name));
    for (FactoryRig& rig : factory_rigs()) list.factory.push_back(std::move(rig.name));
    for (FactoryChain& chain : factory_chains()) list.factory.push_back(std::move(chain.name));
    return list;
}

// Finds a built-in chain by name, ignoring outer white space and ASCII case, and builds its
// effects from the factory presets its entries point to. If one entry's preset is not found the
// whole chain counts as not found, so a caller never gets a shortened chain.
std::optional<project::EffectChain> factory_chain_effects(std::string_view name) {
    const std::string_view wanted = base::trim_white_space(name);
    for (const FactoryChain& chain : factory_chains()) {
        if (chain.name.size() != wanted.size() || !base::equal_ignoring_ascii_case(chain.name, wanted)) continue;
        project::EffectChain effects;
        for (const FactoryChainEntry& entry : chain.entries) {
            auto params = factory_preset(entry.kind, entry.preset);
            if (!params) return std::nullopt;
            project::EffectSpec effect;
            effect.kind = entry.kind;
            effect.params = std::move(*params);
            effects.push_back(std::move(effect));
        }
        return effects;
    }
    return std::nullopt;
}

// Gives null when the slots are not a PluginSlotTable; the two callers then answer that no path
// resolves and that the plug-in is not available.
PluginSlotTable* slot_table(PluginSlots& slots) { return dynamic_cast<PluginSlotTable*>(&slots); }

// The chain of the target and the plug-in states stored with the project, copied under Docs.
struct ChainCopy {
    project::EffectChain chain;
    // Used in saving for a plug-in whose running slot gives no state.
    project::PluginStates stored;
};

}  // namespace

std::vector<FactoryChain> factory_chains() {
    return {{"Vocal",
             {{"eq.parametric", "Vocal presence"},
              {"dyn.compressor", "Vocal"},
              {"delay.tape", "Slapback"},
              {"reverb.plate", "Vocal plate"}}}};
}

base::Result<project::EffectChain> effects_from_json(const json::Value& value) {
    return json::read_value<project::EffectChain>(value);
}

// Only the chain can make the preset fail once the text parses. Plug-in states that are absent or
// not an object leave plugin_states empty, and the plug-ins then load without a saved state.
base::Result<ChainPreset> parse_chain_preset(std::string_view text) {
    auto value = json::parse_text(text);
    if (!value) return base::fail(base::fill("The chain preset is damaged: {}", value.error()));
    const json::Value* chain = value->get("chain");
    // An absent chain is passed on as a default value, so the same reader and the same error
    // message serve both cases.
    auto effects = effects_from_json(chain != nullptr ? *chain : json::Value());
    if (!effects) return base::fail(base::fill("The chain preset is damaged: {}", effects.error()));
    ChainPreset preset{std::move(*effects), {}};
    if (const json::Value* states = value->get("pluginStates"))
        if (const json::Object* object = states->as_object()) preset.plugin_states = *object;
    return preset;
}

// Built-in and user presets are looked up apart, so both may hold the same name and the factory
// flag decides. Among the built-in ones a rig hides a chain of the same name.
base::Result<ChainPreset> read_chain_preset(const Environment& env, std::string_view name, bool factory) {
    if (factory) {
        if (auto rig = factory_rig(name)) return ChainPreset{std::move(*rig), {}};
        if (auto chain = factory_chain_effects(name)) return ChainPreset{std::move(*chain), {}};
        return base::fail(base::fill("No factory chain \"{}\".", name));
    }
    ORTLE_TAKE(folder, chains_folder(env));
    const auto entry = find_preset(folder, name);
    if (!entry) return base::fail(no_chain_preset(name));
    ORTLE_TAKE(bytes, read_whole_file(entry->path.string(), kMaxPresetFileBytes));
    return parse_chain_preset(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Reads a key of the saved states as a position in the chain. One leading plus and leading zeros
// are accepted, so "+3" and "03" both give 3; "", "+", "-1" and "1x" give nothing. Two keys of one
// preset can therefore name the same position.
std::optional<std::size_t> plugin_state_position(std::string_view key) {
    if (!key.empty() && key.front() == '+') key.remove_prefix(1);
    if (key.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : key) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, because unsigned overflow would wrap silently to a wrong
        // position. The maximum ends in 615: from 1844674407370955161 a next digit 5 still fits,
        // while 6 lowers the limit to 1844674407370955160 and is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    // Matters only where size_t is narrower than 64 bits; there the cast below would cut the value
    // down.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::size_t>::max())) return std::nullopt;
    return static_cast<std::size_t>(value);
}

fs::path new_chain_preset_path(const fs::path& folder, std::string_view name) {
    return free_preset_path(folder, safe_file_stem(name));
}

std::optional<std::string> resolved_plugin_path(PluginSlots& slots, const project::PluginRef& plugin) {
    PluginSlotTable* table = slot_table(slots);
    if (table == nullptr) return std::nullopt;
    return desktop::resolved_plugin_path(*table, plugin);
}

bool plugin_available(PluginSlots& slots, const project::PluginRef& plugin) {
    PluginSlotTable* table = slot_table(slots);
    return table != nullptr && desktop::plugin_available(*table, plugin);
}

base::Result<ChainPresetList> chain_presets_body(const App& app) {
    ORTLE_TAKE(folder, chains_folder(app.environment()));
    return preset_list(folder);
}

// Works in three stages: copy the chain from the document, gather the plug-in states from the
// copy, then write the file under the folder lock. A bad name, a failed lookup of the chain or an
// empty chain ends it before a plug-in is asked or the folder touched.
base::Result<ChainPresetList> save_chain_preset_body(const App& app, Docs& docs, const targets::ChainTarget& chain,
                                                     const std::string& name) {
    ORTLE_TAKE(checked, project::check_preset_name(name));
    const targets::Target target = targets::first_slot_of(chain);
    // Chain and stored states are taken in one visit to the document, so they belong together. The
    // rest works on the copy and leaves the document unchanged.
    auto copy = with_open_document(docs, [&](OpenDocument& document) -> base::Result<ChainCopy> {
        ORTLE_TAKE(effects, chain_of(document, target));
        return ChainCopy{std::move(effects), document.project.plugin_states};
    });
    if (!copy) return base::fail(std::move(copy).error());
    if (copy->chain.empty()) return base::fail("That chain is empty.");

    // The plug-ins are asked before preset_lock is taken, so a slow plug-in holds up no other
    // change of the folder.
    PluginSlots& slots = docs.engine().slots();
    // Keyed by position in the chain, which loading can match in another project. For an equalizer
    // followed by two plug-ins the keys are "1" and "2"; effects that are not plug-ins get no
    // entry.
    json::Object states;
    project::EffectChain stored;
    stored.reserve(copy->chain.size());
    for (std::size_t i = 0; i < copy->chain.size(); ++i) {
        project::EffectSpec effect = copy->chain[i];
        // Effect ids are left out of the preset; loading clears them as well, so a file that does
        // hold ids brings none into the document.
        effect.id.clear();
        if (effect.plugin) {
            const std::string key = slot_key_of(*effect.plugin);
            std::optional<std::string> text;
            // The running plug-in's answer goes before the state stored with the project, which
            // may be older. With neither, the position gets no entry and the preset is still
            // saved.
            if (auto running = plugin_state(slots, key)) text = std::move(*running);
            else if (const auto kept = copy->stored.find(key); kept != copy->stored.end())
                text = std::string(kept->second.begin(), kept->second.end());
            if (text) {
                auto parsed = json::parse_text(*text);
                // State text that does not parse as JSON becomes a default value under its
                // position and does not stop the save.
                states.insert(base::fill("{}", i), parsed ? std::move(*parsed) : json::Value());
            }
            // The state is written once, under pluginStates, and not a second time inside the
            // chain.
            effect.plugin->state.reset();
        }
        stored.push_back(std::move(effect));
    }

    // Held from here to the end, so that the lookup, the choice of a free path and the write see
    // the same folder.
    const std::lock_guard lock(preset_lock());
    ORTLE_TAKE(folder, chains_folder(app.environment()));
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return base::fail(base::fill("Could not make {}: {}", folder.string(), base::os_error_text(ec.value())));
    // A preset already found under this name is overwritten in its own file without asking; only a
    // new name gets a new path.
    const auto existing = find_preset(folder, checked);
    const fs::path path = existing ? existing->path : new_chain_preset_path(folder, checked);
    json::Object document;
    document.insert("chain", json::to_value(stored));
    document.insert("name", json::Value(checked));
    document.insert("pluginStates", json::Value(std::move(states)));
    if (auto written = write_preset_json(path, json::Value(std::move(document))); !written)
        return base::fail(base::fill("Could not save the chain: {}", written.error()));
    return preset_list(folder);
}

// The preset is read and its plug-in paths are resolved before the document changes, so an
// unreadable or unknown preset leaves the document as it was.
base::Result<DocumentView> load_chain_preset_body(const App& app, Docs& docs, Audio& audio,
                                                  const targets::ChainTarget& chain, const std::string& name,
                                                  bool factory) {
    ORTLE_TAKE(preset, read_chain_preset(app.environment(), name, factory));
    PluginSlots& slots = docs.engine().slots();
    for (project::EffectSpec& effect : preset.chain) {
        effect.id.clear();
        if (!effect.plugin) continue;
        // States come only from the preset's plugin_states, handed over after the commit; one
        // inside the chain itself is dropped here.
        effect.plugin->state.reset();
        // A stored path that nothing installed here resolves to stays as it is: the start of the
        // plug-in refuses a file outside the plug-in list.
        if (auto path = resolved_plugin_path(slots, *effect.plugin)) effect.plugin->path = std::move(*path);
    }
    const targets::Target target = targets::first_slot_of(chain);
    // The commit has to come before the states: their slot keys are made from the plug-ins as they
    // stand in the document.
    auto view = commit_chain(docs, audio, target, std::move(preset.chain));
    if (!view) return base::fail(std::move(view).error());
    if (preset.plugin_states.empty()) return view;

    // Read back from the document because preset.chain was moved into the commit and can no longer
    // be used.
    ORTLE_TAKE(placed, target_chain(docs, target));
    for (const auto& [key, value] : preset.plugin_states) {
        const std::optional<std::size_t> position = plugin_state_position(key);
        // An entry that fits no plug-in is passed over and the load goes on. In a chain of three
        // with its only plug-in at 1, the key "1" is used while "0", "3" and "x" are skipped.
        if (!position || *position >= placed.size() || !placed[*position].plugin) continue;
        const std::string slot = slot_key_of(*placed[*position].plugin);
        const std::string text = json::write_compact(value);
        // A state that the slot does not take now is left with the slots under the same key
        // instead of being lost.
        if (!set_plugin_state(slots, slot, text)) slots.remember_plugin_state(slot, {text.begin(), text.end()});
    }
    return view;
}

// The name is looked up under the lock, so the path removed is the one found in the same hold.
// Built-in presets are out of reach, as only the folder is searched.
base::Result<ChainPresetList> delete_chain_preset_body(const App& app, const std::string& name) {
    const std::lock_guard lock(preset_lock());
    ORTLE_TAKE(folder, chains_folder(app.environment()));
    const auto entry = find_preset(folder, name);
    if (!entry) return base::fail(no_chain_preset(name));
    std::error_code ec;
    fs::remove(entry->path, ec);
    if (ec) return base::fail(base::os_error_text(ec.value()));
    return preset_list(folder);
}

base::Result<ChainPresetList> rename_chain_preset_body(const App& app, const std::string& from, const std::string& to,
                                                       bool replace) {
    // The new name is checked before the lock is taken; the old one need only match a preset in
    // the folder.
    ORTLE_TAKE(checked, project::check_preset_name(to));
    const std::lock_guard lock(preset_lock());
    ORTLE_TAKE(folder, chains_folder(app.environment()));
    const auto entry = find_preset(folder, from);
    if (!entry) return base::fail(no_chain_preset(from));
    ORTLE_TRY(rename_preset_file(folder, entry->path, checked, replace));
    return preset_list(folder);
}

// Builds the full list of track chains with one of them replaced by the auditioned effects. There
// are three outcomes: an error for a track that does not exist, an empty optional for a target
// that is neither a track nor a MIDI track, and otherwise the list. The project itself is only
// read.
base::Result<std::optional<std::vector<project::EffectChain>>> audition_chains(const project::Project& project,
                                                                               const targets::ChainTarget& target,
                                                                               project::EffectChain effects) {
    using Out = std::optional<std::vector<project::EffectChain>>;
    std::size_t position = 0;
    if (const auto* track = std::get_if<targets::TrackChain>(&target)) {
        if (track->track >= project.tracks.size()) return base::fail("No such track.");
        position = static_cast<std::size_t>(track->track);
    } else if (const auto* midi = std::get_if<targets::MidiTrackChain>(&target)) {
        const auto& tracks = project.arrangement.midi_tracks;
        std::size_t at = 0;
        while (at < tracks.size() && tracks[at].id != midi->midi_track) ++at;
        if (at == tracks.size()) return base::fail("No such MIDI track.");
        // In the list the MIDI tracks follow the project's tracks: with four tracks, the second
        // MIDI track is at 4 + 1 = 5. This must stay in step with the order in track_chain_list,
        // or the effects would be heard on another track.
        position = project.tracks.size() + at;
    } else {
        return Out{};
    }
    std::vector<project::EffectChain> chains = track_chain_list(project);
    chains[position] = audition_effect_ids(std::move(effects));
    return Out{std::move(chains)};
}

// False means that there is nothing to audition, because the preset holds a plug-in or the target
// has no track chain; nothing is pushed then. A missing preset or track is an error instead.
base::Result<bool> rig_audition_body(const App& app, Docs& docs, Audio& audio, const targets::ChainTarget& chain,
                                     const std::string& name, bool factory) {
    ORTLE_TAKE(preset, read_chain_preset(app.environment(), name, factory));
    // A chain with a plug-in is never auditioned: hearing it would start its plug-in.
    for (const project::EffectSpec& effect : preset.chain)
        if (effect.plugin) return false;
    auto chains = with_open_document(docs, [&](OpenDocument& document) {
        return audition_chains(document.project, chain, std::move(preset.chain));
    });
    if (!chains) return base::fail(std::move(chains).error());
    if (!*chains) return false;
    (void)audio.push_track_chain(**chains);
    return true;
}

// Needs no memory of what was auditioned: the document never took those effects, so pushing its
// present chains replaces them, and it also brings in edits made meanwhile.
base::Result<void> rig_audition_end_body(Docs& docs, Audio& audio) {
    auto chains = with_open_document(
        docs, [](OpenDocument& document) { return track_chain_list(document.project); });
    if (!chains) return base::fail(std::move(chains).error());
    (void)audio.push_track_chain(*chains);
    return {};
}

}  // namespace ortle::desktop

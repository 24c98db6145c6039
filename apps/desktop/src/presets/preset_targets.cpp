#include "presets/preset_targets.hpp"

#include <filesystem>
#include <utility>
#include <variant>

#include "app/document_names.hpp"
#include "audio/controller_actions.hpp"
#include "audio/effect_build.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/document/effect_changes.hpp"
#include "ortle/document/plugin_slot_refs.hpp"
#include "ortle/document/reads.hpp"
#include "ortle/document/replace_chain.hpp"
#include "presets/preset_names.hpp"

namespace ortle::desktop {

namespace {

// The chain a preset target names, a tab track by its position read through `source`: the open
// document, or Docs where the read takes the document's lock itself.
template <class Source>
base::Result<ChainRef> chain_ref_through(Source& source, const targets::Target& target) {
    struct Visit {
        Source& s;
        base::Result<ChainRef> operator()(const targets::Plugin&) const { return base::fail("A plugin key names no chain."); }
        base::Result<ChainRef> operator()(const targets::Track& t) const { return tab_chain_at(s, t.track); }
        base::Result<ChainRef> operator()(const targets::AudioTrack& t) const { return ChainRef(AudioChain{t.audio_track}); }
        base::Result<ChainRef> operator()(const targets::MidiTrack& t) const { return ChainRef(MidiChain{t.midi_track}); }
        base::Result<ChainRef> operator()(const targets::Bus& t) const { return ChainRef(BusChain{t.bus}); }
        base::Result<ChainRef> operator()(const targets::Master&) const { return ChainRef(MasterChain{}); }
    };
    return std::visit(Visit{source}, target);
}

}  // namespace

base::Result<ChainRef> target_chain_ref(const OpenDocument& document, const targets::Target& target) {
    return chain_ref_through(document, target);
}

base::Result<project::EffectChain> chain_of(const OpenDocument& document, const targets::Target& target) {
    ORTLE_TAKE(chain, target_chain_ref(document, target));
    ORTLE_TAKE(effects, named_chain(document, chain));
    return clone_effect_chain(*effects);
}

std::optional<std::size_t> target_position(const targets::Target& target) {
    struct Visit {
        std::optional<std::uint64_t> operator()(const targets::Plugin&) const { return std::nullopt; }
        std::optional<std::uint64_t> operator()(const targets::Track& t) const { return t.slot; }
        std::optional<std::uint64_t> operator()(const targets::AudioTrack& t) const { return t.slot; }
        std::optional<std::uint64_t> operator()(const targets::MidiTrack& t) const { return t.slot; }
        std::optional<std::uint64_t> operator()(const targets::Bus& t) const { return t.slot; }
        std::optional<std::uint64_t> operator()(const targets::Master& t) const { return t.master; }
    };
    const auto position = std::visit(Visit{}, target);
    if (!position) return std::nullopt;
    // A position beyond what a size can hold lies beyond every chain as well.
    if (*position > static_cast<std::uint64_t>(SIZE_MAX)) return SIZE_MAX;
    return static_cast<std::size_t>(*position);
}

base::Result<PresetScope> preset_scope(Docs& docs, const targets::Target& target) {
    if (const auto* plugin = std::get_if<targets::Plugin>(&target)) {
        const auto ref = slot_plugin_ref(docs.engine().slots(), plugin->plugin);
        if (!ref) return base::fail(base::fill("No plugin is running in slot {}.", plugin->plugin));
        const std::string plugin_class =
            !ref->cid.empty() ? ref->cid : base::decode_utf8_lossy(std::filesystem::path(ref->path).stem().string());
        return PresetScope{safe_file_stem(ref->format + " " + plugin_class), std::nullopt, {}};
    }
    const std::size_t position = *target_position(target);
    return with_open_document(docs, [&](OpenDocument& document) -> base::Result<PresetScope> {
        ORTLE_TAKE(chain, chain_of(document, target));
        if (position >= chain.size()) return base::fail("No such effect.");
        project::EffectSpec& effect = chain[position];
        if (effect.kind == "plugin") return base::fail("That slot holds a plugin: use its key.");
        return PresetScope{safe_file_stem("builtin " + effect.kind), effect.kind, std::move(effect.params)};
    });
}

base::Result<project::EffectChain> target_chain(Docs& docs, const targets::Target& target) {
    return with_open_document(docs, [&](OpenDocument& document) { return chain_of(document, target); });
}

base::Result<DocumentView> commit_chain(Docs& docs, Audio& audio, const targets::Target& target,
                                        project::EffectChain chain) {
    // A tab track's position is read under Docs first, as its change refuses a missing track
    // before the test build; every other owner is named by id and test-built before Docs is taken.
    ORTLE_TAKE(ref, chain_ref_through(docs, target));
    auto view = replace_chain(docs, ref, std::move(chain), test_build_effects);
    // A MIDI track's change hands the mixer every MIDI track's entry as the document now has it
    // (Docs taken again, then Audio after it is released), as every MIDI track change does.
    if (view && std::holds_alternative<MidiChain>(ref))
        if (auto entries = midi_track_mixes(docs); entries) set_track_mixes(audio, *entries);
    return view;
}

}  // namespace ortle::desktop

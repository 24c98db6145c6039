#include "audio/param_pushes.hpp"

#include <optional>
#include <variant>

#include "ortle/audio/dsp/effect_kinds.hpp"

namespace ortle::desktop {

namespace {

template <class Items>
std::optional<std::size_t> position_of(const Items& items, const std::string& id) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].id == id) return i;
    return std::nullopt;
}

// Where a chain's values are kept on the audio side: its place in the engine's chain table, its
// mirror (what the engine holds; none when the mirror has no such chain) and, for the chains a new
// engine is built from the kept project copy (audio tracks, buses, the master), that copy.
struct ChainPlace {
    std::uint16_t index = audio::cmd::kNoChain;
    project::EffectChain* mirror = nullptr;
    project::EffectChain* copied = nullptr;
};

std::optional<ChainPlace> chain_place(AudioCore& core, const ChainRef& chain) {
    const std::optional<std::uint16_t> index = chain_index(core, chain);
    if (!index) return std::nullopt;
    ChainPlace place{*index};
    const auto optional_at = [](std::vector<std::optional<project::EffectChain>>& chains, std::size_t i) {
        return i < chains.size() && chains[i] ? &*chains[i] : nullptr;
    };
    if (std::holds_alternative<MasterChain>(chain)) {
        place.mirror = core.master_chain ? &*core.master_chain : nullptr;
        if (core.project_copy) place.copied = &core.project_copy->arrangement.master.effects;
        return place;
    }
    // Any other chain was found in the kept copy.
    project::Arrangement& copy = core.project_copy->arrangement;
    if (std::holds_alternative<TabChain>(chain) || std::holds_alternative<MidiChain>(chain)) {
        if (*index < core.track_chains.size()) place.mirror = &core.track_chains[*index];
    } else if (const auto* a = std::get_if<AudioChain>(&chain)) {
        const std::size_t k = *position_of(copy.audio_tracks, a->id);
        place.mirror = optional_at(core.audio_track_chains, k);
        place.copied = &copy.audio_tracks[k].effects;
    } else {
        const std::size_t k = *position_of(copy.buses, std::get<BusChain>(chain).id);
        place.mirror = optional_at(core.bus_chains, k);
        place.copied = &copy.buses[k].effects;
    }
    return place;
}

project::EffectSpec* effect_at(project::EffectChain* chain, std::size_t effect) {
    return chain != nullptr && effect < chain->size() ? &(*chain)[effect] : nullptr;
}

// The index of the parameter in the table of the mirror's effect: what the engine's processor
// takes. None without an effect, for a plug-in and for a name the kind lacks.
audio::ParamIndex index_in(const project::EffectSpec* spec, std::string_view name) {
    return spec != nullptr ? audio::builtin_param_index(spec->kind, name) : audio::kNoParam;
}

// Writes `value` under `name` into the mirror's effect (when there is one) and sends. A running
// engine whose ring refused the command still holds the old value, so the mirror gets it back and
// the next chain push rebuilds the chain. Without an engine the mirror is what the next engine is
// given: it keeps the new value.
void param_push(AudioCore& core, project::EffectSpec* spec, const std::string& name, float value,
                audio::EngineCommand command) {
    std::optional<std::optional<float>> before;
    if (spec != nullptr) {
        const auto it = spec->params.find(name);
        before = it == spec->params.end() ? std::nullopt : std::optional<float>(it->second);
        spec->params[name] = value;
    }
    if (send_to_engine(core, std::move(command)) || !before || !core.engine) return;
    if (*before) spec->params[name] = **before;
    else spec->params.erase(name);
}

void bypass_push(AudioCore& core, project::EffectSpec* spec, bool bypass, audio::EngineCommand command) {
    const bool before = spec != nullptr && spec->bypass;
    if (spec != nullptr) spec->bypass = bypass;
    if (!send_to_engine(core, std::move(command)) && spec != nullptr && core.engine) spec->bypass = before;
}

}  // namespace

std::optional<std::uint16_t> chain_index(const AudioCore& core, const ChainRef& chain) {
    if (std::holds_alternative<MasterChain>(chain)) return audio::cmd::ChainIndex::master();
    if (!core.project_copy) return std::nullopt;
    const ProjectCopy& copy = *core.project_copy;
    const auto placed = [](std::optional<std::size_t> at, auto index_of) -> std::optional<std::uint16_t> {
        if (!at) return std::nullopt;
        return index_of(*at);
    };
    if (const auto* tab = std::get_if<TabChain>(&chain)) {
        for (std::size_t i = 0; i < copy.track_ids.size(); ++i)
            if (copy.track_ids[i] == tab->id) return audio::cmd::ChainIndex::rack(i);
        return std::nullopt;
    }
    if (const auto* midi = std::get_if<MidiChain>(&chain))
        return placed(position_of(copy.arrangement.midi_tracks, midi->id),
                      [&](std::size_t j) { return audio::cmd::ChainIndex::rack(copy.track_ids.size() + j); });
    if (const auto* a = std::get_if<AudioChain>(&chain))
        return placed(position_of(copy.arrangement.audio_tracks, a->id), audio::cmd::ChainIndex::audio);
    return placed(position_of(copy.arrangement.buses, std::get<BusChain>(chain).id), audio::cmd::ChainIndex::bus);
}

void push_effect_param(Audio& audio, const ChainRef& chain, std::size_t effect, const std::string& name, float value) {
    auto core = audio.core.lock();
    const std::optional<ChainPlace> place = chain_place(*core, chain);
    if (!place) return;
    if (project::EffectSpec* copied = effect_at(place->copied, effect)) copied->params[name] = value;
    project::EffectSpec* spec = effect_at(place->mirror, effect);
    param_push(*core, spec, name, value, audio::cmd::SetEffectParam{place->index, effect, index_in(spec, name), value});
}

void push_effect_bypass(Audio& audio, const ChainRef& chain, std::size_t effect, bool bypass) {
    auto core = audio.core.lock();
    const std::optional<ChainPlace> place = chain_place(*core, chain);
    if (!place) return;
    if (project::EffectSpec* copied = effect_at(place->copied, effect)) copied->bypass = bypass;
    bypass_push(*core, effect_at(place->mirror, effect), bypass,
                audio::cmd::SetEffectBypass{place->index, effect, bypass});
}

void preview_effect_param(Audio& audio, const ChainRef& chain, std::size_t effect, const std::string& name, bool held,
                          float value, bool built_in, float restore) {
    auto core = audio.core.lock();
    const std::optional<ChainPlace> place = chain_place(*core, chain);
    if (!place) return;
    const audio::ParamIndex index = index_in(effect_at(place->mirror, effect), name);
    if (held) {
        (void)send_to_engine(*core, audio::cmd::TouchEffectParam{place->index, effect, index, true});
        (void)send_to_engine(*core, audio::cmd::SetEffectParam{place->index, effect, index, value});
    } else {
        if (built_in) (void)send_to_engine(*core, audio::cmd::SetEffectParam{place->index, effect, index, restore});
        (void)send_to_engine(*core, audio::cmd::TouchEffectParam{place->index, effect, index, false});
    }
}

bool apply_automation_holds(Audio& audio, std::span<const ResolvedHold> holds, bool clear) {
    auto core = audio.core.lock();
    if (!core->engine) return true;
    audio::HoldTable& table = *core->engine->player_status->holds;
    if (clear) audio::clear_automation_holds(table);
    bool all = true;
    for (const ResolvedHold& hold : holds) all = audio::set_automation_hold(table, hold.target, hold.mode, hold.value) && all;
    return all;
}

}  // namespace ortle::desktop

#include "audio/param_pushes.hpp"

#include <optional>

#include "ortle/audio/dsp/effect_kinds.hpp"

namespace ortle::desktop {

namespace {

// The mirror's effect, when both indexes lie inside it.
project::EffectSpec* effect_at(std::vector<project::EffectChain>& chains, std::size_t owner, std::size_t effect) {
    if (owner >= chains.size() || effect >= chains[owner].size()) return nullptr;
    return &chains[owner][effect];
}
project::EffectSpec* effect_at(std::vector<std::optional<project::EffectChain>>& chains, std::size_t owner,
                               std::size_t effect) {
    if (owner >= chains.size() || !chains[owner] || effect >= chains[owner]->size()) return nullptr;
    return &(*chains[owner])[effect];
}

// The effect in the kept project copy, which `start_engine` replays for the audio tracks and the
// master: it takes every value as the document does, so a new engine starts from the document.
project::EffectSpec* copied_audio_effect(AudioCore& core, std::size_t audio_track, std::size_t effect) {
    if (!core.project_copy) return nullptr;
    auto& tracks = core.project_copy->arrangement.audio_tracks;
    if (audio_track >= tracks.size() || effect >= tracks[audio_track].effects.size()) return nullptr;
    return &tracks[audio_track].effects[effect];
}
project::EffectSpec* copied_master_effect(AudioCore& core, std::size_t effect) {
    if (!core.project_copy) return nullptr;
    auto& effects = core.project_copy->arrangement.master.effects;
    return effect < effects.size() ? &effects[effect] : nullptr;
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

void push_track_effect_param(Audio& audio, std::size_t track, std::size_t effect, const std::string& name,
                             float value) {
    auto core = audio.core.lock();
    project::EffectSpec* spec = effect_at(core->track_chains, track, effect);
    param_push(*core, spec, name, value,
               audio::cmd::SetEffectParam{audio::cmd::ChainIndex::rack(track), effect, index_in(spec, name), value});
}

void push_track_effect_bypass(Audio& audio, std::size_t track, std::size_t effect, bool bypass) {
    auto core = audio.core.lock();
    bypass_push(*core, effect_at(core->track_chains, track, effect), bypass,
                audio::cmd::SetEffectBypass{audio::cmd::ChainIndex::rack(track), effect, bypass});
}

void push_audio_effect_param(Audio& audio, std::size_t audio_track, std::size_t effect, const std::string& name,
                             float value) {
    auto core = audio.core.lock();
    if (project::EffectSpec* copied = copied_audio_effect(*core, audio_track, effect)) copied->params[name] = value;
    project::EffectSpec* spec = effect_at(core->audio_track_chains, audio_track, effect);
    param_push(*core, spec, name, value,
               audio::cmd::SetEffectParam{audio::cmd::ChainIndex::audio(audio_track), effect, index_in(spec, name),
                                          value});
}

void push_audio_effect_bypass(Audio& audio, std::size_t audio_track, std::size_t effect, bool bypass) {
    auto core = audio.core.lock();
    if (project::EffectSpec* copied = copied_audio_effect(*core, audio_track, effect)) copied->bypass = bypass;
    bypass_push(*core, effect_at(core->audio_track_chains, audio_track, effect), bypass,
                audio::cmd::SetEffectBypass{audio::cmd::ChainIndex::audio(audio_track), effect, bypass});
}

void push_master_effect_param(Audio& audio, std::size_t effect, const std::string& name, float value) {
    auto core = audio.core.lock();
    if (project::EffectSpec* copied = copied_master_effect(*core, effect)) copied->params[name] = value;
    project::EffectSpec* spec =
        core->master_chain && effect < core->master_chain->size() ? &(*core->master_chain)[effect] : nullptr;
    param_push(*core, spec, name, value,
               audio::cmd::SetEffectParam{audio::cmd::ChainIndex::master(), effect, index_in(spec, name), value});
}

void preview_track_effect_param(Audio& audio, std::uint16_t track, std::size_t effect, const std::string& name,
                                bool held, float value, float restore) {
    auto core = audio.core.lock();
    const audio::ParamIndex index = index_in(effect_at(core->track_chains, track, effect), name);
    const std::uint16_t chain = audio::cmd::ChainIndex::rack(track);
    if (held) {
        (void)send_to_engine(*core, audio::cmd::TouchEffectParam{chain, effect, index, true});
        (void)send_to_engine(*core, audio::cmd::SetEffectParam{chain, effect, index, value});
    } else {
        (void)send_to_engine(*core, audio::cmd::SetEffectParam{chain, effect, index, restore});
        (void)send_to_engine(*core, audio::cmd::TouchEffectParam{chain, effect, index, false});
    }
}

void preview_audio_effect_param(Audio& audio, std::size_t audio_track, std::size_t effect, const std::string& name,
                                bool held, float value, bool built_in, float restore) {
    auto core = audio.core.lock();
    const audio::ParamIndex index = index_in(effect_at(core->audio_track_chains, audio_track, effect), name);
    const std::uint16_t chain = audio::cmd::ChainIndex::audio(audio_track);
    if (held) {
        (void)send_to_engine(*core, audio::cmd::TouchEffectParam{chain, effect, index, true});
        (void)send_to_engine(*core, audio::cmd::SetEffectParam{chain, effect, index, value});
    } else {
        if (built_in) (void)send_to_engine(*core, audio::cmd::SetEffectParam{chain, effect, index, restore});
        (void)send_to_engine(*core, audio::cmd::TouchEffectParam{chain, effect, index, false});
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

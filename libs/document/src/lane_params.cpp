/*
 * Finds which effect parameter an automation lane drives, and the value to restore it to, by
 * looking the lane up in the open document. Both resolvers copy the engine's catalogue first, then
 * search under the Docs lock through with_document. An error means there is no usable document; an
 * empty result means that the lane leads to no effect parameter there.
 */
#include "ortle/document/lane_params.hpp"

#include "ortle/document/effect_params.hpp"

namespace ortle::document {

namespace {

std::optional<std::size_t> effect_index(const project::EffectChain& effects, const std::string& id) {
    // The first match wins, which is enough because dedupe_ids leaves no id twice in a chain.
    for (std::size_t i = 0; i < effects.size(); ++i)
        if (effects[i].id == id) return i;
    return std::nullopt;
}

// The document under Docs, or "No song is open." (a record left unfinished counts as none).
template <class Body>
base::Result<std::optional<LaneParam>> with_document(Docs& docs, Body&& body) {
    // The guard lives until body has returned, so body may read the document freely but must hand
    // back copies, not references into it.
    auto guard = docs.lock();
    if (guard.poisoned()) return base::fail(std::string(kDocumentPoisoned));
    if (!guard->has_value()) return base::fail(std::string(kNoSongOpen));
    return body(**guard);
}

}  // namespace

base::Result<std::optional<LaneParam>> resolve_tab_lane_param(Docs& docs, const project::LaneRef& lane) {
    const std::vector<EffectInfo> catalogue = docs.engine().catalogue();
    return with_document(docs, [&](const OpenDocument& d) -> std::optional<LaneParam> {
        const project::EffectChain* effects = nullptr;
        ChainRef chain;
        const std::string* effect = nullptr;
        const std::string* param = nullptr;
        if (const auto* tab = std::get_if<project::TrackLaneRef>(&lane)) {
            if (tab->track >= d.project.tracks.size()) return std::nullopt;
            const project::TrackSetup& setup = d.project.tracks[static_cast<std::size_t>(tab->track)];
            chain = TabChain{setup.id};
            effects = &setup.effects;
            effect = &tab->effect;
            param = &tab->param;
        } else if (const auto* midi = std::get_if<project::MidiLaneRef>(&lane)) {
            const auto& tracks = d.project.arrangement.midi_tracks;
            // Ends at the first track with the lane's id. If none matches, or the lane is of
            // another kind, effects stays null and the result is empty.
            for (std::size_t i = 0; i < tracks.size() && effects == nullptr; ++i) {
                if (tracks[i].id != midi->track) continue;
                chain = MidiChain{tracks[i].id};
                effects = &tracks[i].effects;
            }
            effect = &midi->effect;
            param = &midi->param;
        }
        if (effects == nullptr) return std::nullopt;
        const std::optional<std::size_t> index = effect_index(*effects, *effect);
        if (!index) return std::nullopt;
        return LaneParam{chain, *index, *param, effect_param_spec(*effects, *index, *param, catalogue), true};
    });
}

base::Result<std::optional<LaneParam>> resolve_audio_lane_param(Docs& docs, const project::LaneRef& lane) {
    const std::vector<EffectInfo> catalogue = docs.engine().catalogue();
    return with_document(docs, [&](const OpenDocument& d) -> std::optional<LaneParam> {
        const auto* audio = std::get_if<project::AudioLaneRef>(&lane);
        // An audio lane without an effect belongs to the track itself, so there is no effect
        // parameter to resolve.
        if (audio == nullptr || !audio->effect) return std::nullopt;
        const auto& tracks = d.project.arrangement.audio_tracks;
        for (std::size_t k = 0; k < tracks.size(); ++k) {
            if (tracks[k].id != audio->track) continue;
            const std::optional<std::size_t> index = effect_index(tracks[k].effects, *audio->effect);
            if (!index) return std::nullopt;
            // A plugin's value isn't looked up: it gets a restore value of 0 and false in the last
            // field, while other effects get their value from effect_param_spec.
            const bool built_in = tracks[k].effects[*index].kind != "plugin";
            const float restore =
                built_in ? effect_param_spec(tracks[k].effects, *index, audio->param, catalogue) : 0.0f;
            return LaneParam{AudioChain{tracks[k].id}, *index, audio->param, restore, built_in};
        }
        return std::nullopt;
    });
}

}  // namespace ortle::document

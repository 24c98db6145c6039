#include "ortle/document/effect_changes.hpp"

#include <algorithm>
#include <utility>

#include "ortle/document/effect_join.hpp"
#include "ortle/document/history.hpp"

namespace ortle::document {

project::EffectChain& chain_of(OpenDocument& d, const EffectOwner& owner) {
    project::Arrangement& arr = d.project.arrangement;
    switch (owner.kind) {
        case EffectOwner::Kind::Tab: return d.project.tracks[owner.position].effects;
        case EffectOwner::Kind::Audio:
            return std::find_if(arr.audio_tracks.begin(), arr.audio_tracks.end(),
                                [&](const auto& t) { return t.id == owner.id; })
                ->effects;
        case EffectOwner::Kind::Midi:
            return std::find_if(arr.midi_tracks.begin(), arr.midi_tracks.end(),
                                [&](const auto& t) { return t.id == owner.id; })
                ->effects;
        case EffectOwner::Kind::Master: break;
    }
    return arr.master.effects;
}

project::EffectSpec changed_copy(const project::EffectSpec& stored, const EffectChange& change) {
    project::EffectSpec copy = stored;
    if (change.param.empty()) copy.bypass = change.bypass;
    else copy.params[change.param] = change.value;
    return copy;
}

void record_effect_change(OpenDocument& d, const EffectOwner& owner, std::size_t slot, std::string_view param,
                          project::EffectSpec changed, std::chrono::steady_clock::time_point now) {
    d.joinable = false;
    project::EffectSpec& stored = chain_of(d, owner)[slot];
    // What the run goes by: the effect on tab-track, audio-track and master chains; the parameter
    // on a MIDI track's chain, whose own command joins a drag of any of its effects' controls.
    const std::string name = owner.kind == EffectOwner::Kind::Midi ? std::string(param) : stored.id;
    const bool bypass_changed = changed.bypass != stored.bypass;
    const bool joins = !bypass_changed && d.change != d.saved_change && !d.undo_stack.empty() &&
                       d.last_param_edit && d.last_param_edit->change == d.change &&
                       joins_last_effect_change(now, owner, name, *d.last_param_edit);
    if (joins) {
        // In place: no snapshot, no new change id; the stamp moves through the count alone, so an
        // undo back to the saved change still reads clean.
        stored = std::move(changed);
        ++d.touch_count;
        // The project reads otherwise though no step was recorded: its revision says so (a tab
        // track's chain is its set-up's, any other the arrangement's).
        bump_parts(d, owner.kind == EffectOwner::Kind::Tab ? DocPart::Project | DocPart::Session : kAllParts);
        LastParamEdit& last = *d.last_param_edit;
        last.at = now;
        if (std::find(last.params.begin(), last.params.end(), name) == last.params.end()) last.params.push_back(name);
        return;
    }
    UndoSnapshot before = snapshot_of(d);
    chain_of(d, owner)[slot] = std::move(changed);
    const std::uint64_t from = d.change;
    record_undoable_change(d, std::move(before));
    if (d.param_changes.size() >= kMaxHistory)
        d.param_changes.erase(d.param_changes.begin(), d.param_changes.end() - (kMaxHistory - 1));
    d.param_changes.push_back(ChangeTransition{from, d.change});
    if (bypass_changed) d.last_param_edit.reset();
    else d.last_param_edit = LastParamEdit{owner, slot, {name}, now, d.change};
}

void apply_effect_change(OpenDocument& d, const EffectOwner& owner, std::size_t slot, const EffectChange& change,
                         std::chrono::steady_clock::time_point now) {
    const project::EffectSpec& stored = chain_of(d, owner)[slot];
    project::EffectSpec copy = changed_copy(stored, change);
    if (copy == stored) return;
    record_effect_change(d, owner, slot, change.param, std::move(copy), now);
}

}  // namespace ortle::document

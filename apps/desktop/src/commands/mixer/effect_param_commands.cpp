#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "args/effect_slot.hpp"
#include "commands/mixer/effect_chain_commands.hpp"
#include "document/effect_join.hpp"
#include "document/history.hpp"
#include "document/install.hpp"
#include "ortle/project/effects/chain_edits.hpp"

namespace ortle::desktop {

namespace {

constexpr std::string_view kNoSuchEffect = "No such effect.";
constexpr std::string_view kNoSuchMasterEffect = "No such effect on the master.";
constexpr std::string_view kAudioRoom = "Change the room from the device panel (it loads a new impulse response).";

using TimePoint = std::chrono::steady_clock::time_point;

TimePoint now_of(const DocumentEngine& engine) { return TimePoint(std::chrono::nanoseconds(engine.clock().now_ns())); }

bool is_convolution_room(const project::EffectSpec& effect, std::string_view param) {
    return effect.kind == "reverb.convolution" && param == "room";
}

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

base::Result<void> check_value(float value) {
    if (!std::isfinite(value)) return base::fail(std::string(project::kEffectSettingsNotNumbers));
    return {};
}

// The changed copy of the effect: `param` set to `value`, or the bypass flag set.
struct Change {
    std::string param;  // empty for the bypass flag
    float value = 0;
    bool bypass = false;
};

project::EffectSpec changed_copy(const project::EffectSpec& stored, const Change& change) {
    project::EffectSpec copy = stored;
    if (change.param.empty()) copy.bypass = change.bypass;
    else copy.params[change.param] = change.value;
    return copy;
}

// Records the change when it changes the effect at `slot` of the owner's chain (found by the
// caller): the document's part of every parameter and bypass edit.
void apply_change(OpenDocument& d, const EffectOwner& owner, std::size_t slot, const Change& change, TimePoint now) {
    const project::EffectSpec& stored = chain_of(d, owner)[slot];
    project::EffectSpec copy = changed_copy(stored, change);
    if (copy == stored) return;
    record_effect_change(d, owner, slot, change.param, std::move(copy), now);
}

// The tab-track edits: "No such effect." for a track or slot out of range.
base::Result<void> tab_edit(Docs& docs, std::uint64_t track, std::uint64_t slot, const Change& change) {
    DocumentEngine& engine = docs.engine();
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<void> {
        const TimePoint now = now_of(engine);
        if (track >= d.project.tracks.size()) return base::fail(std::string(kNoSuchEffect));
        const std::size_t t = static_cast<std::size_t>(track);
        if (slot >= d.project.tracks[t].effects.size()) return base::fail(std::string(kNoSuchEffect));
        const std::size_t s = static_cast<std::size_t>(slot);
        const EffectOwner owner{EffectOwner::Kind::Tab, t, {}};
        apply_change(d, owner, s, change, now);
        DocumentAudio& audio = engine.audio();
        if (change.param.empty()) {
            audio.push_track_effect_bypass(t, s, change.bypass);
        } else if (is_convolution_room(d.project.tracks[t].effects[s], change.param)) {
            // A new room is a new reverb: every tab and MIDI chain goes again.
            (void)audio.push_track_chain(track_chain_list(d.project));
            engine.count_push();
        } else {
            audio.push_track_effect_param(t, s, change.param, change.value);
        }
        return {};
    });
}

}  // namespace

void record_effect_change(OpenDocument& d, const EffectOwner& owner, std::size_t slot, std::string_view param,
                          project::EffectSpec changed, TimePoint now) {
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

base::Result<void> set_effect_param(Docs& docs, std::uint64_t track, std::uint64_t slot, const std::string& param,
                                    float value) {
    if (auto ok = check_value(value); !ok) return ok;
    return tab_edit(docs, track, slot, Change{param, value, false});
}

base::Result<void> set_effect_bypass(Docs& docs, std::uint64_t track, std::uint64_t slot, bool bypass) {
    return tab_edit(docs, track, slot, Change{{}, 0, bypass});
}

base::Result<void> set_audio_effect_param(Docs& docs, const std::string& track, std::uint64_t slot,
                                          const std::string& param, float value) {
    if (auto ok = check_value(value); !ok) return ok;
    DocumentEngine& engine = docs.engine();
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<void> {
        const TimePoint now = now_of(engine);
        const project::Arrangement& arr = d.project.arrangement;
        auto found = find_audio_track_slot(arr.audio_tracks, track, slot);
        if (!found) return base::fail(std::move(found).error());
        const std::size_t position = *found;
        const std::size_t s = static_cast<std::size_t>(slot);
        if (is_convolution_room(arr.audio_tracks[position].effects[s], param)) return base::fail(std::string(kAudioRoom));
        apply_change(d, EffectOwner{EffectOwner::Kind::Audio, 0, track}, s, Change{param, value, false}, now);
        DocumentAudio& audio = engine.audio();
        audio.push_audio_effect_param(position, s, param, value);
        audio.push_audio_track_chain(d.project.arrangement);
        return {};
    });
}

base::Result<void> set_audio_effect_bypass(Docs& docs, const std::string& track, std::uint64_t slot, bool bypass) {
    DocumentEngine& engine = docs.engine();
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<void> {
        auto found = find_audio_track_slot(d.project.arrangement.audio_tracks, track, slot);
        if (!found) return base::fail(std::move(found).error());
        const std::size_t position = *found;
        const std::size_t s = static_cast<std::size_t>(slot);
        project::EffectSpec& effect = d.project.arrangement.audio_tracks[position].effects[s];
        if (effect.bypass != bypass) {
            effect.bypass = bypass;
            // Every step of the history takes the flag too, so no undo or redo brings the old one back.
            const auto set_in = [&](std::vector<UndoSnapshot>& steps) {
                for (UndoSnapshot& step : steps) {
                    auto& tracks = step.snap_arrangement.audio_tracks;
                    const auto t = std::find_if(tracks.begin(), tracks.end(), [&](const auto& a) { return a.id == track; });
                    if (t == tracks.end()) continue;
                    const auto e = std::find_if(t->effects.begin(), t->effects.end(),
                                                [&](const project::EffectSpec& x) { return x.id == effect.id; });
                    if (e != t->effects.end()) e->bypass = bypass;
                }
            };
            set_in(d.undo_stack);
            set_in(d.redo_stack);
            d.touched = true;
            bump_parts(d);
        }
        DocumentAudio& audio = engine.audio();
        audio.push_audio_effect_bypass(position, s, bypass);
        audio.push_audio_track_chain(d.project.arrangement);
        return {};
    });
}

base::Result<void> set_master_effect_param(Docs& docs, std::uint64_t slot, const std::string& param, float value) {
    if (auto ok = check_value(value); !ok) return ok;
    DocumentEngine& engine = docs.engine();
    auto edited = with_open_document(docs, [&](OpenDocument& d) -> base::Result<void> {
        const TimePoint now = now_of(engine);
        if (slot >= d.project.arrangement.master.effects.size()) return base::fail(std::string(kNoSuchMasterEffect));
        apply_change(d, EffectOwner{}, static_cast<std::size_t>(slot), Change{param, value, false}, now);
        return {};
    });
    if (!edited) return edited;
    // After Docs is released: the master's value needs nothing more of the document.
    engine.audio().push_master_effect_param(static_cast<std::size_t>(slot), param, value);
    return {};
}

}  // namespace ortle::desktop

#include "ortle/document/effect_changes.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>
#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/document/effect_join.hpp"
#include "ortle/document/history.hpp"
#include "ortle/document/install.hpp"
#include "ortle/project/effects/chain_edits.hpp"

namespace ortle::document {

namespace {

constexpr std::string_view kNoSuchEffect = "No such effect.";
constexpr std::string_view kNoSuchMasterEffect = "No such effect on the master.";
constexpr std::string_view kRoomFromPanel = "Change the room from the device panel (it loads a new impulse response).";

using TimePoint = std::chrono::steady_clock::time_point;

template <class Tracks>
auto* by_id(Tracks& tracks, const std::string& id) {
    const auto it = std::find_if(tracks.begin(), tracks.end(), [&](const auto& t) { return t.id == id; });
    return it == tracks.end() ? nullptr : &*it;
}

template <class Setups, class Arrangement>
auto* chain_in(Setups& setups, Arrangement& arr, const ChainRef& chain) {
    using Chain = std::remove_reference_t<decltype((arr.master.effects))>;
    const auto effects = [](auto* owner) -> Chain* { return owner == nullptr ? nullptr : &owner->effects; };
    return std::visit(
        [&](const auto& ref) -> Chain* {
            using R = std::decay_t<decltype(ref)>;
            if constexpr (std::is_same_v<R, TabChain>) return effects(by_id(setups, ref.id));
            else if constexpr (std::is_same_v<R, AudioChain>) return effects(by_id(arr.audio_tracks, ref.id));
            else if constexpr (std::is_same_v<R, MidiChain>) return effects(by_id(arr.midi_tracks, ref.id));
            else if constexpr (std::is_same_v<R, BusChain>) return effects(by_id(arr.buses, ref.id));
            else return &arr.master.effects;
        },
        chain);
}

TimePoint now_of(const DocumentEngine& engine) { return TimePoint(std::chrono::nanoseconds(engine.clock().now_ns())); }

void apply_change_in(OpenDocument& d, project::EffectChain& effects, const ChainRef& chain, std::size_t slot,
                     const EffectChange& change, TimePoint now);

bool is_convolution_room(const project::EffectSpec& effect, std::string_view param) {
    return effect.kind == "reverb.convolution" && param == "room";
}

// The chain the edit names and the effect at `slot`, or the sentence that refuses it.
base::Result<project::EffectChain*> edited_chain(OpenDocument& d, const ChainRef& chain, std::uint64_t slot) {
    project::EffectChain* effects = find_chain(d, chain);
    if (effects == nullptr) {
        // A tab track's edit names the track as its command does: by position, which the
        // command's adapter found.
        if (std::holds_alternative<TabChain>(chain)) return base::fail(std::string(kNoSuchEffect));
        return base::fail(std::move(named_chain(d, chain)).error());
    }
    if (slot >= effects->size())
        return base::fail(std::string(std::holds_alternative<MasterChain>(chain) ? kNoSuchMasterEffect : kNoSuchEffect));
    return effects;
}

base::Result<void> check_value(float value) {
    if (!std::isfinite(value)) return base::fail(std::string(project::kEffectSettingsNotNumbers));
    return {};
}

// The flag of an audio track's effect, set in the document and in every step of its history
// that holds the effect, so that no undo or redo brings the old one back: no step of its own.
void set_audio_bypass_everywhere(OpenDocument& d, const std::string& track, project::EffectSpec& effect, bool bypass) {
    if (effect.bypass == bypass) return;
    effect.bypass = bypass;
    const auto set_in = [&](std::vector<UndoSnapshot>& steps) {
        for (UndoSnapshot& step : steps) {
            project::AudioTrack* t = by_id(step.snap_arrangement.audio_tracks, track);
            if (t == nullptr) continue;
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

// Records the change (`bypass`: of the flag) and tells the engine; the master's push waits for
// Docs to be released.
base::Result<void> edit_effect(Docs& docs, const ChainRef& chain, std::uint64_t slot, const EffectChange& change,
                               bool bypass) {
    const bool on_midi = std::holds_alternative<MidiChain>(chain);
    if (!bypass && !on_midi) {
        if (auto ok = check_value(change.value); !ok) return ok;
    }
    DocumentEngine& engine = docs.engine();
    const bool on_master = std::holds_alternative<MasterChain>(chain);
    auto edited = with_open_document(docs, [&](OpenDocument& d) -> base::Result<void> {
        const TimePoint now = now_of(engine);
        auto found = edited_chain(d, chain, slot);
        if (!found) return base::fail(std::move(found).error());
        // A number beyond the single-precision range arrives as an infinity, which the effect's
        // processing would take as it stands.
        if (!bypass && on_midi) {
            if (auto ok = check_value(change.value); !ok) return ok;
        }
        const auto s = static_cast<std::size_t>(slot);
        project::EffectSpec& effect = (**found)[s];
        const bool on_rack = std::holds_alternative<TabChain>(chain) || on_midi;
        const bool on_audio = std::holds_alternative<AudioChain>(chain);
        const bool room = !bypass && is_convolution_room(effect, change.param);
        if (room && !on_rack && !on_master) return base::fail(std::string(kRoomFromPanel));

        if (bypass && on_audio) set_audio_bypass_everywhere(d, std::get<AudioChain>(chain).id, effect, change.bypass);
        else apply_change_in(d, **found, chain, s, change, now);

        if (on_master) return {};
        DocumentAudio& audio = engine.audio();
        if (room) {
            // A new room is a new reverb: every tab and MIDI chain goes again.
            (void)audio.push_track_chain(track_chain_list(d.project));
            engine.count_push();
        } else if (bypass) {
            audio.push_effect_bypass(chain, s, change.bypass);
        } else {
            audio.push_effect_param(chain, s, change.param, change.value);
        }
        // An audio track's rigs carry its chain's values as well.
        if (on_audio) audio.push_audio_track_chain(d.project.arrangement);
        return {};
    });
    if (!edited || !on_master) return edited;
    // After Docs is released: the master's value needs nothing more of the document.
    const auto s = static_cast<std::size_t>(slot);
    if (bypass) engine.audio().push_effect_bypass(chain, s, change.bypass);
    else engine.audio().push_effect_param(chain, s, change.param, change.value);
    return {};
}

}  // namespace

project::EffectChain* find_chain(OpenDocument& d, const ChainRef& chain) {
    return chain_in(d.project.tracks, d.project.arrangement, chain);
}
const project::EffectChain* find_chain(const OpenDocument& d, const ChainRef& chain) {
    return chain_in(d.project.tracks, d.project.arrangement, chain);
}
project::EffectChain* find_chain(std::vector<project::TrackSetup>& setups, project::Arrangement& arrangement,
                                 const ChainRef& chain) {
    return chain_in(setups, arrangement, chain);
}

base::Result<const project::EffectChain*> named_chain(const OpenDocument& d, const ChainRef& chain) {
    if (const project::EffectChain* effects = find_chain(d, chain)) return effects;
    struct Sentence {
        std::string operator()(const TabChain& c) const { return core::no_track_sentence(c.id); }
        std::string operator()(const AudioChain& c) const { return base::fill("No audio track {}.", c.id); }
        std::string operator()(const MidiChain& c) const { return base::fill("No MIDI track {}.", c.id); }
        std::string operator()(const BusChain& c) const { return base::fill("No bus {}.", c.id); }
        std::string operator()(const MasterChain&) const { return {}; }  // the master is always there
    };
    return base::fail(std::visit(Sentence{}, chain));
}

base::Result<ChainRef> tab_chain_at(const OpenDocument& d, std::uint64_t track) {
    if (track >= d.project.tracks.size()) return base::fail(core::no_track_sentence(track));
    return ChainRef(TabChain{d.project.tracks[static_cast<std::size_t>(track)].id});
}

base::Result<ChainRef> tab_chain_at(Docs& docs, std::uint64_t track) {
    return read_open_document(docs, [&](const OpenDocument& d) { return tab_chain_at(d, track); });
}

project::EffectSpec changed_copy(const project::EffectSpec& stored, const EffectChange& change) {
    project::EffectSpec copy = stored;
    if (change.param.empty()) copy.bypass = change.bypass;
    else copy.params[change.param] = change.value;
    return copy;
}

namespace {

// The change recorded on `effects`, the chain `chain` names, which the caller found: a lookup by
// id is not repeated on every knob movement.
void record_change_in(OpenDocument& d, project::EffectChain& effects, const ChainRef& chain, std::size_t slot,
                      std::string_view param, project::EffectSpec changed, TimePoint now) {
    d.joinable = false;
    project::EffectSpec& stored = effects[slot];
    // What the run goes by: the effect on most chains; the parameter on a MIDI track's chain,
    // whose own command joins a drag of any of its effects' controls.
    const bool on_midi = std::holds_alternative<MidiChain>(chain);
    const std::string name = on_midi ? std::string(param) : stored.id;
    const bool bypass_changed = changed.bypass != stored.bypass;
    const bool joins = !bypass_changed && d.change != d.saved_change && !d.undo_stack.empty() &&
                       d.last_param_edit && d.last_param_edit->change == d.change &&
                       joins_last_effect_change(now, chain, name, *d.last_param_edit);
    if (joins) {
        // In place: no snapshot, no new change id; the stamp moves through the count alone, so an
        // undo back to the saved change still reads clean.
        stored = std::move(changed);
        ++d.touch_count;
        // The project reads otherwise though no step was recorded: its revision says so (a tab
        // track's chain is its set-up's, any other the arrangement's).
        bump_parts(d, std::holds_alternative<TabChain>(chain) ? DocPart::Project | DocPart::Session : kAllParts);
        LastParamEdit& last = *d.last_param_edit;
        last.at = now;
        if (std::find(last.params.begin(), last.params.end(), name) == last.params.end()) last.params.push_back(name);
        return;
    }
    UndoSnapshot before = snapshot_of(d);
    effects[slot] = std::move(changed);
    const std::uint64_t from = d.change;
    record_undoable_change(d, std::move(before));
    if (d.param_changes.size() >= kMaxHistory)
        d.param_changes.erase(d.param_changes.begin(), d.param_changes.end() - (kMaxHistory - 1));
    d.param_changes.push_back(ChangeTransition{from, d.change});
    if (bypass_changed) d.last_param_edit.reset();
    else d.last_param_edit = LastParamEdit{chain, slot, {name}, now, d.change};
}

void apply_change_in(OpenDocument& d, project::EffectChain& effects, const ChainRef& chain, std::size_t slot,
                     const EffectChange& change, TimePoint now) {
    const project::EffectSpec& stored = effects[slot];
    project::EffectSpec copy = changed_copy(stored, change);
    if (copy == stored) return;
    record_change_in(d, effects, chain, slot, change.param, std::move(copy), now);
}

}  // namespace

void record_effect_change(OpenDocument& d, const ChainRef& chain, std::size_t slot, std::string_view param,
                          project::EffectSpec changed, std::chrono::steady_clock::time_point now) {
    record_change_in(d, *find_chain(d, chain), chain, slot, param, std::move(changed), now);
}

void apply_effect_change(OpenDocument& d, const ChainRef& chain, std::size_t slot, const EffectChange& change,
                         std::chrono::steady_clock::time_point now) {
    apply_change_in(d, *find_chain(d, chain), chain, slot, change, now);
}

base::Result<void> set_effect_param(Docs& docs, const ChainRef& chain, std::uint64_t slot, const std::string& param,
                                    float value) {
    return edit_effect(docs, chain, slot, EffectChange{param, value, false}, false);
}

base::Result<void> set_effect_bypass(Docs& docs, const ChainRef& chain, std::uint64_t slot, bool bypass) {
    return edit_effect(docs, chain, slot, EffectChange{{}, 0, bypass}, true);
}

}  // namespace ortle::document

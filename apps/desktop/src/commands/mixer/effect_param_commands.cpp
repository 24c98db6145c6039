#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "app/document_names.hpp"
#include "commands/mixer/effect_chain_commands.hpp"
#include "ortle/document/effect_changes.hpp"
#include "ortle/document/effect_slot.hpp"
#include "ortle/document/history.hpp"
#include "ortle/document/install.hpp"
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

base::Result<void> check_value(float value) {
    if (!std::isfinite(value)) return base::fail(std::string(project::kEffectSettingsNotNumbers));
    return {};
}

// The tab-track edits: "No such effect." for a track or slot out of range.
base::Result<void> tab_edit(Docs& docs, std::uint64_t track, std::uint64_t slot, const EffectChange& change) {
    DocumentEngine& engine = docs.engine();
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<void> {
        const TimePoint now = now_of(engine);
        if (track >= d.project.tracks.size()) return base::fail(std::string(kNoSuchEffect));
        const std::size_t t = static_cast<std::size_t>(track);
        if (slot >= d.project.tracks[t].effects.size()) return base::fail(std::string(kNoSuchEffect));
        const std::size_t s = static_cast<std::size_t>(slot);
        const EffectOwner owner{EffectOwner::Kind::Tab, t, {}};
        apply_effect_change(d, owner, s, change, now);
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

base::Result<void> set_effect_param(Docs& docs, std::uint64_t track, std::uint64_t slot, const std::string& param,
                                    float value) {
    if (auto ok = check_value(value); !ok) return ok;
    return tab_edit(docs, track, slot, EffectChange{param, value, false});
}

base::Result<void> set_effect_bypass(Docs& docs, std::uint64_t track, std::uint64_t slot, bool bypass) {
    return tab_edit(docs, track, slot, EffectChange{{}, 0, bypass});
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
        apply_effect_change(d, EffectOwner{EffectOwner::Kind::Audio, 0, track}, s, EffectChange{param, value, false}, now);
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
        apply_effect_change(d, EffectOwner{}, static_cast<std::size_t>(slot), EffectChange{param, value, false}, now);
        return {};
    });
    if (!edited) return edited;
    // After Docs is released: the master's value needs nothing more of the document.
    engine.audio().push_master_effect_param(static_cast<std::size_t>(slot), param, value);
    return {};
}

}  // namespace ortle::desktop

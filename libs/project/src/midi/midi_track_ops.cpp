/*
 * Adds, removes and patches whole MIDI tracks, along with what hangs on them: lanes, session
 * slots, effects and automation. Adding builds on create_midi_track and then fills in what that
 * leaves out. Removing also clears whatever refers to the track by its id. A patch changes just
 * the fields that are set, and sends both effect lists through helpers that keep ids and
 * automation consistent with the new list.
 */
#include "ortle/project/midi/midi_track_ops.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "ortle/base/format.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"
#include "ortle/project/arrangement/audio_track_edits.hpp"
#include "ortle/project/arrangement/lane.hpp"
#include "ortle/project/midi/midi_ops.hpp"
#include "ortle/project/midi_fx/midi_effects.hpp"

namespace ortle::project {

namespace {

// The kinds a track accepts; set_midi_effects refuses a list holding any other.
constexpr std::array<std::string_view, 5> kMidiEffectKinds = {midi_arpeggiator, midi_chord, midi_scale,
                                                               midi_velocity, midi_length};

// Replaces the whole list. All kinds are checked first, so an unknown one leaves the track's
// effects as they were. An effect keeps its id unless that is empty or already used earlier in the
// list. If the track had mfx-1 and mfx-2 and the new list is mfx-2 followed by one without an id,
// the second gets mfx-3: mfx-1 is barred by the old list, mfx-2 by both.
base::Result<void> set_midi_effects(MidiTrack& track, std::vector<MidiEffect> effects) {
    for (const MidiEffect& e : effects)
        if (std::find(kMidiEffectKinds.begin(), kMidiEffectKinds.end(), e.kind) == kMidiEffectKinds.end())
            return base::fail(base::fill("Unknown MIDI effect {}.", e.kind));
    // An id given out must be held neither by an earlier effect of the list nor by any effect
    // the track had, so that automation and live values never reach the wrong effect.
    std::unordered_set<std::string> before;
    for (const MidiEffect& e : track.midi_effects) before.insert(e.id);
    std::unordered_set<std::string> taken;
    for (MidiEffect& e : effects) {
        if (e.id.empty() || taken.contains(e.id)) {
            for (std::uint64_t n = 1;; ++n) {
                std::string id = base::fill("mfx-{}", n);
                if (!taken.contains(id) && !before.contains(id)) {
                    e.id = std::move(id);
                    break;
                }
            }
        }
        taken.insert(e.id);
    }
    track.midi_effects = std::move(effects);
    return {};
}

void set_effects(MidiTrack& track, std::vector<EffectSpec> effects) {
    // The new list must be in place first, because the automation is pruned against it.
    track.effects = std::move(effects);
    std::erase_if(track.automation, [&](const AutomationPoint& p) {
        // Points on "mix" belong to no effect in the list, so they survive any change of effects;
        // other points go when their effect is gone.
        if (p.effect == "mix") return false;
        return std::none_of(track.effects.begin(), track.effects.end(),
                            [&](const EffectSpec& e) { return e.id == p.effect; });
    });
}

}  // namespace

base::Result<std::string> add_midi_track(Arrangement& arrangement, const std::vector<std::string>& tab_ids,
                                         const NewMidiTrack& track) {
    // Checked before the track is created, so a wrong tab id leaves no stray track behind.
    if (track.after && std::find(tab_ids.begin(), tab_ids.end(), *track.after) == tab_ids.end())
        return base::fail("That tab track doesn't exist.");
    std::string id = create_midi_track(arrangement, track.name, track.program, track.drums);
    // create_midi_track appends, so the last track is the new one.
    if (track.source) arrangement.midi_tracks.back().source = *track.source;
    if (track.after) insert_track_lane(arrangement, make_lane(LaneKind::Midi, id), *track.after, tab_ids);
    return id;
}

base::Result<void> remove_midi_track(Arrangement& arrangement, std::string_view id) {
    const auto removed = std::erase_if(arrangement.midi_tracks, [&](const MidiTrack& t) { return t.id == id; });
    if (removed == 0) return base::fail(base::fill("No MIDI track {}.", id));
    // The kind is compared as well as the id, so a lane of another kind with the same id stays.
    std::erase_if(arrangement.lanes,
                  [&](const Lane& l) { return lane_kind(l) == LaneKind::Midi && lane_id(l) == id; });
    // Ids are handed out again after the highest one goes: a new track must not inherit the
    // removed track's slot clips.
    remove_track_slots(arrangement.session, id);
    return {};
}

base::Result<void> patch_midi_track(Arrangement& arrangement, std::string_view id, const MidiTrackPatch& patch) {
    const auto it = std::find_if(arrangement.midi_tracks.begin(), arrangement.midi_tracks.end(),
                                 [&](const MidiTrack& t) { return t.id == id; });
    if (it == arrangement.midi_tracks.end()) return base::fail(base::fill("No MIDI track {}.", id));
    MidiTrack& track = *it;
    if (patch.name) {
        const std::string_view name = base::trim_white_space(*patch.name);
        if (name.empty()) return base::fail("A MIDI track needs a name.");
        track.name = std::string(name);
    }
    if (patch.color) {
        // An empty colour clears the track's own colour, while an unset one leaves it alone.
        if (patch.color->empty())
            track.color.reset();
        else
            track.color = *patch.color;
    }
    if (patch.program) {
        if (*patch.program >= 128) return base::fail("Programs run from 0 to 127.");
        track.program = *patch.program;
    }
    if (patch.drums) track.drums = *patch.drums;
    if (patch.source) track.source = *patch.source;
    if (patch.mix) track.mix = *patch.mix;
    // Goes through the helper rather than a plain assignment, so that automation of dropped
    // effects is removed with them.
    if (patch.effects) set_effects(track, *patch.effects);
    if (patch.midi_effects)
        ORTLE_TRY(set_midi_effects(track, *patch.midi_effects));
    if (patch.routing) track.routing = *patch.routing;
    return {};
}

}  // namespace ortle::project

/*
 * Turns hold requests, which name a track, bus, send or the master, into numeric entries for the
 * audio engine's table. Each request goes through resolve_hold, which visits the reference with
 * Resolver to find a kind, a position and a parameter, then picks off, release or value as the
 * mode. set_automation_holds resolves the whole list inside the document frame, and hands it to
 * the engine after leaving that frame. A request that fails to resolve ends the command before the
 * engine's table is touched.
 */
#include <cmath>
#include <limits>
#include <variant>

#include "audio/audio_state.hpp"
#include "commands/automation/automation_commands.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/project/mixing/buses.hpp"

namespace ortle::desktop {

namespace {

using audio::HoldKind;
using audio::HoldTarget;

// A position as the table's index: one past its range refuses there, never wraps onto another slot.
std::uint32_t slot_index(std::size_t position) {
    return position > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                                 : static_cast<std::uint32_t>(position);
}
// The same clamp at 16 bits, used for a bus position: 70000 becomes 65535, where a plain cast
// would give 4464 and so name another bus.
std::uint16_t slot_param(std::size_t position) {
    return position > std::numeric_limits<std::uint16_t>::max() ? std::numeric_limits<std::uint16_t>::max()
                                                                : static_cast<std::uint16_t>(position);
}

// The match is exact and case-sensitive, so "Volume" or an empty name is refused with the sentence
// below.
base::Result<std::uint16_t> volume_or_pan(const std::string& param) {
    if (param == "volume") return audio::kHoldVolume;
    if (param == "pan") return audio::kHoldPan;
    return base::fail(base::fill(R"("{}" can't be held (only volume and pan).)", param));
}
// "gain" maps to the same code as "volume". resolve_hold relies on this when it tests for
// kHoldVolume to recognise an audio track's gain.
base::Result<std::uint16_t> gain_or_pan(const std::string& param) {
    if (param == "gain") return audio::kHoldVolume;
    if (param == "pan") return audio::kHoldPan;
    return base::fail(base::fill(R"("{}" can't be held (only gain and pan).)", param));
}

// Linear search by id; with duplicate ids the first position wins. Callers turn nullopt into their
// own error sentence.
template <class T>
std::optional<std::size_t> position_of(const std::vector<T>& items, const std::string& id) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].id == id) return i;
    return std::nullopt;
}

// One overload per kind of reference, chosen by std::visit. It only borrows the arrangement and
// setups, so it must not outlive the call that passes them in.
struct Resolver {
    const project::Arrangement& arrangement;
    const std::vector<project::TrackSetup>& setups;

    base::Result<HoldTarget> operator()(const project::TrackHoldRef& r) const {
        // This reference is already a position, so it is checked against the size instead of
        // searched for. The track is checked before the parameter, so a request wrong in both
        // reports the track.
        if (r.track >= setups.size()) return base::fail(project::no_tab_track(r.track));
        ORTLE_TAKE(param, volume_or_pan(r.param));
        return HoldTarget{HoldKind::TabTrack, slot_index(r.track), param};
    }
    base::Result<HoldTarget> operator()(const project::MidiHoldRef& r) const {
        const auto at = position_of(arrangement.midi_tracks, r.track);
        if (!at) return base::fail(project::no_midi_track(r.track));
        ORTLE_TAKE(param, volume_or_pan(r.param));
        // MIDI tracks share the TabTrack numbering and come after the tab tracks: with 3 setups,
        // the second MIDI track (position 1) gets slot 4.
        return HoldTarget{HoldKind::TabTrack, slot_index(setups.size() + *at), param};
    }
    base::Result<HoldTarget> operator()(const project::AudioHoldRef& r) const {
        const auto at = position_of(arrangement.audio_tracks, r.track);
        if (!at) return base::fail(project::no_audio_track(r.track));
        ORTLE_TAKE(param, gain_or_pan(r.param));
        // Audio tracks have their own kind, so their slots start again from 0.
        return HoldTarget{HoldKind::AudioTrack, slot_index(*at), param};
    }
    base::Result<HoldTarget> operator()(const project::BusHoldRef& r) const {
        const auto at = position_of(arrangement.buses, r.bus);
        if (!at) return base::fail(project::no_bus(r.bus));
        ORTLE_TAKE(param, gain_or_pan(r.param));
        return HoldTarget{HoldKind::Bus, slot_index(*at), param};
    }
    base::Result<HoldTarget> operator()(const project::MasterHoldRef&) const {
        return HoldTarget{HoldKind::Master, 0, 0};
    }
    // The send need not exist on the track: the hold names the source and the bus's position.
    base::Result<HoldTarget> operator()(const project::SendHoldRef& r) const {
        const auto bus = position_of(arrangement.buses, r.bus);
        if (!bus) return base::fail(project::no_bus(r.bus));
        // The id is looked for among tab, then MIDI, then audio tracks, and the first match
        // decides. For sends the last field carries the bus's position, not a volume or pan code.
        if (const auto tab = position_of(setups, r.track))
            return HoldTarget{HoldKind::TrackSend, slot_index(*tab), slot_param(*bus)};
        if (const auto midi = position_of(arrangement.midi_tracks, r.track))
            return HoldTarget{HoldKind::TrackSend, slot_index(setups.size() + *midi), slot_param(*bus)};
        if (const auto audio_track = position_of(arrangement.audio_tracks, r.track))
            return HoldTarget{HoldKind::AudioSend, slot_index(*audio_track), slot_param(*bus)};
        return base::fail(core::no_track_sentence(r.track));
    }
};

}  // namespace

base::Result<ResolvedHold> resolve_hold(const project::Arrangement& arrangement,
                                        const std::vector<project::TrackSetup>& setups, const project::HoldSpec& spec) {
    // The target is resolved before the mode is chosen, so even an off or release request fails
    // when it names something that isn't there.
    ORTLE_TAKE(target, std::visit(Resolver{arrangement, setups}, spec.target));
    // Off wins over a value given in the same request.
    if (spec.off) return ResolvedHold{target, audio::HoldMode::Off, 0.0f};
    // Neither off nor a value means the hold is let go.
    if (!spec.value) return ResolvedHold{target, audio::HoldMode::Release, 0.0f};
    if (!std::isfinite(*spec.value)) return base::fail(std::string("A held value must be a number."));
    // Only gain is shifted, never pan: a requested -3 in a group with gain 2 is sent as -1.
    float value = *spec.value;
    // An audio track's gain reaches the engine with its group's gain added.
    if (const auto* a = std::get_if<project::AudioHoldRef>(&spec.target); a && target.parameter == audio::kHoldVolume)
        value += project::group_gain_of(arrangement.groups, a->track);
    return ResolvedHold{target, audio::HoldMode::Value, value};
}

base::Result<void> set_automation_holds(Docs& docs, Audio& audio, const std::vector<project::HoldSpec>& holds,
                                        bool clear) {
    ORTLE_TAKE(resolved, with_open_document(docs, [&](OpenDocument& d) -> base::Result<std::vector<ResolvedHold>> {
                   std::vector<ResolvedHold> out;
                   out.reserve(holds.size());
                   for (const project::HoldSpec& spec : holds) {
                       // A failed request leaves the lambda here and discards the entries gathered
                       // so far, so the engine gets the full list or nothing.
                       ORTLE_TAKE(hold, resolve_hold(d.project.arrangement, d.project.tracks, spec));
                       out.push_back(hold);
                   }
                   return out;
               }));
    // Docs is released here; the engine's table is reached through Audio alone.
    if (!apply_automation_holds(audio, resolved, clear)) return base::fail(std::string(kTooManyHolds));
    return {};
}

}  // namespace ortle::desktop

/*
 * Writes and removes automation points on lanes of any kind. The two public functions visit the
 * lane reference, turn the position into the form that kind needs, and call the overload for it,
 * which runs the change through mixer_edit. Tab lanes change the track set-ups, send lanes get
 * both the set-ups and the arrangement, and the other kinds change the arrangement alone. A
 * position in the wrong form is refused before an edit begins, and the engine's catalogue is
 * likewise read before mixer_edit is entered.
 */
#include "ortle/document/lane_points.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "ortle/base/try.hpp"
#include "ortle/document/effect_params.hpp"
#include "ortle/document/mixer_edit.hpp"
#include "ortle/document/reads.hpp"

namespace ortle::document {

namespace {

using project::Arrangement;
using Check = project::EffectValueCheck;

constexpr std::string_view kBySpace = "Tab and MIDI lanes are placed by space.";
constexpr std::string_view kByTime = "This lane is placed by time.";

// The course of the MIDI, audio, bus and master lanes: a working copy of the arrangement.
base::Result<DocumentView> arrangement_edit(Docs& docs, const std::function<base::Result<void>(Arrangement&)>& op) {
    return mixer_edit(docs, kAudioTrackFrame,
                      [&](const OpenDocument&, MixerParts parts) { return op(parts.arrangement); });
}

// The course of the send lanes: working copies of both parts and the routing checks.
base::Result<DocumentView> send_edit(Docs& docs, const std::function<base::Result<void>(MixerParts&)>& op) {
    return mixer_edit(docs, kFullFrame, [&](const OpenDocument&, MixerParts parts) { return op(parts); });
}

// The check holds its own copy of the catalogue, so nothing needs to ask the engine for it again
// while an edit runs.
Check engine_check(Docs& docs) { return catalogue_value_check(docs.engine().catalogue()); }

// The lane's position and optional start in the form its kind takes.
template <class Pos>
base::Result<Pos> position_of(const LanePosition& at) {
    // The message follows the form that was wanted, not the one given: a LaneTime offered to a tab
    // lane yields kBySpace, which says how that lane is placed.
    if (const Pos* p = std::get_if<Pos>(&at)) return *p;
    return base::fail(std::string(std::is_same_v<Pos, LaneSpace> ? kBySpace : kByTime));
}
template <class Pos>
base::Result<std::optional<Pos>> start_of(const std::optional<LanePosition>& from) {
    // No start is a valid answer and gives an empty optional; a start in the wrong form is an
    // error, so a lane never mixes the two forms in one write.
    if (!from) return std::optional<Pos>{};
    ORTLE_TAKE(p, position_of<Pos>(*from));
    return std::optional<Pos>(p);
}

std::optional<std::uint32_t> spaces(const std::optional<LaneSpace>& p) {
    return p ? std::optional<std::uint32_t>(p->space) : std::nullopt;
}
std::optional<double> seconds(const std::optional<LaneTime>& p) {
    return p ? std::optional<double>(p->at) : std::nullopt;
}

// A point's value and how it is reached, with the replaced stretch's start in the lane's form.
struct PointWrite {
    float value;
    bool ramp;
    // A reference to set_lane_point's own parameter, so a PointWrite must not be kept beyond that
    // call.
    const std::optional<LanePosition>& from;
};

// The tab lanes change the set-ups in place; the checks run before the snapshot.
base::Result<DocumentView> set_point(Docs& docs, const project::TrackLaneRef& lane, LaneSpace at,
                                     const PointWrite& w) {
    ORTLE_TAKE(from, start_of<LaneSpace>(w.from));
    const Check check = engine_check(docs);
    const std::uint64_t track = lane.track;
    // Carries the result from the check to the edit. The check runs first, refuses a track number
    // past the end (with three tracks, number 3 fails), and fills point; the edit then relies on
    // both and indexes the set-ups without testing again. Both lambdas capture by reference, which
    // holds because mixer_edit is called before these locals go.
    project::AutomationPoint point;
    const MixerCheck checked = [&](OpenDocument& d) -> base::Result<void> {
        if (track >= d.project.tracks.size()) return base::fail(project::no_tab_track(track));
        const auto counts = track_space_counts(d.song());
        ORTLE_TAKE(p, project::tab_lane_point(d.project.tracks[track], project::tab_space_limit(counts, track),
                                              at.space, lane.effect, lane.param, w.value, w.ramp, check));
        point = std::move(p);
        return {};
    };
    return mixer_edit(
        docs, kTrackSetupFrame,
        [&](const OpenDocument&, MixerParts parts) -> base::Result<void> {
            project::upsert_space_point(parts.setups[track].automation, point, spaces(from));
            return {};
        },
        checked);
}

// The song's count is read first under a hold of Docs of its own, then the edit runs with it.
base::Result<DocumentView> set_point(Docs& docs, const project::MidiLaneRef& lane, LaneSpace at,
                                     const PointWrite& w) {
    ORTLE_TAKE(from, start_of<LaneSpace>(w.from));
    ORTLE_TAKE(count, open_song_space_count(docs));
    const Check check = engine_check(docs);
    return arrangement_edit(docs, [&](Arrangement& a) {
        return project::write_midi_automation(a, lane.track, at.space, lane.effect, lane.param, w.value, w.ramp,
                                              spaces(from), count, check);
    });
}

base::Result<DocumentView> set_point(Docs& docs, const project::AudioLaneRef& lane, LaneTime at,
                                     const PointWrite& w) {
    ORTLE_TAKE(from, start_of<LaneTime>(w.from));
    const Check check = engine_check(docs);
    return arrangement_edit(docs, [&](Arrangement& a) {
        // Without an effect the lane drives a parameter of the track itself, so the effect value
        // check has nothing to apply to and isn't passed on.
        if (!lane.effect)
            return project::insert_audio_automation_point(a, lane.track, lane.param, at.at, w.value, w.ramp,
                                                          seconds(from));
        return project::write_audio_automation(a, lane.track, at.at, *lane.effect, lane.param, w.value, w.ramp,
                                               seconds(from), check);
    });
}

base::Result<DocumentView> set_point(Docs& docs, const project::BusLaneRef& lane, LaneTime at, const PointWrite& w) {
    ORTLE_TAKE(from, start_of<LaneTime>(w.from));
    const Check check = engine_check(docs);
    return arrangement_edit(docs, [&](Arrangement& a) {
        return project::write_bus_automation(a, lane.bus, at.at, lane.effect, lane.param, w.value, w.ramp,
                                             seconds(from), check);
    });
}

base::Result<DocumentView> set_point(Docs& docs, const project::MasterLaneRef& lane, LaneTime at,
                                     const PointWrite& w) {
    ORTLE_TAKE(from, start_of<LaneTime>(w.from));
    const Check check = engine_check(docs);
    return arrangement_edit(docs, [&](Arrangement& a) {
        return project::write_master_automation(a, at.at, lane.effect, lane.param, w.value, w.ramp, seconds(from),
                                                check);
    });
}

base::Result<DocumentView> set_point(Docs& docs, const project::SendLaneRef& lane, LaneTime at, const PointWrite& w) {
    ORTLE_TAKE(from, start_of<LaneTime>(w.from));
    // Gets both working copies, unlike the arrangement lanes. A send's level belongs to no effect,
    // so no catalogue check is built.
    return send_edit(docs, [&](MixerParts& parts) {
        return project::write_send_automation(parts.setups, parts.arrangement, lane.track, lane.bus, at.at, w.value,
                                              w.ramp, seconds(from));
    });
}

base::Result<DocumentView> remove_point(Docs& docs, const project::TrackLaneRef& lane, LaneSpace at) {
    const std::uint64_t track = lane.track;
    // Tests the index before the edit uses it on the set-ups. This check does no more than that,
    // since removal has no value to validate.
    const MixerCheck checked = [&](OpenDocument& d) -> base::Result<void> {
        if (track >= d.project.tracks.size()) return base::fail(project::no_tab_track(track));
        return {};
    };
    return mixer_edit(
        docs, kTrackSetupFrame,
        [&](const OpenDocument&, MixerParts parts) -> base::Result<void> {
            // A point goes only if its space, effect and parameter all match, so points of other
            // lanes at the same space stay. Finding none is no error: the edit still succeeds.
            std::erase_if(parts.setups[track].automation, [&](const project::AutomationPoint& p) {
                return p.space == at.space && p.effect == lane.effect && p.param == lane.param;
            });
            return {};
        },
        checked);
}

base::Result<DocumentView> remove_point(Docs& docs, const project::MidiLaneRef& lane, LaneSpace at) {
    return arrangement_edit(docs, [&](Arrangement& a) {
        return project::remove_midi_automation(a, lane.track, at.space, lane.effect, lane.param);
    });
}

base::Result<DocumentView> remove_point(Docs& docs, const project::AudioLaneRef& lane, LaneTime at) {
    return arrangement_edit(
        docs, [&](Arrangement& a) { return project::remove_audio_automation(a, lane.track, at.at, lane.param, lane.effect); });
}

base::Result<DocumentView> remove_point(Docs& docs, const project::BusLaneRef& lane, LaneTime at) {
    return arrangement_edit(
        docs, [&](Arrangement& a) { return project::remove_bus_automation(a, lane.bus, at.at, lane.effect, lane.param); });
}

base::Result<DocumentView> remove_point(Docs& docs, const project::MasterLaneRef& lane, LaneTime at) {
    // The outcome of the removal isn't looked at, so this edit reports success whether or not a
    // point stood there.
    return arrangement_edit(docs, [&](Arrangement& a) -> base::Result<void> {
        project::remove_timed_point(a.master.automation, at.at, lane.effect, lane.param);
        return {};
    });
}

base::Result<DocumentView> remove_point(Docs& docs, const project::SendLaneRef& lane, LaneTime at) {
    return send_edit(docs, [&](MixerParts& parts) {
        return project::remove_send_automation(parts.setups, parts.arrangement, lane.track, lane.bus, at.at);
    });
}

// The position form a lane kind is placed by.
template <class Lane>
using PositionOf = std::conditional_t<std::is_same_v<Lane, project::TrackLaneRef> ||
                                          std::is_same_v<Lane, project::MidiLaneRef>,
                                      LaneSpace, LaneTime>;

}  // namespace

base::Result<DocumentView> set_lane_point(Docs& docs, const project::LaneRef& lane, LanePosition at, float value,
                                          bool ramp, std::optional<LanePosition> from) {
    // Holds references, not copies, of the start; from is a parameter of this function and so
    // outlives the visit below.
    const PointWrite write{value, ramp, from};
    return std::visit(
        [&](const auto& ref) -> base::Result<DocumentView> {
            using Pos = PositionOf<std::decay_t<decltype(ref)>>;
            // The lane's kind alone decides the form: a bus lane given a LaneSpace stops here with
            // kByTime and no overload is called. The start in write is converted later, inside the
            // overload.
            ORTLE_TAKE(pos, position_of<Pos>(at));
            return set_point(docs, ref, pos, write);
        },
        lane);
}

// Takes the same route as set_lane_point, but with no value, ramp or start, so the position is all
// that can be in the wrong form.
base::Result<DocumentView> remove_lane_point(Docs& docs, const project::LaneRef& lane, LanePosition at) {
    return std::visit(
        [&](const auto& ref) -> base::Result<DocumentView> {
            using Pos = PositionOf<std::decay_t<decltype(ref)>>;
            ORTLE_TAKE(pos, position_of<Pos>(at));
            return remove_point(docs, ref, pos);
        },
        lane);
}

project::EffectValueCheck catalogue_value_check(std::vector<EffectInfo> catalogue) {
    // Kept behind a shared pointer because a check is a copyable function object: its copies share
    // one unchanging catalogue, which lives until the last of them is gone, and the list itself
    // isn't duplicated.
    auto shared = std::make_shared<const std::vector<EffectInfo>>(std::move(catalogue));
    return [shared](const project::EffectSpec& effect, std::string_view param, float value) {
        return check_automation_value(*shared, effect, param, value);
    };
}

// Entry i belongs to song track i, and set_point relies on that when it asks for the limit by
// track number.
std::vector<std::uint32_t> track_space_counts(const core::Song& song) {
    std::vector<std::uint32_t> counts;
    counts.reserve(song.tracks.size());
    for (const core::SongTrack& t : song.tracks) counts.push_back(t.space_count);
    return counts;
}

}  // namespace ortle::document

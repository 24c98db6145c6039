/*
 * Rewrites stretches of automation lanes: an edit first empties its range on one lane, then writes
 * its own points there. The entry function checks the range and visits the edit's lane variant,
 * which picks the write_edit overload that finds the track, bus, master or send owning the points.
 * The overload clears the range, builds and checks the new points, and hands them to a merge that
 * drops what they replace and restores the order. Edits run in sequence on the same setups and
 * arrangement, so a later edit sees what an earlier one wrote.
 */
#include "ortle/project/automation/range_writes.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "ortle/base/try.hpp"
#include "ortle/project/automation/lane_writes.hpp"

#include "positions.hpp"

namespace ortle::project {
namespace {

using detail::same_position;

// Whether a time of the sorted set lies less than 1e-6 from t: |x − t| grows as x moves away
// from t on either side, so the neighbours of t decide.
template <class Sorted>
bool has_near(const Sorted& sorted, double t) {
    // The choice is made at compile time. std::lower_bound on a set would step through its nodes
    // one by one, since set iterators have no random access.
    auto it = [&] {
        if constexpr (requires { sorted.lower_bound(t); }) return sorted.lower_bound(t);  // a set: its own search
        else return std::lower_bound(sorted.begin(), sorted.end(), t);
    }();
    if (it != sorted.end() && same_position(*it, t)) return true;
    // The near time may be the one just below t: with {1.0, 2.0} and t = 2.0000005 the search ends
    // at end(), and only the previous entry, 2.0, matches.
    return it != sorted.begin() && same_position(*std::prev(it), t);
}

// The written points that no later written point replaces, in write order: a set of the later
// points' positions is kept from the back.
template <class P, class Positions, class Position>
std::vector<P> survivors(std::vector<P>& written, Position position) {
    std::vector<bool> keep(written.size(), true);
    Positions later;
    for (std::size_t i = written.size(); i-- > 0;) {
        const auto at = position(written[i]);
        if constexpr (std::is_same_v<Positions, std::set<double>>) keep[i] = !has_near(later, at);
        else keep[i] = later.find(at) == later.end();
        // Points that were themselves replaced go in as well. With writes at 0, 0.0000006 and
        // 0.0000012, the second replaces the first and the third replaces the second, so only the
        // third is kept, although it is not near the first.
        later.insert(at);
    }
    std::vector<P> out;
    for (std::size_t i = 0; i < written.size(); ++i)
        if (keep[i]) out.push_back(std::move(written[i]));
    return out;
}

// Puts the written points of a time lane in place as one run of upserts would: the lane's
// points less than 1e-6 from any written time go, then the surviving written points are
// appended in order and the list is stably sorted.
template <class P, class InLane>
void merge_timed(std::vector<P>& list, std::vector<P> written, InLane in_lane) {
    // With nothing written the list stays exactly as the range clear left it, and no sort runs.
    if (written.empty()) return;
    std::vector<double> times;
    times.reserve(written.size());
    // All written times are collected before survivors runs, because a written point that is
    // itself replaced later still removes the stored points near it.
    for (const P& p : written) times.push_back(p.at);
    std::sort(times.begin(), times.end());
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const P& p) { return in_lane(p) && !std::isnan(p.at) && has_near(times, p.at); }),
               list.end());
    auto kept = survivors<P, std::set<double>>(written, [](const P& p) { return p.at; });
    list.insert(list.end(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    sort_by_position(list);
}

// The same for a space lane, where one position is one space.
void merge_spaces(std::vector<AutomationPoint>& list, std::vector<AutomationPoint> written, std::string_view effect,
                  std::string_view param) {
    if (written.empty()) return;
    std::set<std::uint32_t> spaces;
    for (const AutomationPoint& p : written) spaces.insert(p.space);
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const AutomationPoint& p) {
                                  return p.effect == effect && p.param == param && spaces.count(p.space) > 0;
                              }),
               list.end());
    auto kept = survivors<AutomationPoint, std::set<std::uint32_t>>(written,
                                                                     [](const AutomationPoint& p) { return p.space; });
    list.insert(list.end(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    sort_by_position(list);
}

// What the write_edit overloads share during one call. It holds references and a span, so it must
// not outlive the arguments of write_automation_ranges.
struct EditContext {
    std::vector<TrackSetup>& setups;
    Arrangement& arrangement;
    std::span<const std::uint32_t> counts;
    // Used by MIDI lanes; a tab track lane takes its limit from counts instead.
    std::uint32_t song_count;
    const EffectValueCheck& check;
};

base::Result<void> write_edit(EditContext& c, const TrackLaneRef& lane, const RangeEdit& edit) {
    // The track number indexes both counts and setups, whose lengths may differ, so it has to be
    // inside both.
    if (lane.track >= c.counts.size() || lane.track >= c.setups.size()) return base::fail(no_tab_track(lane.track));
    TrackSetup& setup = c.setups[lane.track];
    clear_space_points_in_range(setup.automation, lane.effect, lane.param, edit.from, edit.to);
    const std::uint32_t limit = tab_space_limit(c.counts, lane.track);
    std::vector<AutomationPoint> written;
    written.reserve(edit.points.size());
    for (const WrittenPoint& p : edit.points) {
        ORTLE_TAKE(value, write_song_automation(setup.effects, lane.effect, lane.param, p.value, c.check));
        // The time is checked before rounding because written_space turns NaN and negative times
        // into space 0 without an error.
        ORTLE_TRY(check_time_position(p.at));
        const std::uint32_t space = written_space(p.at);
        // The test is on the rounded space: with a limit of 32, a point at 31.4 goes to space 31
        // and passes, while 31.5 rounds to 32 and fails.
        if (space >= limit) return base::fail(std::string(kPastTrackEnd));
        written.push_back(AutomationPoint{space, lane.effect, lane.param, value, p.ramp});
    }
    merge_spaces(setup.automation, std::move(written), lane.effect, lane.param);
    // An edit without points makes merge_spaces return before its sort, so this call puts the list
    // in order after a pure clear too.
    sort_by_position(setup.automation);
    return {};
}

base::Result<void> write_edit(EditContext& c, const MidiLaneRef& lane, const RangeEdit& edit) {
    MidiTrack* track = find_midi_track(c.arrangement, lane.track);
    if (!track) return base::fail(no_midi_track(lane.track));
    clear_space_points_in_range(track->automation, lane.effect, lane.param, edit.from, edit.to);
    std::vector<AutomationPoint> written;
    written.reserve(edit.points.size());
    for (const WrittenPoint& p : edit.points) {
        ORTLE_TRY(check_time_position(p.at));
        ORTLE_TAKE(point, midi_lane_point(*track, written_space(p.at), lane.effect, lane.param, p.value, p.ramp,
                                          c.song_count, c.check));
        // Points gather in a separate list first, so the merge starts only once every point of the
        // edit has been accepted.
        written.push_back(std::move(point));
    }
    merge_spaces(track->automation, std::move(written), lane.effect, lane.param);
    return {};
}

base::Result<void> write_edit(EditContext& c, const AudioLaneRef& lane, const RangeEdit& edit) {
    AudioTrack* track = find_audio_track(c.arrangement, lane.track);
    if (!track) return base::fail(no_audio_track(lane.track));
    // A lane without an effect, or with the effect "mix", is a mixer lane kept in automation and
    // matched by parameter alone. Other effects keep their points in fx_automation, matched by
    // effect and parameter.
    if (!lane.effect || *lane.effect == "mix") {
        clear_audio_points_in_range(track->automation, lane.param, edit.from, edit.to);
        std::vector<AudioAutomationPoint> written;
        written.reserve(edit.points.size());
        for (const WrittenPoint& p : edit.points) {
            ORTLE_TAKE(point, audio_mixer_point(lane.param, p.at, p.value, p.ramp));
            written.push_back(std::move(point));
        }
        merge_timed(track->automation, std::move(written),
                    [&](const AudioAutomationPoint& p) { return p.param == lane.param; });
        return {};
    }
    const std::string& effect = *lane.effect;
    clear_timed_points_in_range(track->fx_automation, effect, lane.param, edit.from, edit.to);
    std::vector<BusAutomationPoint> written;
    written.reserve(edit.points.size());
    for (const WrittenPoint& p : edit.points) {
        ORTLE_TAKE(point, audio_effect_point(*track, p.at, effect, lane.param, p.value, p.ramp, c.check));
        written.push_back(std::move(point));
    }
    merge_timed(track->fx_automation, std::move(written),
                [&](const BusAutomationPoint& p) { return p.effect == effect && p.param == lane.param; });
    return {};
}

// A bus or the master: the chain, the list and the lane's owner row.
base::Result<void> write_bus_like(EditContext& c, const EffectChain& effects, std::vector<BusAutomationPoint>& list,
                                  const LaneOwner& owner, const std::string& effect, const std::string& param,
                                  const RangeEdit& edit) {
    clear_timed_points_in_range(list, effect, param, edit.from, edit.to);
    std::vector<BusAutomationPoint> written;
    written.reserve(edit.points.size());
    for (const WrittenPoint& p : edit.points) {
        ORTLE_TAKE(point, bus_lane_point(effects, owner, p.at, effect, param, p.value, p.ramp, c.check));
        written.push_back(std::move(point));
    }
    // Nothing here holds the written times to the edit's range. A point outside it replaces only
    // the lane's stored points at its own position, and the rest of the lane out there stays.
    merge_timed(list, std::move(written),
                [&](const BusAutomationPoint& p) { return p.effect == effect && p.param == param; });
    return {};
}

base::Result<void> write_edit(EditContext& c, const BusLaneRef& lane, const RangeEdit& edit) {
    Bus* bus = find_bus(c.arrangement, lane.bus);
    if (!bus) return base::fail(no_bus(lane.bus));
    return write_bus_like(c, bus->effects, bus->automation, kBusLanes, lane.effect, lane.param, edit);
}

// The master is a plain member of the arrangement, so unlike a bus it needs no lookup that could
// fail.
base::Result<void> write_edit(EditContext& c, const MasterLaneRef& lane, const RangeEdit& edit) {
    MasterBus& master = c.arrangement.master;
    return write_bus_like(c, master.effects, master.automation, kMasterLanes, lane.effect, lane.param, edit);
}

base::Result<void> write_edit(EditContext& c, const SendLaneRef& lane, const RangeEdit& edit) {
    ORTLE_TAKE(send, find_send(c.setups, c.arrangement, lane.track, lane.bus));
    clear_send_points_in_range(send->automation, edit.from, edit.to);
    std::vector<AudioAutomationPoint> written;
    written.reserve(edit.points.size());
    for (const WrittenPoint& p : edit.points) {
        ORTLE_TAKE(point, send_point(p.at, p.value, p.ramp));
        written.push_back(std::move(point));
    }
    // The send's list is treated as a single lane, so every point in it may be replaced.
    merge_timed(send->automation, std::move(written), [](const AudioAutomationPoint&) { return true; });
    return {};
}

}  // namespace

// Rounds a time to the nearest space, halves upwards: 2.4 gives 2 and 2.5 gives 3.
std::uint32_t written_space(double at) {
    const double rounded = std::round(at);
    // Written as a negated comparison so that NaN, which compares false with everything, also ends
    // up at 0.
    if (!(rounded > 0)) return 0;
    // Larger values, infinity included, stop at the highest 32-bit number, since casting a double
    // outside the target's range is undefined.
    if (rounded >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(rounded);
}

base::Result<void> write_automation_ranges(std::vector<TrackSetup>& setups, Arrangement& arrangement,
                                           std::span<const std::uint32_t> track_space_counts,
                                           std::uint32_t song_space_count, std::span<const RangeEdit> edits,
                                           const EffectValueCheck& check) {
    EditContext context{setups, arrangement, track_space_counts, song_space_count, check};
    for (const RangeEdit& edit : edits) {
        // The finite tests are needed because from > to is false when either is NaN. Equal ends
        // are allowed.
        if (!std::isfinite(edit.from) || !std::isfinite(edit.to) || edit.from > edit.to)
            return base::fail(std::string(kRangeBackwards));
        // Overload resolution picks the writer, so a new lane type needs its own write_edit before
        // this compiles. An error ends the run at once, and the edits before it stay applied.
        ORTLE_TRY(std::visit([&](const auto& lane) { return write_edit(context, lane, edit); }, edit.lane));
    }
    return {};
}

}  // namespace ortle::project

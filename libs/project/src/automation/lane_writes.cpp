/*
 * Checks, writes and removes automation points for MIDI, audio, bus and master lanes and for bus
 * sends. A write first builds a checked point, then drops the lane's points at the new position
 * and at the optional `from`, adds the point and sorts the list again. Since the checks come
 * before the first change, a refused write leaves the points as they were. Tab and MIDI writes
 * compare whole spaces exactly; the others hold positions as doubles and compare through
 * same_position. For tab lanes the point is built here and left to the caller to store.
 */
#include "ortle/project/automation/lane_writes.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/edit/apply.hpp"

#include "positions.hpp"

namespace ortle::project {
namespace {

using detail::same_position;

// The total order of doubles as signed integers: −NaN < −∞ < … < −0 < +0 < … < +∞ < NaN.
std::int64_t total_key(double d) {
    // Among negative doubles a larger bit pattern means a lower number, so flipping the 63 bits
    // below the sign reverses their order: −0 becomes −1, just below +0 at 0.
    const auto bits = std::bit_cast<std::int64_t>(d);
    return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

// `from` is the position a moved point leaves; without it, `t` alone is compared.
bool near_either(double at, double t, std::optional<double> from) { return same_position(at, t) || (from && same_position(at, *from)); }
// The window is closed at both ends and widened by the tolerance, so a point that rounding put
// just outside an end still counts. A window whose `from` lies well past its `to` holds nothing.
bool in_window(double p, double from, double to) {
    return from - kSamePositionTolerance <= p && p <= to + kSamePositionTolerance;
}

template <class P, class Pred>
void erase_where(std::vector<P>& points, Pred pred) {
    points.erase(std::remove_if(points.begin(), points.end(), pred), points.end());
}

const EffectSpec* find_effect(std::span<const EffectSpec> effects, std::string_view id) {
    for (const EffectSpec& e : effects)
        if (e.id == id) return &e;
    return nullptr;
}

std::string lower_first(std::string_view phrase) {
    std::string out(phrase);
    if (!out.empty() && out[0] >= 'A' && out[0] <= 'Z') out[0] = static_cast<char>(out[0] - 'A' + 'a');
    return out;
}

}  // namespace

// One list mixes the points of several effects and parameters, and the stable sort keeps those at
// the same space in their stored order.
void sort_by_position(std::vector<AutomationPoint>& points) {
    std::stable_sort(points.begin(), points.end(),
                     [](const AutomationPoint& a, const AutomationPoint& b) { return a.space < b.space; });
}
// Compares by total_key because `<` on doubles gives no consistent order once a NaN is in the
// list, and the sort requires one.
void sort_by_position(std::vector<BusAutomationPoint>& points) {
    std::stable_sort(points.begin(), points.end(), [](const BusAutomationPoint& a, const BusAutomationPoint& b) {
        return total_key(a.at) < total_key(b.at);
    });
}
void sort_by_position(std::vector<AudioAutomationPoint>& points) {
    std::stable_sort(points.begin(), points.end(), [](const AudioAutomationPoint& a, const AudioAutomationPoint& b) {
        return total_key(a.at) < total_key(b.at);
    });
}

void remove_timed_point(std::vector<BusAutomationPoint>& points, double at, std::string_view effect,
                        std::string_view param) {
    erase_where(points, [&](const BusAutomationPoint& p) { return p.effect == effect && p.param == param && same_position(p.at, at); });
}

void remove_audio_point(std::vector<AudioAutomationPoint>& points, double at, std::string_view param) {
    erase_where(points, [&](const AudioAutomationPoint& p) { return p.param == param && same_position(p.at, at); });
}

// A send has a single lane, so neither effect nor param is compared.
void clear_send_point_at(std::vector<AudioAutomationPoint>& points, double at, std::optional<double> from) {
    erase_where(points, [&](const AudioAutomationPoint& p) { return near_either(p.at, at, from); });
}

// The whole-number space becomes a double because the window's ends may be fractions: 4.5 to 8
// covers spaces 5 to 8, the tolerance aside.
void clear_space_points_in_range(std::vector<AutomationPoint>& points, std::string_view effect,
                                 std::string_view param, double from, double to) {
    erase_where(points, [&](const AutomationPoint& p) {
        return p.effect == effect && p.param == param && in_window(static_cast<double>(p.space), from, to);
    });
}
void clear_timed_points_in_range(std::vector<BusAutomationPoint>& points, std::string_view effect,
                                 std::string_view param, double from, double to) {
    erase_where(points, [&](const BusAutomationPoint& p) {
        return p.effect == effect && p.param == param && in_window(p.at, from, to);
    });
}
void clear_audio_points_in_range(std::vector<AudioAutomationPoint>& points, std::string_view param, double from,
                                 double to) {
    erase_where(points, [&](const AudioAutomationPoint& p) { return p.param == param && in_window(p.at, from, to); });
}
void clear_send_points_in_range(std::vector<AudioAutomationPoint>& points, double from, double to) {
    erase_where(points, [&](const AudioAutomationPoint& p) { return in_window(p.at, from, to); });
}

// Moving a point from 2.0 to 3.0 clears the lane at both places before the new point goes in, so
// the lane ends with one point at 3.0. The erase must come before the push, which moves away the
// strings the comparison reads.
void upsert_automation_point(std::vector<BusAutomationPoint>& points, BusAutomationPoint point,
                             std::optional<double> from) {
    erase_where(points, [&](const BusAutomationPoint& p) {
        return p.effect == point.effect && p.param == point.param && near_either(p.at, point.at, from);
    });
    points.push_back(std::move(point));
    sort_by_position(points);
}

// Spaces match exactly: with `from` 16 and a new point at 24, the lane's points at 16 and 24 go
// and its point at 20 stays.
void upsert_space_point(std::vector<AutomationPoint>& points, AutomationPoint point,
                        std::optional<std::uint32_t> from) {
    erase_where(points, [&](const AutomationPoint& p) {
        return p.effect == point.effect && p.param == point.param && (p.space == point.space || (from && p.space == *from));
    });
    points.push_back(std::move(point));
    sort_by_position(points);
}

// Gives the value to store, which may differ from the one asked for: the mixer's volume and pan
// are clamped to 0–127, so 200 becomes 127, while an effect's value is whatever `check` answers.
base::Result<float> write_song_automation(std::span<const EffectSpec> effects, std::string_view effect,
                                          std::string_view param, float value, const EffectValueCheck& check) {
    // Tested first because clamp_to_range returns NaN unchanged.
    if (!std::isfinite(value)) return base::fail(std::string(kAutomationNotNumbers));
    // "mix" names the mixer rather than an effect, so an effect with that id is not looked up
    // here.
    if (effect == "mix") {
        const auto range = midi_param_range(param);
        if (!range) return base::fail(base::fill(R"(The mixer has no "{}" to automate (volume or pan).)", param));
        return clamp_to_range(value, *range);
    }
    const EffectSpec* spec = find_effect(effects, effect);
    if (!spec) return base::fail(std::string(kEffectNotOnTrack));
    return check(*spec, param, value);
}

// Follows the steps of write_song_automation, but the owner supplies the range lookup and the
// wording, which lets buses and the master share it.
base::Result<float> check_lane_value(std::span<const EffectSpec> effects, std::string_view effect,
                                     std::string_view param, float value, const LaneOwner& owner,
                                     const EffectValueCheck& check) {
    if (!std::isfinite(value)) return base::fail(std::string(kAutomationNotNumbers));
    if (effect == "mix") {
        const auto range = owner.range(param);
        if (!range) return base::fail(base::fill(R"({} has no "{}" to automate ({}).)", owner.phrase, param, owner.params));
        return clamp_to_range(value, *range);
    }
    const EffectSpec* spec = find_effect(effects, effect);
    if (!spec) return base::fail(base::fill("That effect isn't on {}.", lower_first(owner.phrase)));
    return check(*spec, param, value);
}

base::Result<void> check_time_position(double at) {
    // Position 0 is accepted. The finite test is needed because NaN is not below 0 and would pass
    // the second test.
    if (!std::isfinite(at) || at < 0) return base::fail(std::string(kBeforeSongStart));
    return {};
}

// The limit is exclusive. A missing or empty track answers 1, so space 0 can still take a point.
std::uint32_t tab_space_limit(std::span<const std::uint32_t> track_space_counts, std::size_t index) {
    if (index >= track_space_counts.size() || track_space_counts[index] == 0) return 1;
    return track_space_counts[index];
}

std::string no_tab_track(std::uint64_t index) { return core::no_track_sentence(index); }

std::string no_audio_track(std::string_view id) { return base::fill("No audio track {}.", id); }
std::string no_midi_track(std::string_view id) { return base::fill("No MIDI track {}.", id); }
std::string no_bus(std::string_view id) { return base::fill("No bus {}.", id); }

// The pointer goes into the arrangement's own vector, so it holds only until that vector changes;
// null means no such id. The MIDI and bus lookups work the same way.
AudioTrack* find_audio_track(Arrangement& arrangement, std::string_view id) {
    for (AudioTrack& t : arrangement.audio_tracks)
        if (t.id == id) return &t;
    return nullptr;
}
MidiTrack* find_midi_track(Arrangement& arrangement, std::string_view id) {
    for (MidiTrack& t : arrangement.midi_tracks)
        if (t.id == id) return &t;
    return nullptr;
}
Bus* find_bus(Arrangement& arrangement, std::string_view id) {
    for (Bus& b : arrangement.buses)
        if (b.id == id) return &b;
    return nullptr;
}

// Builds the point without storing it. The value is checked before the space, so when both are
// wrong the sentence is about the value.
base::Result<AutomationPoint> tab_lane_point(const TrackSetup& setup, std::uint32_t space_limit, std::uint32_t space,
                                             std::string_view effect, std::string_view param, float value, bool ramp,
                                             const EffectValueCheck& check) {
    ORTLE_TAKE(stored, write_song_automation(setup.effects, effect, param, value, check));
    if (space >= space_limit) return base::fail(std::string(kPastTrackEnd));
    return AutomationPoint{space, std::string(effect), std::string(param), stored, ramp};
}

base::Result<AutomationPoint> midi_lane_point(const MidiTrack& track, std::uint32_t space, std::string_view effect,
                                              std::string_view param, float value, bool ramp,
                                              std::uint32_t song_space_count, const EffectValueCheck& check) {
    ORTLE_TAKE(stored, write_song_automation(track.effects, effect, param, value, check));
    // The limit is at least 1, so space 0 is open even when the song counts no spaces.
    if (space >= std::max<std::uint32_t>(song_space_count, 1)) return base::fail(std::string(kPastSongEnd));
    return AutomationPoint{space, std::string(effect), std::string(param), stored, ramp};
}

base::Result<void> write_midi_automation(Arrangement& arrangement, std::string_view track, std::uint32_t space,
                                         std::string_view effect, std::string_view param, float value, bool ramp,
                                         std::optional<std::uint32_t> from, std::uint32_t song_space_count,
                                         const EffectValueCheck& check) {
    MidiTrack* t = find_midi_track(arrangement, track);
    if (!t) return base::fail(no_midi_track(track));
    ORTLE_TAKE(point, midi_lane_point(*t, space, effect, param, value, ramp, song_space_count, check));
    upsert_space_point(t->automation, std::move(point), from);
    return {};
}

// Succeeds even when the lane has no point at the space; an unknown track is what it refuses.
base::Result<void> remove_midi_automation(Arrangement& arrangement, std::string_view track, std::uint32_t space,
                                          std::string_view effect, std::string_view param) {
    MidiTrack* t = find_midi_track(arrangement, track);
    if (!t) return base::fail(no_midi_track(track));
    erase_where(t->automation, [&](const AutomationPoint& p) {
        return p.space == space && p.effect == effect && p.param == param;
    });
    return {};
}

// Serves buses and the master alike: `owner` decides which mixer parameters exist and how a
// refusal is worded.
base::Result<BusAutomationPoint> bus_lane_point(const EffectChain& effects, const LaneOwner& owner, double at,
                                                std::string_view effect, std::string_view param, float value,
                                                bool ramp, const EffectValueCheck& check) {
    ORTLE_TRY(check_time_position(at));
    ORTLE_TAKE(stored, check_lane_value(effects, effect, param, value, owner, check));
    return BusAutomationPoint{at, std::string(effect), std::string(param), stored, ramp};
}

base::Result<void> write_bus_automation(Arrangement& arrangement, std::string_view bus, double at,
                                        std::string_view effect, std::string_view param, float value, bool ramp,
                                        std::optional<double> from, const EffectValueCheck& check) {
    // bus_lane_point tests the position again; testing it here too reports a bad position ahead of
    // an unknown bus.
    ORTLE_TRY(check_time_position(at));
    Bus* b = find_bus(arrangement, bus);
    if (!b) return base::fail(no_bus(bus));
    ORTLE_TAKE(point, bus_lane_point(b->effects, kBusLanes, at, effect, param, value, ramp, check));
    upsert_automation_point(b->automation, std::move(point), from);
    return {};
}

base::Result<void> remove_bus_automation(Arrangement& arrangement, std::string_view bus, double at,
                                         std::string_view effect, std::string_view param) {
    Bus* b = find_bus(arrangement, bus);
    if (!b) return base::fail(no_bus(bus));
    remove_timed_point(b->automation, at, effect, param);
    return {};
}

base::Result<void> write_master_automation(Arrangement& arrangement, double at, std::string_view effect,
                                           std::string_view param, float value, bool ramp,
                                           std::optional<double> from, const EffectValueCheck& check) {
    ORTLE_TAKE(point, bus_lane_point(arrangement.master.effects, kMasterLanes, at, effect, param, value, ramp, check));
    upsert_automation_point(arrangement.master.automation, std::move(point), from);
    return {};
}

// Searches set-ups, then audio tracks, then MIDI tracks, and settles on the first holder of the
// id. If that track has no send to the bus, the search fails without trying another track of the
// same id. The pointer goes into the routing's own list, so use it before that list changes.
base::Result<BusSend*> find_send(std::vector<TrackSetup>& setups, Arrangement& arrangement, std::string_view track,
                                 std::string_view bus) {
    Routing* routing = nullptr;
    for (TrackSetup& s : setups)
        if (!routing && s.id == track) routing = &s.routing;
    for (AudioTrack& t : arrangement.audio_tracks)
        if (!routing && t.id == track) routing = &t.routing;
    for (MidiTrack& t : arrangement.midi_tracks)
        if (!routing && t.id == track) routing = &t.routing;
    if (!routing) return base::fail(core::no_track_sentence(track));
    for (BusSend& send : routing->sends)
        if (send.bus == bus) return &send;
    return base::fail(base::fill("{} has no send to {}.", track, bus));
}

base::Result<AudioAutomationPoint> send_point(double at, float value, bool ramp) {
    ORTLE_TRY(check_time_position(at));
    if (!std::isfinite(value)) return base::fail(std::string(kAutomationNotNumbers));
    // The result can be dereferenced untested because "level" is the name level_param_range lists.
    // A value of 20 is stored as 12, and −80 as −60.
    return AudioAutomationPoint{at, "level", clamp_to_range(value, *level_param_range("level")), ramp};
}

base::Result<void> write_send_automation(std::vector<TrackSetup>& setups, Arrangement& arrangement,
                                         std::string_view track, std::string_view bus, double at, float value,
                                         bool ramp, std::optional<double> from) {
    // The point is checked before the send is looked up, so a bad position or value is reported
    // first.
    ORTLE_TAKE(point, send_point(at, value, ramp));
    ORTLE_TAKE(send, find_send(setups, arrangement, track, bus));
    // Clearing comes before adding, since the new point would match its own position and be erased
    // with the old ones.
    clear_send_point_at(send->automation, at, from);
    send->automation.push_back(std::move(point));
    sort_by_position(send->automation);
    return {};
}

base::Result<void> remove_send_automation(std::vector<TrackSetup>& setups, Arrangement& arrangement,
                                          std::string_view track, std::string_view bus, double at) {
    ORTLE_TAKE(send, find_send(setups, arrangement, track, bus));
    clear_send_point_at(send->automation, at, std::nullopt);
    return {};
}

// Covers the track's own gain (−60 to 12) and pan (−1 to 1); a pan of 3 is stored as 1. An unknown
// name is reported ahead of a bad value or position.
base::Result<AudioAutomationPoint> audio_mixer_point(std::string_view param, double at, float value, bool ramp) {
    const auto range = audio_param_range(param);
    if (!range) return base::fail(base::fill(R"(An audio track has no "{}" to automate (gain or pan).)", param));
    if (!std::isfinite(value)) return base::fail(std::string(kAutomationNotNumbers));
    ORTLE_TRY(check_time_position(at));
    return AudioAutomationPoint{at, std::string(param), clamp_to_range(value, *range), ramp};
}

base::Result<void> insert_audio_automation_point(Arrangement& arrangement, std::string_view track,
                                                 std::string_view param, double at, float value, bool ramp,
                                                 std::optional<double> from) {
    ORTLE_TAKE(point, audio_mixer_point(param, at, value, ramp));
    AudioTrack* t = find_audio_track(arrangement, track);
    if (!t) return base::fail(no_audio_track(track));
    // These points carry no effect id, so `param` alone tells gain from pan.
    erase_where(t->automation, [&](const AudioAutomationPoint& p) { return p.param == param && near_either(p.at, at, from); });
    t->automation.push_back(std::move(point));
    sort_by_position(t->automation);
    return {};
}

// Has no "mix" case: an audio track's gain and pan go through audio_mixer_point, so here `effect`
// must be the id of an effect in the track's chain.
base::Result<BusAutomationPoint> audio_effect_point(const AudioTrack& track, double at, std::string_view effect,
                                                    std::string_view param, float value, bool ramp,
                                                    const EffectValueCheck& check) {
    ORTLE_TRY(check_time_position(at));
    if (!std::isfinite(value)) return base::fail(std::string(kAutomationNotNumbers));
    const EffectSpec* spec = find_effect(track.effects, effect);
    if (!spec) return base::fail(std::string(kEffectNotOnTrack));
    ORTLE_TAKE(stored, check(*spec, param, value));
    return BusAutomationPoint{at, std::string(effect), std::string(param), stored, ramp};
}

base::Result<void> write_audio_automation(Arrangement& arrangement, std::string_view track, double at,
                                          std::string_view effect, std::string_view param, float value, bool ramp,
                                          std::optional<double> from, const EffectValueCheck& check) {
    // audio_effect_point repeats this test and the next; here they report a bad position or value
    // ahead of an unknown track.
    ORTLE_TRY(check_time_position(at));
    if (!std::isfinite(value)) return base::fail(std::string(kAutomationNotNumbers));
    AudioTrack* t = find_audio_track(arrangement, track);
    if (!t) return base::fail(no_audio_track(track));
    ORTLE_TAKE(point, audio_effect_point(*t, at, effect, param, value, ramp, check));
    // Effect points live in `fx_automation`, apart from the gain and pan points in `automation`.
    upsert_automation_point(t->fx_automation, std::move(point), from);
    return {};
}

// Whether `effect` is given picks the list: with none, the gain and pan points are searched.
// Success does not mean that a point was there.
base::Result<void> remove_audio_automation(Arrangement& arrangement, std::string_view track, double at,
                                           std::string_view param, const std::optional<std::string>& effect) {
    AudioTrack* t = find_audio_track(arrangement, track);
    if (!t) return base::fail(no_audio_track(track));
    if (effect) remove_timed_point(t->fx_automation, at, *effect, param);
    else remove_audio_point(t->automation, at, param);
    return {};
}

}  // namespace ortle::project

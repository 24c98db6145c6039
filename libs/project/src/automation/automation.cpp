/*
 * Holds the value ranges of the automatable mixer parameters, works out an automation lane's value
 * at a position, and caps how many points may be read. The lane_value_at overloads share value_at
 * and differ in how they pick out a lane's points. The cap is counted per thread through
 * AutomationReadScope objects, which link to the scope around them and so must end in the reverse
 * order of their start.
 */
#include "ortle/project/automation/automation.hpp"

#include <cstddef>
#include <initializer_list>
#include <utility>

namespace ortle::project {
namespace {

using Entry = std::pair<std::string_view, ParamRange>;

// The first listed name equal to `name`, byte for byte.
std::optional<ParamRange> lookup(std::string_view name, std::initializer_list<Entry> entries) {
    for (const Entry& e : entries)
        if (e.first == name) return e.second;
    return std::nullopt;
}

constexpr ParamRange midi_range{0, 127};
constexpr ParamRange db_range{-60, 12};
constexpr ParamRange pan_range{-1, 1};

double position_of(const AutomationPoint& p) { return static_cast<double>(p.space); }
template <class P>
double position_of(const P& p) {
    return p.at;
}

// The playback rule over the points of one lane, given by `in_lane`.
template <class P, class InLane>
std::optional<float> value_at(const std::vector<P>& points, double t, InLane in_lane) {
    // Takes the last lane point in list order at or before `t`, so the points must be sorted by
    // position; with none, the lane has no value yet.
    const P* found = nullptr;
    std::size_t found_at = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!in_lane(points[i])) continue;
        if (position_of(points[i]) <= t) {
            found = &points[i];
            found_at = i;
        }
    }
    if (!found) return std::nullopt;
    // The lane's next point decides, and its own ramp flag says whether the value slides towards
    // it. From 0 at space 0 to a ramped 100 at space 16, space 4 gives f = 0.25 and so 25;
    // unramped, the value stays 0.
    for (std::size_t i = found_at + 1; i < points.size(); ++i) {
        if (!in_lane(points[i])) continue;
        const P& next = points[i];
        const double p0 = position_of(*found);
        const double p1 = position_of(next);
        // The negated test also stops on NaN, and it keeps p1 - p0 above zero for the division.
        if (!next.ramp || !(p1 > p0)) break;
        const double f = (t - p0) / (p1 - p0);
        return static_cast<float>(found->value + f * (static_cast<double>(next.value) - found->value));
    }
    return found->value;
}

}  // namespace

std::optional<ParamRange> midi_param_range(std::string_view name) {
    return lookup(name, {{"volume", midi_range}, {"pan", midi_range}});
}
std::optional<ParamRange> level_param_range(std::string_view name) { return lookup(name, {{"level", db_range}}); }
std::optional<ParamRange> audio_param_range(std::string_view name) {
    return lookup(name, {{"gain", db_range}, {"pan", pan_range}});
}
std::optional<ParamRange> master_param_range(std::string_view name) { return lookup(name, {{"gain", db_range}}); }

// NaN fails both comparisons and comes back unchanged, so a caller has to test for finite values
// first.
float clamp_to_range(float value, ParamRange range) {
    if (value < range.min) return range.min;
    if (value > range.max) return range.max;
    return value;
}

std::optional<float> lane_value_at(const std::vector<AutomationPoint>& points, std::string_view effect,
                                   std::string_view param, double space) {
    return value_at(points, space, [&](const AutomationPoint& p) { return p.effect == effect && p.param == param; });
}
std::optional<float> lane_value_at(const std::vector<BusAutomationPoint>& points, std::string_view effect,
                                   std::string_view param, double at) {
    return value_at(points, at, [&](const BusAutomationPoint& p) { return p.effect == effect && p.param == param; });
}
std::optional<float> lane_value_at(const std::vector<AudioAutomationPoint>& points, std::string_view param,
                                   double at) {
    return value_at(points, at, [&](const AudioAutomationPoint& p) { return p.param == param; });
}

}  // namespace ortle::project

namespace ortle::project {
namespace {

// The scope that counts the points read on this thread, innermost first.
thread_local AutomationReadScope* active_automation_scope = nullptr;

}  // namespace

AutomationReadScope::AutomationReadScope() : outer_(active_automation_scope) { active_automation_scope = this; }

AutomationReadScope::~AutomationReadScope() { active_automation_scope = outer_; }

// Answers whether one more point may be read. Within a scope the count runs across all lists asked
// about there, and once a point is refused the scope stays over; without a scope just the list's
// own count is held to the limit.
bool AutomationReadScope::take(std::uint64_t list_count) {
    AutomationReadScope* scope = active_automation_scope;
    if (scope == nullptr) return list_count < core::kMaxAutomationPoints;
    if (scope->over_ || scope->points_ >= core::kMaxAutomationPoints) {
        scope->over_ = true;
        return false;
    }
    ++scope->points_;
    return true;
}

std::string automation_limit_sentence() {
    return core::over_song_limit("automation points", core::kMaxAutomationPoints);
}

}  // namespace ortle::project

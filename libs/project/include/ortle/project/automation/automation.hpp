#pragma once
// Automation: lists of points inside the records that own a mixer or effect parameter, in
// three shapes, and the ranges within which the automation commands keep mixer values.
//
// The points of one list that share `effect` and `param` (for AudioAutomationPoint: `param`)
// form a lane. `effect` "mix" is the owner's own mixer or fader; any other text is the id of
// an effect in the owner's chain. JSON: every key may be absent; all are always written; a
// value written as null (not finite) reads back as NaN.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/core/song/limits.hpp"
#include "ortle/json/record/budget.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/record/schema.hpp"

namespace ortle::project {

// A point of a tab-track set-up or a MIDI track, on the song's grid of spaces.
struct AutomationPoint {
    std::uint32_t space = 0;  // index of a space of the song's grid
    std::string effect;       // "mix" or an effect id
    std::string param;        // with "mix": "volume" or "pan"; else a parameter of the effect
    float value = 0;          // 0–127 for volume and pan; an effect parameter within its range
    bool ramp = false;        // true: a straight line from the previous point; false: a step here

    friend bool operator==(const AutomationPoint&, const AutomationPoint&) = default;
};

// A point of a bus, of the master, or of the effects of an audio track, in seconds.
struct BusAutomationPoint {
    double at = 0;       // seconds from the start of the song's timeline
    std::string effect;  // "mix" (buses and master) or an effect id
    std::string param;   // with "mix": "gain" or "pan" (master: "gain" only)
    float value = 0;     // gain in dB −60..12, pan −1..1, or an effect parameter
    bool ramp = false;

    friend bool operator==(const BusAutomationPoint&, const BusAutomationPoint&) = default;
};

// A point of an audio track's fader or of a send's level, in seconds.
struct AudioAutomationPoint {
    double at = 0;
    std::string param;  // "gain" or "pan" for an audio track; "level" for a send
    float value = 0;    // gain and level in dB −60..12, pan −1..1
    bool ramp = false;

    friend bool operator==(const AudioAutomationPoint&, const AudioAutomationPoint&) = default;
};

// The range (minimum, maximum) of a mixer parameter.
struct ParamRange {
    float min = 0;
    float max = 0;
    friend bool operator==(const ParamRange&, const ParamRange&) = default;
};

// "volume" and "pan": 0–127 (the mixer of tab-track set-ups and MIDI tracks); else none.
std::optional<ParamRange> midi_param_range(std::string_view name);
// "level": −60–12 dB (sends); else none.
std::optional<ParamRange> level_param_range(std::string_view name);
// "gain": −60–12 dB, "pan": −1–1 (audio tracks and buses); else none.
std::optional<ParamRange> audio_param_range(std::string_view name);
// "gain": −60–12 dB (the master); else none.
std::optional<ParamRange> master_param_range(std::string_view name);
// A finite value held within the range: the minimum below it, the maximum above it.
float clamp_to_range(float value, ParamRange range);

// The value of one lane at a position, by the playback rule: none before its first point;
// else the last point (in list order) at or before the position, or a straight line towards
// the next point of the lane when that one ramps and lies later. Positions of
// AutomationPoint are spaces.
std::optional<float> lane_value_at(const std::vector<AutomationPoint>& points, std::string_view effect,
                                   std::string_view param, double space);
std::optional<float> lane_value_at(const std::vector<BusAutomationPoint>& points, std::string_view effect,
                                   std::string_view param, double at);
std::optional<float> lane_value_at(const std::vector<AudioAutomationPoint>& points, std::string_view param,
                                   double at);

// The points of one read of a project together, held to kMaxAutomationPoints before each point
// is kept. While a scope lives on a thread, every list of points read there with
// `AutomationPointList` counts against it; `over()` tells that one of them went past the limit
// (the read then failed with `automation_limit_sentence()`). Without a scope each list is held to
// the limit alone.
class AutomationReadScope {
public:
    AutomationReadScope();
    ~AutomationReadScope();
    AutomationReadScope(const AutomationReadScope&) = delete;
    AutomationReadScope& operator=(const AutomationReadScope&) = delete;

    bool over() const { return over_; }

    // One more point to keep on this thread: false, and the scope marked over, past the limit.
    // `list_count` is the points the list being read holds so far, for a read without a scope.
    static bool take(std::uint64_t list_count);

private:
    AutomationReadScope* outer_;
    std::uint64_t points_ = 0;
    bool over_ = false;
};

// "This song holds more than 1,000,000 automation points, more than Tunvale opens."
std::string automation_limit_sentence();

// The codec of every list of automation points in a project: the list itself, each point
// counted (AutomationReadScope) before it is kept, so that a file holding more points than any
// project does is refused before their memory is taken.
template <class P>
struct AutomationPointList {
    template <class W>
    static void write(W& w, const std::vector<P>& points) {
        json::Codec<std::vector<P>>::write(w, points);
    }
    template <class R>
    static bool read(R& r, std::vector<P>& out) {
        Visitor vis{out};
        return r.read_seq(vis);
    }
    static json::SchemaNode schema(json::SchemaWriter& s) {
        return json::schema_of<std::vector<P>>(s);
    }

private:
    struct Visitor {
        std::vector<P>& out;
        std::string expecting() const { return "a sequence"; }
        template <class A>
        bool visit_seq(A& a) {
            out.reserve(json::detail::cautious_reserve<P>(a.size_hint()));
            for (;;) {
                P point{};
                bool has = false;
                if (!a.next(has, [&](auto& r) { return json::Codec<P>::read(r, point); })) return false;
                if (!has) return true;
                if (!AutomationReadScope::take(out.size())) return a.fail(automation_limit_sentence());
                if (!json::ReadBudget::take(sizeof(P))) return a.fail(json::ReadBudget::spent_message());
                out.push_back(std::move(point));
            }
        }
    };
};

inline auto describe_json(json::Tag<AutomationPoint>) {
    return json::record<AutomationPoint>("AutomationPoint", json::field("space", &AutomationPoint::space),
                                         json::field("effect", &AutomationPoint::effect),
                                         json::field("param", &AutomationPoint::param),
                                         json::field("value", &AutomationPoint::value),
                                         json::field("ramp", &AutomationPoint::ramp))
        .all_defaulted()
        .null_floats();
}

inline auto describe_json(json::Tag<BusAutomationPoint>) {
    return json::record<BusAutomationPoint>("BusAutomationPoint", json::field("at", &BusAutomationPoint::at),
                                            json::field("effect", &BusAutomationPoint::effect),
                                            json::field("param", &BusAutomationPoint::param),
                                            json::field("value", &BusAutomationPoint::value),
                                            json::field("ramp", &BusAutomationPoint::ramp))
        .all_defaulted()
        .null_floats();
}

inline auto describe_json(json::Tag<AudioAutomationPoint>) {
    return json::record<AudioAutomationPoint>("AudioAutomationPoint", json::field("at", &AudioAutomationPoint::at),
                                              json::field("param", &AudioAutomationPoint::param),
                                              json::field("value", &AudioAutomationPoint::value),
                                              json::field("ramp", &AudioAutomationPoint::ramp))
        .all_defaulted()
        .null_floats();
}

}  // namespace ortle::project

#pragma once
// NoteTool: what midi_note_tool does to the chosen notes of a MIDI clip, tagged by "op"
// ("quantize", "transpose", "velocity", "nudge", "length", "delete", "groove") anywhere in the
// object, or the first element of an array followed by the fields in order. Optional fields
// take null or absence as "not given"; their defaults and every check of meaning (a grid above
// 0, a length to set) belong to the tool itself. Only read, never written.

#include <cstdint>
#include <optional>
#include <variant>

#include "ortle/json/record/record.hpp"
#include "ortle/project/groove/groove.hpp"

namespace ortle::project {

// Moves starts (and with `ends` the ends too) towards a grid of `grid` spaces by `strength`
// (default 1, clamped to 0–1).
struct QuantizeTool {
    double grid = 0;
    std::optional<double> strength;
    std::optional<bool> ends;
    friend bool operator==(const QuantizeTool&, const QuantizeTool&) = default;
};
// Adds `semitones` to each key.
struct TransposeTool {
    std::int32_t semitones = 0;
    friend bool operator==(const TransposeTool&, const TransposeTool&) = default;
};
// Sets the velocity to `set`, or to velocity × scale + add (scale 1, add 0 by default).
struct VelocityTool {
    std::optional<std::uint8_t> set;
    std::optional<double> scale;
    std::optional<std::int32_t> add;
    friend bool operator==(const VelocityTool&, const VelocityTool&) = default;
};
// Moves starts by `by` spaces (negative: earlier).
struct NudgeTool {
    double by = 0;
    friend bool operator==(const NudgeTool&, const NudgeTool&) = default;
};
// Sets lengths to `set` spaces, or with `legato` extends each note to the next start.
struct LengthTool {
    std::optional<double> set;
    std::optional<bool> legato;
    friend bool operator==(const LengthTool&, const LengthTool&) = default;
};
// Removes the chosen notes.
struct DeleteTool {
    friend bool operator==(const DeleteTool&, const DeleteTool&) = default;
};
// Moves notes towards a groove by `timing` and follows its accents by `velocity` (each 1 by
// default, clamped to 0–1).
struct GrooveTool {
    GrooveSource source;
    std::optional<double> timing;
    std::optional<double> velocity;
    friend bool operator==(const GrooveTool&, const GrooveTool&) = default;
};

using NoteTool = std::variant<QuantizeTool, TransposeTool, VelocityTool, NudgeTool, LengthTool, DeleteTool, GrooveTool>;

inline auto describe_json(json::Tag<QuantizeTool>) {
    return json::record<QuantizeTool>("NoteTool::Quantize", json::field("grid", &QuantizeTool::grid),
                                      json::field("strength", &QuantizeTool::strength),
                                      json::field("ends", &QuantizeTool::ends));
}
inline auto describe_json(json::Tag<TransposeTool>) {
    return json::record<TransposeTool>("NoteTool::Transpose", json::field("semitones", &TransposeTool::semitones));
}
inline auto describe_json(json::Tag<VelocityTool>) {
    return json::record<VelocityTool>("NoteTool::Velocity", json::field("set", &VelocityTool::set),
                                      json::field("scale", &VelocityTool::scale),
                                      json::field("add", &VelocityTool::add));
}
inline auto describe_json(json::Tag<NudgeTool>) {
    return json::record<NudgeTool>("NoteTool::Nudge", json::field("by", &NudgeTool::by));
}
inline auto describe_json(json::Tag<LengthTool>) {
    return json::record<LengthTool>("NoteTool::Length", json::field("set", &LengthTool::set),
                                    json::field("legato", &LengthTool::legato));
}
inline auto describe_json(json::Tag<GrooveTool>) {
    return json::record<GrooveTool>("NoteTool::Groove", json::field("source", &GrooveTool::source),
                                    json::field("timing", &GrooveTool::timing),
                                    json::field("velocity", &GrooveTool::velocity));
}

inline auto describe_json(json::Tag<NoteTool>) {
    return json::internally_tagged<NoteTool>(
        "NoteTool", "op", json::fields<QuantizeTool>("quantize"), json::fields<TransposeTool>("transpose"),
        json::fields<VelocityTool>("velocity"), json::fields<NudgeTool>("nudge"), json::fields<LengthTool>("length"),
        json::unit<DeleteTool>("delete"), json::fields<GrooveTool>("groove"));
}

}  // namespace ortle::project

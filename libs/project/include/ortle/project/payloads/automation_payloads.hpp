#pragma once
// The automation payloads of the front end besides the lane reference (lane_ref.hpp): the
// control a held value overrides (HoldRef), one hold request (HoldSpec), one freshly written
// point (WrittenPoint) and the stretch of a lane that such points replace (RangeEdit). They are
// only read (json::read_value, or as lists of them), never written. Reading checks form and
// types only; whether the named track, bus, effect or parameter exists, and which positions and
// values make sense, is the commands' business.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ortle/json/record/record.hpp"
#include "ortle/project/payloads/lane_ref.hpp"

namespace ortle::project {

// HoldRef: one control whose automation a held value overrides, tagged by "kind" ("track",
// "midi", "audio", "bus", "master", "send") anywhere in the object, or the first element of an
// array. A master hold (the master's gain) has no fields and ignores every other key.
struct TrackHoldRef {
    std::uint64_t track = 0;  // the tab track's position in the song
    std::string param;        // "volume", "pan", or an effect parameter id
    friend bool operator==(const TrackHoldRef&, const TrackHoldRef&) = default;
};
struct MidiHoldRef {
    std::string track;  // the MIDI track's id
    std::string param;
    friend bool operator==(const MidiHoldRef&, const MidiHoldRef&) = default;
};
struct AudioHoldRef {
    std::string track;  // the audio track's id
    std::string param;
    friend bool operator==(const AudioHoldRef&, const AudioHoldRef&) = default;
};
struct BusHoldRef {
    std::string bus;
    std::string param;
    friend bool operator==(const BusHoldRef&, const BusHoldRef&) = default;
};
struct MasterHoldRef {
    friend bool operator==(const MasterHoldRef&, const MasterHoldRef&) = default;
};
struct SendHoldRef {
    std::string track;  // the id of the track that owns the send
    std::string bus;    // the bus it feeds
    friend bool operator==(const SendHoldRef&, const SendHoldRef&) = default;
};

using HoldRef = std::variant<TrackHoldRef, MidiHoldRef, AudioHoldRef, BusHoldRef, MasterHoldRef, SendHoldRef>;

inline auto describe_json(json::Tag<TrackHoldRef>) {
    return json::record<TrackHoldRef>("HoldRef::Track", json::field("track", &TrackHoldRef::track).with<json::Usize>(),
                                      json::field("param", &TrackHoldRef::param));
}
inline auto describe_json(json::Tag<MidiHoldRef>) {
    return json::record<MidiHoldRef>("HoldRef::Midi", json::field("track", &MidiHoldRef::track),
                                     json::field("param", &MidiHoldRef::param));
}
inline auto describe_json(json::Tag<AudioHoldRef>) {
    return json::record<AudioHoldRef>("HoldRef::Audio", json::field("track", &AudioHoldRef::track),
                                      json::field("param", &AudioHoldRef::param));
}
inline auto describe_json(json::Tag<BusHoldRef>) {
    return json::record<BusHoldRef>("HoldRef::Bus", json::field("bus", &BusHoldRef::bus),
                                    json::field("param", &BusHoldRef::param));
}
inline auto describe_json(json::Tag<SendHoldRef>) {
    return json::record<SendHoldRef>("HoldRef::Send", json::field("track", &SendHoldRef::track),
                                     json::field("bus", &SendHoldRef::bus));
}

inline auto describe_json(json::Tag<HoldRef>) {
    return json::internally_tagged<HoldRef>("HoldRef", "kind", json::fields<TrackHoldRef>("track"),
                                            json::fields<MidiHoldRef>("midi"), json::fields<AudioHoldRef>("audio"),
                                            json::fields<BusHoldRef>("bus"), json::unit<MasterHoldRef>("master"),
                                            json::fields<SendHoldRef>("send"));
}

// set_automation_holds' request for one control: hold `value` (in the control's own unit)
// while the user writes, switch the control's automation off, or (neither) release it. Only
// `target` is required, in either form.
struct HoldSpec {
    HoldRef target;
    std::optional<float> value;  // null or absent: no held value
    bool off = false;            // null is refused

    bool operator==(const HoldSpec&) const = default;
};

inline auto describe_json(json::Tag<HoldSpec>) {
    return json::record<HoldSpec>("HoldSpec", json::field("target", &HoldSpec::target),
                                  json::field("value", &HoldSpec::value).defaulted(),
                                  json::field("off", &HoldSpec::off).defaulted());
}

// One freshly written automation point; every field required, null refused.
struct WrittenPoint {
    double at = 0;       // spaces on "track" and "midi" lanes, seconds on the others
    float value = 0;     // in the parameter's own unit
    bool ramp = false;   // true: a straight line from the previous point; false: a step here

    bool operator==(const WrittenPoint&) const = default;
};

inline auto describe_json(json::Tag<WrittenPoint>) {
    return json::record<WrittenPoint>("WrittenPoint", json::field("at", &WrittenPoint::at),
                                      json::field("value", &WrittenPoint::value),
                                      json::field("ramp", &WrittenPoint::ramp));
}

// replace_automation_ranges' replacement of one lane between `from` and `to` by `points` (which
// may be empty); every field required.
struct RangeEdit {
    LaneRef lane;
    double from = 0;
    double to = 0;
    std::vector<WrittenPoint> points;

    bool operator==(const RangeEdit&) const = default;
};

inline auto describe_json(json::Tag<RangeEdit>) {
    return json::record<RangeEdit>("RangeEdit", json::field("lane", &RangeEdit::lane),
                                   json::field("from", &RangeEdit::from), json::field("to", &RangeEdit::to),
                                   json::field("points", &RangeEdit::points));
}

}  // namespace ortle::project

#pragma once
// One operation of a batch of clip edits, as the arrangement view sends it: tagged by "op" in
// the object form ({"op": "splitAudio", "track": "a-2", "clip": "clip-7", "at": 12.5}) or by the
// first element in the array form (["splitAudio", "a-2", "clip-7", 12.5]). Audio times are
// seconds, MIDI times spaces. The reader checks the form only; what the values mean, and
// whether they name anything, is the batch's (clip_ops.hpp). Read only, never written.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ortle/json/record/record.hpp"

namespace ortle::project {

namespace clip_op {

// Moves, copies, retimes or trims an audio clip.
struct Audio {
    std::string track;
    std::string clip;
    std::optional<std::string> to_track;
    std::optional<double> start;
    std::optional<double> length;
    bool keep_music = false;  // the audio stays where it sounds while an edge moves
    bool copy = false;
    friend bool operator==(const Audio&, const Audio&) = default;
};

// Moves, copies, retimes or trims a MIDI clip.
struct Midi {
    std::string clip;
    std::optional<std::string> to_track;
    std::optional<double> start;
    std::optional<double> length;
    bool keep_music = false;
    bool copy = false;
    friend bool operator==(const Midi&, const Midi&) = default;
};

struct SplitAudio {
    std::string track;
    std::string clip;
    double at = 0;
    friend bool operator==(const SplitAudio&, const SplitAudio&) = default;
};

struct SplitMidi {
    std::string clip;
    double at = 0;
    friend bool operator==(const SplitMidi&, const SplitMidi&) = default;
};

struct DeleteAudio {
    std::string track;
    std::string clip;
    friend bool operator==(const DeleteAudio&, const DeleteAudio&) = default;
};

struct DeleteMidi {
    std::string clip;
    friend bool operator==(const DeleteMidi&, const DeleteMidi&) = default;
};

struct JoinMidi {
    std::vector<std::string> clips;
    friend bool operator==(const JoinMidi&, const JoinMidi&) = default;
};

struct ClearAudio {
    std::string track;
    double from = 0;
    double to = 0;
    friend bool operator==(const ClearAudio&, const ClearAudio&) = default;
};

struct ClearMidi {
    std::string track;
    double from = 0;
    double to = 0;
    friend bool operator==(const ClearMidi&, const ClearMidi&) = default;
};

inline auto describe_json(json::Tag<Audio>) {
    return json::record<Audio>("Audio", json::field("track", &Audio::track), json::field("clip", &Audio::clip),
                               json::field("toTrack", &Audio::to_track).defaulted(),
                               json::field("start", &Audio::start).defaulted(),
                               json::field("length", &Audio::length).defaulted(),
                               json::field("keepMusic", &Audio::keep_music).defaulted(),
                               json::field("copy", &Audio::copy).defaulted());
}
inline auto describe_json(json::Tag<Midi>) {
    return json::record<Midi>("Midi", json::field("clip", &Midi::clip),
                              json::field("toTrack", &Midi::to_track).defaulted(),
                              json::field("start", &Midi::start).defaulted(),
                              json::field("length", &Midi::length).defaulted(),
                              json::field("keepMusic", &Midi::keep_music).defaulted(),
                              json::field("copy", &Midi::copy).defaulted());
}
inline auto describe_json(json::Tag<SplitAudio>) {
    return json::record<SplitAudio>("SplitAudio", json::field("track", &SplitAudio::track),
                                    json::field("clip", &SplitAudio::clip), json::field("at", &SplitAudio::at));
}
inline auto describe_json(json::Tag<SplitMidi>) {
    return json::record<SplitMidi>("SplitMidi", json::field("clip", &SplitMidi::clip),
                                   json::field("at", &SplitMidi::at));
}
inline auto describe_json(json::Tag<DeleteAudio>) {
    return json::record<DeleteAudio>("DeleteAudio", json::field("track", &DeleteAudio::track),
                                     json::field("clip", &DeleteAudio::clip));
}
inline auto describe_json(json::Tag<DeleteMidi>) {
    return json::record<DeleteMidi>("DeleteMidi", json::field("clip", &DeleteMidi::clip));
}
inline auto describe_json(json::Tag<JoinMidi>) {
    return json::record<JoinMidi>("JoinMidi", json::field("clips", &JoinMidi::clips));
}
inline auto describe_json(json::Tag<ClearAudio>) {
    return json::record<ClearAudio>("ClearAudio", json::field("track", &ClearAudio::track),
                                    json::field("from", &ClearAudio::from), json::field("to", &ClearAudio::to));
}
inline auto describe_json(json::Tag<ClearMidi>) {
    return json::record<ClearMidi>("ClearMidi", json::field("track", &ClearMidi::track),
                                   json::field("from", &ClearMidi::from), json::field("to", &ClearMidi::to));
}

using Variant = std::variant<Audio, Midi, SplitAudio, SplitMidi, DeleteAudio, DeleteMidi, JoinMidi, ClearAudio, ClearMidi>;

// Found through the variants' namespace.
inline auto describe_json(json::Tag<Variant>) {
    return json::internally_tagged<Variant>(
        "ClipOp", "op", json::fields<Audio>("audio"), json::fields<Midi>("midi"),
        json::fields<SplitAudio>("splitAudio"), json::fields<SplitMidi>("splitMidi"),
        json::fields<DeleteAudio>("deleteAudio"), json::fields<DeleteMidi>("deleteMidi"),
        json::fields<JoinMidi>("joinMidi"), json::fields<ClearAudio>("clearAudio"),
        json::fields<ClearMidi>("clearMidi"));
}

}  // namespace clip_op

using ClipOp = clip_op::Variant;

}  // namespace ortle::project

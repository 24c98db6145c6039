#pragma once
// The document's side of a track bounce: which track a bounce renders, and the new audio track
// holding one take of the render and one clip over it from 0 s, added as one undo step.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "export/bounce_job.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/status.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::desktop {

inline constexpr std::string_view kBounceCancelled = "Bounce cancelled.";
inline constexpr std::string_view kBounceTooLarge =
    "There isn't enough memory to bounce this track; shorten the song or lower the sample rate.";

// The reply of bounce_track.
struct BounceResult {
    DocumentView update;
    std::string track;  // the new audio track's id
    double seconds = 0.0;
    std::vector<std::string> notes;
};

// The reply's JSON form: update, track, seconds, notes, in this order.
inline auto describe_json(json::Tag<BounceResult>) {
    using R = BounceResult;
    return json::record<R>("BounceResult", json::field("update", &R::update), json::field("track", &R::track),
                           json::field("seconds", &R::seconds), json::field("notes", &R::notes));
}

// The track `track` names: a tab track's set-up id, then a MIDI track's id, then an audio
// track's id (the first match). "No track {}." when none has it.
base::Result<BounceTarget> bounce_target(const OpenDocument& document, const std::string& track);

// The new audio track "{name} (bounced)" with its lane after the linked track's lanes, the take
// written from the samples (interleaved stereo) and its clip, and, with `mute_source`, the audio
// or MIDI track `track` muted (found again by id; a tab track is never muted here); as one undo
// step, pushed to the engine. The view and the new track's id. Any failure leaves the document
// as it was (a take file already written stays).
struct BouncedTrack {
    DocumentView view;
    std::string track;
};
base::Result<BouncedTrack> add_bounced_track(Docs& docs, const std::string& track, const BounceTarget& target,
                                             std::span<const float> samples, std::uint32_t sample_rate,
                                             bool mute_source);

}  // namespace ortle::desktop

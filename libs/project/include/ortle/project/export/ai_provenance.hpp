#pragma once
// The provenance records of AI material in an export: which tablature tracks sound through a
// finished AI DI render (with its render ids) and which audio tracks play takes marked `ai`, and
// what the watermark step did. They are written into the content-credentials file beside an
// exported file, as pretty-printed JSON with the keys in the order declared here.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ortle/json/record/record.hpp"

namespace ortle::project {

// A tablature track that plays a finished AI DI render.
struct AiTabTrackSource {
    std::uint32_t track = 0;             // the track's position, counted from 1
    std::optional<std::string> profile;  // the AI DI source's tone; written as null when unset
    std::vector<std::string> render_ids;
    friend bool operator==(const AiTabTrackSource&, const AiTabTrackSource&) = default;
};

// An audio track whose unmuted clips play takes marked `ai`.
struct AiAudioTrackSource {
    std::uint32_t track = 0;          // the audio track's position, counted from 1
    std::vector<std::string> takes;   // the take ids, in clip order
    friend bool operator==(const AiAudioTrackSource&, const AiAudioTrackSource&) = default;
};

// Tagged by "kind": "tabTrack" or "audioTrack".
using AiSource = std::variant<AiTabTrackSource, AiAudioTrackSource>;

// What the watermark carries: the first tab-track source's profile and every tab-track render id.
struct WatermarkPayload {
    std::optional<std::string> profile;
    std::vector<std::string> render_ids;
    friend bool operator==(const WatermarkPayload&, const WatermarkPayload&) = default;
};

// The watermark step's outcome; the "note" key is left out when there is no note.
struct WatermarkOutcome {
    bool applied = false;
    std::string method;
    WatermarkPayload payload;
    std::optional<std::string> note;
    friend bool operator==(const WatermarkOutcome&, const WatermarkOutcome&) = default;
};

inline auto describe_json(json::Tag<AiTabTrackSource>) {
    return json::record<AiTabTrackSource>("AiTabTrackSource", json::field("track", &AiTabTrackSource::track),
                                          json::field("profile", &AiTabTrackSource::profile),
                                          json::field("renderIds", &AiTabTrackSource::render_ids));
}
inline auto describe_json(json::Tag<AiAudioTrackSource>) {
    return json::record<AiAudioTrackSource>("AiAudioTrackSource", json::field("track", &AiAudioTrackSource::track),
                                            json::field("takes", &AiAudioTrackSource::takes));
}
inline auto describe_json(json::Tag<AiSource>) {
    return json::internally_tagged<AiSource>("AiSource", "kind", json::fields<AiTabTrackSource>("tabTrack"),
                                             json::fields<AiAudioTrackSource>("audioTrack"));
}
inline auto describe_json(json::Tag<WatermarkPayload>) {
    return json::record<WatermarkPayload>("WatermarkPayload", json::field("profile", &WatermarkPayload::profile),
                                          json::field("render_ids", &WatermarkPayload::render_ids));
}
inline auto describe_json(json::Tag<WatermarkOutcome>) {
    return json::record<WatermarkOutcome>("WatermarkOutcome", json::field("applied", &WatermarkOutcome::applied),
                                          json::field("method", &WatermarkOutcome::method),
                                          json::field("payload", &WatermarkOutcome::payload),
                                          json::field("note", &WatermarkOutcome::note).omit_when_absent());
}

}  // namespace ortle::project

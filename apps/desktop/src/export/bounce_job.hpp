#pragma once
// A track bounce's render: the captured set-up turned into a job that renders one tablature or
// MIDI track, or one audio track, on its own (prepare_bounce_render, on the command's task), and
// the job rendered through a private engine (render_bounce, on a blocking worker). The job owns
// its set-up and its own copy of the audio lanes, so nothing of the live state is changed.
//
// A bounced engine track sounds at its own timeline volume, whatever its practice-mixer entry and
// its track level; an audio track at gain 1, pan 0 and unmuted. An engine track whose instrument
// takes an input keeps the routing that feeds it, and the rest of the mix only feeds that input.

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "export/offline_setup.hpp"
#include "ortle/audio/render/offline_render.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/document_audio.hpp"

namespace ortle::desktop {

// The track a bounce renders; `contains_ai` is set when the bounce will hold AI material.
// `name` is the track's display name, `link` what the new audio track is linked to.
struct BounceTarget {
    std::optional<std::size_t> engine_track;
    std::optional<std::size_t> audio_track;
    bool contains_ai = false;
    std::string name;
    std::optional<std::string> link;
};

// What the private engine is told, as an export tells it.
struct OfflineRenderParams {
    bool end_given = false;
    double end_seconds = 0.0;
    std::vector<MixEntry> track_volumes;
    std::shared_ptr<const audio::TimelinePair> timeline;
    double start_ticks = 0.0;
    double content_end_seconds = 0.0;  // the latest clip end of the lanes
    double tail_seconds = 0.0;
};

// One engine track or one audio track (exactly one is set).
struct RenderSelection {
    std::optional<std::size_t> engine_track;
    std::optional<std::size_t> audio_track;
};

struct BounceJob {
    OfflineRenderParams params;
    OfflineRenderSetup setup;
    std::vector<std::string> notes;
    RenderSelection selection;
};

inline constexpr std::string_view kNothingToBounce = "Nothing to bounce.";
inline constexpr std::string_view kInputInBounceNote =
    "The sound its instrument takes from another channel (Input from) is in the bounce.";
inline constexpr double kBounceTailSeconds = 10.0;

// The job for the target, or kNothingToBounce when it names no track.
base::Result<BounceJob> prepare_bounce_render(OfflineRenderSetup setup, BounceTarget& target);

struct BounceRender {
    // Interleaved stereo at the set-up's rate, or "cancelled".
    base::Result<audio::OfflineRender> samples;
    std::vector<std::string> notes;  // the instruments' notes, then the job's
};

// Builds the instruments and renders the job; `progress` hears every fraction the engine reports.
BounceRender render_bounce(BounceJob job, Audio& audio, const std::atomic<bool>& cancel,
                           const audio::RenderProgress& progress);

}  // namespace ortle::desktop

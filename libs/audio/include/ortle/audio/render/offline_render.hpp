#pragma once
// Offline rendering: the song's mix (or one track of it, for a bounce) as samples, without a
// device and as fast as the machine allows. A private render state is configured with the same
// engine commands the live engine receives, applied directly in a fixed order, and the live
// engine's block render then plays it in blocks of 512 frames until the song, its audio and its
// tail are over.
//
// Runs on the calling thread (a task of the export, bounce or DI path) and takes no lock. A
// plug-in effect in a chain may hold a block up to 30 s while it waits for its host process;
// nothing here times that out. The cancel flag is read before every block.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "ortle/audio/engine/engine_command.hpp"
#include "ortle/audio/engine/owned.hpp"
#include "ortle/base/result.hpp"

namespace ortle::audio {

class SourceRack;
struct EffectChain;
struct RigSet;
struct AudioTrackSet;
struct BusGraph;
struct TimelinePair;

// An audio track's own chain and rigs (either may be none).
struct OfflineAudioTrack {
    Owned<EffectChain> chain;
    Owned<RigSet> rigs;
};

// Lets one other thread read a render's samples while it runs (an export measuring its mix
// beside the render). The render publishes, every few blocks, the frames that no later step of
// it changes: those up to the end of the timeline as it comes out after the render's latency
// (the tail after it may still be cut or faded), counted from the first frame rendered, before
// the latency is taken off the start. It stops publishing when the latency changes or before its
// samples would move, and before it returns it waits until the reader has let go of them.
struct OfflineRenderFeed {
    // Set before the first frames are published: the render's samples (interleaved stereo, from
    // the first frame rendered) and the latency that was then to be taken off their start.
    const float* samples = nullptr;
    std::uint64_t latency = 0;
    std::atomic<std::uint64_t> published{0};
    std::atomic<std::uint32_t> signal{0};  // changes with every publication and at the stop
    std::atomic<bool> stopped{false};      // nothing more is published: the reader lets go
    std::atomic<bool> let_go{false};       // the reader no longer reads the samples
    // Set once the reader let go, before the render returns: the latency taken off the start.
    std::uint64_t final_latency = 0;
};

// The reader's side of a feed, on its own thread: hands `take` each stretch [from, to) of frames
// published (counted as the feed counts them, the first at the latency then published: those
// before it are taken off the start) in order, at most `piece` frames at a time, until the
// render has stopped publishing and every frame it published was handed over; then lets go of
// the samples. The frames handed over, the first of them at feed.latency.
std::uint64_t read_offline_feed(OfflineRenderFeed& feed, std::uint64_t piece,
                                const std::function<void(const float* samples, std::uint64_t from, std::uint64_t to)>& take);

// What the render plays; its objects move into the private render state.
struct OfflineRenderRequest {
    std::shared_ptr<const TimelinePair> timeline;
    std::vector<cmd::SetTrackMix> mix;  // the practice-mix entries
    std::shared_ptr<const AudioTrackSet> audio_tracks;
    std::vector<OfflineAudioTrack> audio_chains;  // one per audio track, in order
    std::shared_ptr<const BusGraph> buses;
    std::vector<Owned<EffectChain>> bus_chains;  // one per bus, in order
    Owned<EffectChain> master_chain;
    double start = 0.0;                                // song ticks, 240 a space
    std::optional<std::vector<std::uint16_t>> tracks;  // the tracks that play; none: every track
    // One track rendered alone (a bounce): its caller has already made the mix entries, the lanes
    // and the bus graph let only that track (and what feeds its instrument) reach the master; the
    // master chain is left out. False: the whole mix.
    bool bounce = false;
    std::optional<double> end_seconds;  // an explicit end; none: the song's or its audio's end
    double tail_seconds = 0.0;          // the most that is rendered after the end
    // The threads the tracks render on, the render's own included: 0 for one per core the process
    // may run on, 1 for the render's thread alone. Every count gives the same samples.
    std::size_t render_threads = 0;
    // A reader of the samples while they render; none: no one reads them before the end.
    OfflineRenderFeed* feed = nullptr;
    // The memory the render may take, in bytes; none: what the machine has room for when the
    // render starts (`base::memory_room`).
    std::optional<std::uint64_t> memory_room;
};

struct OfflineRender {
    std::vector<float> samples;  // interleaved stereo
    std::uint64_t frames = 0;
};

inline constexpr std::uint32_t kOfflineBlockFrames = 512;
inline constexpr std::uint32_t kOfflineProgressBlocks = 100;
// While the song plays, a render on a pool renders up to this many blocks' tablature slots at once.
inline constexpr std::size_t kOfflineAheadBlocks = 16;
inline constexpr float kOfflineSilence = 1e-4f;
// A tail still sounding when its budget runs out fades out over its last 30 ms.
inline constexpr double kOfflineTailFadeSeconds = 0.03;
// Longer renders are refused before anything is rendered: only a damaged end time gets there.
inline constexpr double kOfflineMaxSeconds = 24.0 * 3600.0;
inline constexpr std::string_view kRenderCancelled = "cancelled";
inline constexpr std::string_view kRenderTooLong =
    "This render would last more than 24 hours; check where the song and its audio end.";
// The render is held in memory until it is written: a span (the song's played length, which
// repeats can make hours long, and the tail) whose samples would pass 2^30 (4 GiB) is refused
// before anything is rendered. That is over three hours at 48 kHz, where a real song or album
// lasts under two, and a float WAV file cannot hold more.
inline constexpr std::uint64_t kOfflineMaxSamples = std::uint64_t{1} << 30;
inline constexpr std::string_view kRenderTooLarge =
    "This render would need more than 4 GB of memory; export a shorter stretch of the song or a lower "
    "sample rate.";
// A render whose samples the machine has no room for is refused before they are taken.
inline constexpr std::string_view kRenderNoRoom =
    "There isn't enough memory to render this export; export a shorter range or a lower sample rate.";

// Called with the share of the span from the start to the end rendered so far (0..1), every 100
// blocks while the song plays and once with 1 when the render is done.
using RenderProgress = std::function<void(double)>;

// The end time E in seconds: the explicit end when given, otherwise the later of the main
// Timeline's end and the end of the last clip of the audio tracks (0 for what is missing).
double offline_end_seconds(const OfflineRenderRequest& request);

// The most frames a render of the request at the rate holds before its end is cut: the span from
// the start to E with a second past it, the tail and one block (saturating). What it plays is not
// needed: the start is taken at the song's start, so the figure is never below the render's own.
// None when the span passes kOfflineMaxSeconds.
std::optional<std::uint64_t> offline_render_frames(const OfflineRenderRequest& request, std::uint32_t sample_rate);

// Renders the request at the rate through `rack` (the caller's private rack, filled with the
// tablature and MIDI tracks' sources and chains). Playback starts at the request's start and
// stops once the play position reaches E; the tail then runs until half a second stayed below
// 1e-4 or the tail budget is spent (a tail still sounding then fades out over its last
// kOfflineTailFadeSeconds, never into the timeline), the trailing silent run (at most half the
// output) is dropped,
// and the render's total latency (delay compensation and master chain) is taken off the start,
// so that the first frame is the start of the song. The mix entries, lanes and bus graph play as
// given; a bounce leaves the master chain out. The rack's slots render on a pool of
// `render_threads` threads made for this render (the rack's own pool comes back afterwards): while
// the song plays, each slot renders runs of kOfflineAheadBlocks blocks as one task, at its own
// pace up to kRackAheadRuns runs ahead of the mix, and the calling thread mixes each block once
// every slot has rendered it (AheadBlocks), the tail goes block by block; when no
// worker can be started the render runs on the calling thread alone. Fails with kRenderCancelled when the flag was seen set, and
// with kRenderTooLong when the span would pass kOfflineMaxSeconds, with kRenderTooLarge when its
// stereo samples would pass kOfflineMaxSamples, and with kRenderNoRoom when they would pass the
// request's memory room: each before anything is rendered or the samples are taken. The samples
// are taken once, for the span and the tail together, and never grow after.
base::Result<OfflineRender> render_offline_engine(OfflineRenderRequest request, std::uint32_t sample_rate,
                                                  SourceRack& rack, const std::atomic<bool>& cancel,
                                                  const RenderProgress& progress);

}  // namespace ortle::audio

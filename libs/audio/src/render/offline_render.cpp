#include "ortle/audio/render/offline_render.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <numbers>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "ortle/audio/dsp/effect_chain.hpp"
#include "ortle/audio/engine/apply_command.hpp"
#include "ortle/audio/engine/render_state.hpp"
#include "ortle/audio/graph/audio_tracks.hpp"
#include "ortle/audio/graph/block_render.hpp"
#include "ortle/audio/graph/bus_graph.hpp"
#include "ortle/audio/player/rigs.hpp"
#include "ortle/audio/player/source_rack.hpp"
#include "ortle/audio/render/render_pool.hpp"
#include "ortle/audio/timeline/lookups.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/base/cores.hpp"
#include "ortle/base/memory_room.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/base/saturating.hpp"

namespace ortle::audio {

namespace {

// The command goes straight to the applier; what it replaces comes back in it and is freed here.
template <class Payload>
void apply(RenderState& state, SourceRack& rack, Payload payload) {
    EngineCommand command(std::move(payload));
    apply_engine_command(state, command, rack);
}

// The rack renders on the render's pool while it lives; its earlier pool comes back afterwards
// (the stream of runs ended first).
class RackPoolScope {
public:
    RackPoolScope(SourceRack& rack, RenderPool* pool) : rack_(rack), previous_(rack.pool()) { rack.rack_set_pool(pool); }
    ~RackPoolScope() {
        rack_.rack_set_ahead_stream(false);
        rack_.rack_set_pool(previous_);
    }
    RackPoolScope(const RackPoolScope&) = delete;
    RackPoolScope& operator=(const RackPoolScope&) = delete;

private:
    SourceRack& rack_;
    RenderPool* previous_;
};

// A pool of the threads asked for (0: one per core the process may use), never more than the rack
// has slots to render.
std::unique_ptr<RenderPool> render_pool(std::size_t threads, std::size_t slots) {
    if (threads == 0) threads = base::usable_cores();
    threads = std::min({threads, slots, kRackSlots});
    if (threads < 2) return nullptr;
    auto pool = RenderPool::make(threads);
    return pool ? std::move(*pool) : nullptr;
}

double audio_end_seconds(const AudioTrackSet* tracks) {
    double end = 0.0;
    if (tracks == nullptr) return end;
    for (const auto& lane : tracks->lanes) {
        for (const AudioLaneClip& clip : lane) end = std::max(end, clip.start + clip.length);
    }
    return end;
}

// The tail a request asks for, in seconds: none for one that is not a number or below 0.
double tail_seconds_of(const OfflineRenderRequest& request) {
    return std::isnan(request.tail_seconds) ? 0.0 : std::max(request.tail_seconds, 0.0);
}

// The frames held for a span of playing and the tail: the span with a second past it (a song
// whose position never reaches its end stops there), the tail, and two blocks for the last
// block of each to run over.
std::uint64_t held_frames(double span, double tail, double rate) {
    const std::uint64_t playing = base::saturate_cast<std::uint64_t>((std::max(span, 0.0) + 1.0) * rate);
    const std::uint64_t tail_frames = base::saturate_cast<std::uint64_t>(tail * rate);
    return base::saturating_add(base::saturating_add(playing, tail_frames), std::uint64_t{2} * kOfflineBlockFrames);
}

// Whether the machine (or the request's room) holds `frames` stereo frames of 32-bit samples.
bool room_for(const OfflineRenderRequest& request, std::uint64_t frames) {
    const std::optional<std::uint64_t> room = request.memory_room ? request.memory_room : base::memory_room();
    if (!room) return true;
    return frames <= *room / (2 * sizeof(float));
}

// Blocks between two publications of a feed.
constexpr std::uint64_t kFeedBlocks = 16;

// The render's side of a feed: publishes and, at the latest when destroyed, stops and waits for
// the reader to let go of the samples.
class FeedWriter {
public:
    explicit FeedWriter(OfflineRenderFeed* feed) : feed_(feed) {}
    ~FeedWriter() { stop(); }
    FeedWriter(const FeedWriter&) = delete;
    FeedWriter& operator=(const FeedWriter&) = delete;

    bool live() const { return feed_ != nullptr && !stopped_; }

    // `final` frames of `samples` stay as they are with `latency` to be taken off the start.
    void publish(const std::vector<float>& samples, std::uint64_t final, std::uint64_t latency) {
        if (!live()) return;
        if (!started_) {
            feed_->samples = samples.data();
            feed_->latency = latency;
            started_ = true;
        } else if (latency != feed_->latency || samples.data() != feed_->samples) {
            stop();
            return;
        }
        if (final <= published_) return;
        published_ = final;
        feed_->published.store(final, std::memory_order_release);
        feed_->signal.fetch_add(1, std::memory_order_release);
        feed_->signal.notify_one();
    }

    void stop() {
        if (feed_ == nullptr || stopped_) return;
        stopped_ = true;
        feed_->stopped.store(true, std::memory_order_release);
        feed_->signal.fetch_add(1, std::memory_order_release);
        feed_->signal.notify_one();
        while (!feed_->let_go.load(std::memory_order_acquire)) feed_->let_go.wait(false, std::memory_order_acquire);
    }

private:
    OfflineRenderFeed* feed_;
    bool started_ = false;
    bool stopped_ = false;
    std::uint64_t published_ = 0;
};

}  // namespace

std::uint64_t read_offline_feed(OfflineRenderFeed& feed, std::uint64_t piece,
                                const std::function<void(const float* samples, std::uint64_t from, std::uint64_t to)>& take) {
    // Lets go however the reading ends (an exception from `take` included).
    struct LetGo {
        OfflineRenderFeed& feed;
        ~LetGo() {
            feed.let_go.store(true, std::memory_order_release);
            feed.let_go.notify_one();
        }
    } let_go{feed};
    const std::uint64_t step = std::max<std::uint64_t>(piece, 1);
    std::uint64_t done = 0;
    bool started = false;
    for (;;) {
        const std::uint32_t seen = feed.signal.load(std::memory_order_acquire);
        // Once stopped, what was published is still taken: it stays until the reader lets go.
        const bool stopped = feed.stopped.load(std::memory_order_acquire);
        const std::uint64_t published = feed.published.load(std::memory_order_acquire);
        if (published > 0 && !started) {
            done = feed.latency;
            started = true;
        }
        if (started && published > done) {
            const std::uint64_t to = std::min(published, done + step);
            take(feed.samples, done, to);
            done = to;
            continue;
        }
        if (stopped) break;
        feed.signal.wait(seen, std::memory_order_acquire);
    }
    return started ? done - std::min(done, feed.latency) : 0;
}

double offline_end_seconds(const OfflineRenderRequest& request) {
    if (request.end_seconds) return *request.end_seconds;
    double song = 0.0;
    if (request.timeline) {
        const Timeline& main = request.timeline->main;
        song = ticks_to_seconds(main, static_cast<double>(end_tick(main)));
    }
    return std::max(song, audio_end_seconds(request.audio_tracks.get()));
}

std::optional<std::uint64_t> offline_render_frames(const OfflineRenderRequest& request, std::uint32_t sample_rate) {
    const double end = offline_end_seconds(request);
    const double tail = tail_seconds_of(request);
    if (!(std::max(end, 0.0) + tail <= kOfflineMaxSeconds)) return std::nullopt;
    return held_frames(end, tail, static_cast<double>(sample_rate));
}

base::Result<OfflineRender> render_offline_engine(OfflineRenderRequest request, std::uint32_t sample_rate,
                                                  SourceRack& rack, const std::atomic<bool>& cancel,
                                                  const RenderProgress& progress) {
    // A render refused before it starts stops its feed too.
    FeedWriter feed(request.feed);
    // What the samples would take at the most is known from the request alone: a render the
    // machine has no room for is refused before the render state is made.
    if (const auto most = offline_render_frames(request, sample_rate);
        most && *most <= kOfflineMaxSamples / 2 && !room_for(request, *most))
        return base::fail(std::string(kRenderNoRoom));
    const auto status = std::make_shared<PlayerStatus>();
    const std::unique_ptr<RenderState> state = new_render_state(sample_rate, status);
    RenderState& r = *state;
    r.live_meters = false;
    resize_hw_outputs(r, false, kOfflineBlockFrames);
    rack.reserve_frames(kOfflineBlockFrames);
    const std::unique_ptr<RenderPool> pool = render_pool(request.render_threads, rack.size());
    const RackPoolScope pooled(rack, pool.get());

    // The commands, in the live engine's order.
    const double end = offline_end_seconds(request);
    apply(r, rack, cmd::SetTimeline{request.timeline});
    apply(r, rack, cmd::SetTransport{.loop_on = false,
                                     .speed = 1.0,
                                     .count_in_bars = 0,
                                     .metronome = false,
                                     .metronome_accent = true,
                                     .ignore_repeats = false,
                                     .metronome_sound = 0,
                                     .stretch_quality = 1,
                                     .metronome_volume = 96});
    for (const cmd::SetTrackMix& entry : request.mix) apply(r, rack, entry);
    apply(r, rack, cmd::SetAudioTracks{std::move(request.audio_tracks)});
    for (std::size_t i = 0; i < request.audio_chains.size(); ++i) {
        apply(r, rack, cmd::SetAudioChain{i, std::move(request.audio_chains[i].chain)});
        if (request.audio_chains[i].rigs) apply(r, rack, cmd::SetAudioRigs{i, std::move(request.audio_chains[i].rigs)});
    }
    apply(r, rack, cmd::SetBuses{std::move(request.buses)});
    for (std::size_t b = 0; b < request.bus_chains.size(); ++b) {
        apply(r, rack, cmd::SetBusChain{b, std::move(request.bus_chains[b])});
    }
    if (!request.bounce) apply(r, rack, cmd::SetMasterChain{std::move(request.master_chain)});

    // Playback goes on past the song's end while the arrangement's audio lasts.
    Transport& t = r.player.transport;
    t.audio_extension = true;
    t.audio_extension_end = end;
    apply(r, rack, cmd::Play{request.start, std::move(request.tracks)});
    const Timeline* played = active_timeline(t);
    const double start_seconds = played != nullptr ? ticks_to_seconds(*played, t.position) : 0.0;
    const double span = end - start_seconds;
    const double tail = tail_seconds_of(request);
    if (!(span + tail <= kOfflineMaxSeconds)) return base::fail(std::string(kRenderTooLong));

    const double rate = static_cast<double>(sample_rate);
    const std::uint64_t playing_limit = base::saturate_cast<std::uint64_t>((std::max(span, 0.0) + 1.0) * rate);
    const std::uint64_t tail_frames = base::saturate_cast<std::uint64_t>(tail * rate);
    if (playing_limit + tail_frames + kOfflineBlockFrames > kOfflineMaxSamples / 2)
        return base::fail(std::string(kRenderTooLarge));
    const std::uint64_t held = held_frames(span, tail, rate);
    if (!room_for(request, held)) return base::fail(std::string(kRenderNoRoom));
    std::uint64_t budget = tail_frames;
    // The frames the whole timeline takes, and what has to be rendered for them to come out
    // after a processing latency.
    const std::uint64_t timeline_frames = base::saturate_cast<std::uint64_t>(std::round(std::max(span, 0.0) * rate));
    const auto whole_timeline = [timeline_frames](std::int64_t latency) {
        return timeline_frames + static_cast<std::uint64_t>(std::max<std::int64_t>(latency, 0));
    };
    OfflineRender out;
    // The samples are taken once, for the playing and the tail together: growing them as the tail
    // comes would hold the old and the new copy at once.
    out.samples.reserve(static_cast<std::size_t>(2 * held));
    // However the render ends, the reader lets go before the samples are freed.
    struct StopFeed {
        FeedWriter& feed;
        ~StopFeed() { feed.stop(); }
    } stop_feed{feed};
    std::vector<float> left(kOfflineBlockFrames), right(kOfflineBlockFrames);
    std::uint64_t silent_run = 0;
    std::uint64_t rendered = 0;
    bool tail_cut = false;  // the tail budget ran out while the tail still sounded
    // The play position with `done` frames rendered.
    const auto position_at = [&](std::uint64_t done) {
        const Timeline* timeline = active_timeline(t);
        return timeline != nullptr ? ticks_to_seconds(*timeline, t.position) : start_seconds + double(done) / rate;
    };
    const auto report = [&](double share) {
        if (progress) progress(std::clamp(share, 0.0, 1.0));
    };
    // A song whose position never reaches the end (none to reach) still stops a second past it.
    const auto stop_at_end = [&](std::uint64_t done) {
        if (t.playing && (position_at(done) >= end || done >= playing_limit)) apply(r, rack, cmd::Stop{});
    };
    // What follows a block's mix: its samples kept, the progress while the song played, the
    // tail rule after. True when the render is over.
    std::uint64_t block = 0;
    const auto after_block = [&](bool playing, double position) {
        ++block;
        // The reader lets go before the samples would move.
        if (feed.live() && out.samples.size() + 2 * kOfflineBlockFrames > out.samples.capacity()) feed.stop();
        for (std::size_t i = 0; i < kOfflineBlockFrames; ++i) {
            out.samples.push_back(left[i]);
            out.samples.push_back(right[i]);
        }
        rendered += kOfflineBlockFrames;
        if (feed.live() && block % kFeedBlocks == 0) {
            const auto latency = std::max<std::int64_t>(status->total_latency.load(std::memory_order_relaxed), 0);
            feed.publish(out.samples, std::min(rendered, whole_timeline(latency)), static_cast<std::uint64_t>(latency));
        }
        if (playing) {
            if (block % kOfflineProgressBlocks == 0) report(span > 0.0 ? (position - start_seconds) / span : 0.0);
            return false;
        }
        float peak = 0.0f;
        for (std::size_t i = 0; i < kOfflineBlockFrames; ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
        silent_run = peak < kOfflineSilence ? silent_run + kOfflineBlockFrames : 0;
        budget = budget > kOfflineBlockFrames ? budget - kOfflineBlockFrames : 0;
        // The timeline's last frames come out `latency` frames after it ends: until they have
        // been rendered the tail rule does not end the render.
        if (rendered < whole_timeline(status->total_latency.load(std::memory_order_relaxed))) return false;
        if (silent_run >= sample_rate / 2) return true;
        if (budget < kOfflineBlockFrames) {
            tail_cut = true;
            return true;
        }
        return false;
    };

    // While the song plays, what the blocks play does not depend on what they sound like: the
    // control half of runs of blocks goes first, and the slots render each run on the pool,
    // every slot on its own and up to kRackAheadRuns runs ahead of the mix, while this thread
    // mixes the oldest run block by block as its slots reach each block. A run ends with the
    // block after which the song no longer plays; the tail (whose end depends on what it sounds
    // like) goes block by block.
    struct Run {
        explicit Run(RenderState& state, SourceRack& source_rack) : blocks(state, source_rack) {}
        AheadBlocks blocks;
        std::vector<double> positions;  // after each block
        bool playing_after = false;
    };
    static_assert(kRackAheadRuns == 4);
    Run runs[kRackAheadRuns]{Run(r, rack), Run(r, rack), Run(r, rack), Run(r, rack)};
    for (Run& run : runs) run.positions.reserve(kOfflineAheadBlocks);
    if (pool) rack.rack_set_ahead_stream(true, kOfflineAheadBlocks * kOfflineBlockFrames);
    // The runs started and not yet mixed, oldest first: runs[(first + i) % kRackAheadRuns].
    std::size_t first = 0;
    std::size_t queued = 0;
    const auto mix_oldest = [&] {
        Run& run = runs[first];
        first = (first + 1) % kRackAheadRuns;
        --queued;
        for (std::size_t i = 0; i < run.blocks.blocks(); ++i) {
            run.blocks.mix(i, left, right);
            const bool last = i + 1 == run.blocks.blocks();
            if (after_block(last ? run.playing_after : true, run.positions[i])) return true;
        }
        return false;
    };
    // A cancelled render does not wait for the slots to render the runs started ahead.
    const auto cancelled = [&]() -> base::Result<OfflineRender> {
        rack.rack_ahead_cancel();
        return base::fail(std::string(kRenderCancelled));
    };
    std::uint64_t controlled = 0;  // the frames whose control half has run
    for (bool over = false; !over;) {
        if (cancel.load(std::memory_order_relaxed)) return cancelled();
        // A block that cannot join waits for every run before it to be mixed; so does a run
        // when as many as the rack keeps are still to be mixed.
        const Run* newest = queued > 0 ? &runs[(first + queued - 1) % kRackAheadRuns] : nullptr;
        if (newest != nullptr && (queued == kRackAheadRuns || !newest->blocks.may_join())) {
            over = mix_oldest();
            continue;
        }
        stop_at_end(controlled);
        Run& run = runs[(first + queued) % kRackAheadRuns];
        if (t.playing && run.blocks.begin()) {
            run.positions.clear();
            for (;;) {
                run.blocks.control(kOfflineBlockFrames);
                controlled += kOfflineBlockFrames;
                run.positions.push_back(position_at(controlled));
                if (!t.playing || run.blocks.blocks() >= kOfflineAheadBlocks || !run.blocks.may_join()) break;
                if (cancel.load(std::memory_order_relaxed)) return cancelled();
                stop_at_end(controlled);
            }
            run.playing_after = t.playing;
            run.blocks.render();
            ++queued;
            continue;
        }
        if (queued > 0) {
            over = mix_oldest();
            continue;
        }
        render_graph(r, rack, left, right);
        controlled += kOfflineBlockFrames;
        over = after_block(t.playing, position_at(controlled));
    }

    // The silent run goes (never more than half the output, and never into the timeline), the
    // tail keeps to its length after the timeline, then the latency goes from the start.
    const auto latency = static_cast<std::uint64_t>(std::max(status->total_latency.load(std::memory_order_relaxed), 0));
    const std::uint64_t whole = whole_timeline(static_cast<std::int64_t>(latency));
    feed.stop();
    if (request.feed != nullptr) request.feed->final_latency = latency;
    std::uint64_t frames = rendered;
    frames -= std::min(silent_run, frames / 2);
    frames = std::max(frames, std::min(rendered, whole));
    frames = std::min(frames, whole + tail_frames);
    const std::uint64_t drop = std::min(latency, frames);
    out.samples.resize(static_cast<std::size_t>(frames * 2));
    out.samples.erase(out.samples.begin(), out.samples.begin() + static_cast<std::ptrdiff_t>(drop * 2));
    out.frames = frames - drop;
    // A tail cut while it still sounds ends in a short raised-cosine fade, not a click; the fade
    // stays within the tail.
    if (tail_cut) {
        const std::uint64_t tail_out = out.frames - std::min(out.frames, timeline_frames);
        const auto fade = static_cast<std::size_t>(
            std::min<std::uint64_t>(tail_out, base::saturate_cast<std::uint64_t>(kOfflineTailFadeSeconds * rate)));
        const std::size_t first = static_cast<std::size_t>(out.frames) - fade;
        for (std::size_t k = 0; k < fade; ++k) {
            const double x = static_cast<double>(k + 1) / static_cast<double>(fade);
            const auto gain = static_cast<float>(0.5 * (1.0 + std::cos(std::numbers::pi * x)));
            out.samples[2 * (first + k)] *= gain;
            out.samples[2 * (first + k) + 1] *= gain;
        }
    }
    report(1.0);
    return out;
}

}  // namespace ortle::audio

#include "ortle/plughost/engine/bridges.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "alloc_counter.hpp"
#include "graph_rig.hpp"
#include "ortle/audio/engine/apply_command.hpp"
#include "ortle/audio/engine/block_deadline.hpp"
#include "ortle/audio/engine/engine.hpp"
#include "ortle/audio/dsp/effect_chain.hpp"
#include "ortle/audio/graph/audio_tracks.hpp"
#include "ortle/audio/player/source_rack.hpp"
#include "ortle/audio/render/offline_render.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/plughost/client/host_link.hpp"
#include "song_builder.hpp"
#include "temp_folder.hpp"
#include "test_effects.hpp"
#include "test_instrument.hpp"

namespace ortle::plughost {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A real host with the test plug-in loaded (a gain, a delay of `latency`, +0.25 while a note is held).
struct FakeHost {
    explicit FakeHost(double gain = 1.0, std::uint64_t latency = 0)
        : FakeHost(json::Object{{"op", "load"}, {"kind", "fake"}, {"gain", gain}, {"latency", latency}}) {}
    // A host with the plug-in that `load` names.
    explicit FakeHost(json::Object load) {
        auto made = start_plugin_host(TUNVALE_PLUGHOST, 4, 4096, HostOptions{.temp_folder = temp.path});
        EXPECT_TRUE(made) << (made ? "" : made.error());
        if (!made) return;
        started = std::move(*made);
        const auto loaded = host_request(*started.host, load);
        EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error());
        ok = static_cast<bool>(loaded);
    }
    ExchangeWriter writer() const { return started.writer; }
    // Waits until the host has done every block published so far (a host that keeps up).
    void settle() const {
        const auto& exchange = *started.host->exchange();
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (exchange.done_seq().load() < exchange.request_seq().load() && std::chrono::steady_clock::now() < end) {
            std::this_thread::yield();
        }
    }

    base::testing::TempFolder temp{"bridges"};
    StartedHost started;
    bool ok = false;
};

// A deadline far off for the live bridges of the calling thread: they wait until the host has
// answered (an event), as a callback on an idle machine sees them do, however busy this one is.
audio::BlockDeadlineScope patient() { return audio::BlockDeadlineScope(std::chrono::steady_clock::now() + 60s, 60s); }

// Runs `frames` of `input` (an impulse at 0 when empty) through the effect in calls of `step`
// frames, letting the host keep up between calls; the left output.
std::vector<float> run_effect(audio::Effect& effect, const FakeHost& host, std::size_t frames, std::size_t step,
                              std::vector<float> input = {}) {
    if (input.empty()) {
        input.assign(frames, 0.0f);
        input[0] = 1.0f;
    }
    std::vector<float> left = input, right = input;
    for (std::size_t at = 0; at < frames; at += step) {
        const std::size_t n = std::min(step, frames - at);
        effect.process(std::span(left).subspan(at, n), std::span(right).subspan(at, n));
        host.settle();
    }
    return left;
}

std::size_t first_loud(const std::vector<float>& samples) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) > 1e-6f) return i;
    }
    return samples.size();
}

TEST(Bridges, AnImpulseComesOutAfterTheBridgesLatency) {
    const auto waiting = patient();
    struct Case {
        bool offline;
        bool never_wait;
        std::uint64_t plugin_latency;
        std::uint32_t latency;
    };
    for (const Case c : {Case{false, false, 0, 64}, Case{true, false, 0, 64}, Case{false, false, 64, 128},
                         Case{true, false, 64, 128}, Case{false, true, 0, 128}, Case{false, true, 64, 192}}) {
        FakeHost host(0.5, c.plugin_latency);
        auto bridge = c.offline ? new_offline_effect_bridge(host.writer(), static_cast<std::uint32_t>(c.plugin_latency))
                                : new_realtime_effect_bridge(host.writer(), static_cast<std::uint32_t>(c.plugin_latency));
        if (c.never_wait) bridge->set_wait_for_host(false);
        EXPECT_EQ(bridge->latency(), c.latency);
        EXPECT_FALSE(bridge->may_sleep());
        const std::vector<float> out = run_effect(*bridge, host, 512, 64);
        EXPECT_EQ(first_loud(out), c.latency) << "offline " << c.offline << " plug-in latency " << c.plugin_latency;
        EXPECT_FLOAT_EQ(out[c.latency], 0.5f) << "processed, not passed through";
    }
}

TEST(Bridges, ChunksAreCutAtTheSixtyFourthFrameWhateverTheCallSize) {
    FakeHost host(0.5);
    auto bridge = new_offline_effect_bridge(host.writer(), 0);
    const Exchange& exchange = *host.started.host->exchange();
    std::vector<float> left(90, 0.0f), right(90, 0.0f);
    left[0] = right[0] = 1.0f;
    bridge->process(std::span(left).first(30), std::span(right).first(30));
    bridge->process(std::span(left).subspan(30, 30), std::span(right).subspan(30, 30));
    EXPECT_EQ(exchange.request_seq().load(), 0u);
    bridge->process(std::span(left).subspan(60, 30), std::span(right).subspan(60, 30));
    EXPECT_EQ(exchange.request_seq().load(), 1u);
    EXPECT_EQ(first_loud(left), 64u);
}

TEST(Bridges, WithTheHostStoppedAnEffectFadesItsInputUpLateAndAnInstrumentIsSilent) {
    FakeHost host(0.5);
    quit_plugin_host(*host.started.host);
    // Nothing was processed, so no level is known: 50 ms at 48 kHz, 2400 frames from nothing to
    // the input's own level, 64 frames late.
    auto effect = new_realtime_effect_bridge(host.writer(), 0, 48000);
    const std::vector<float> input(4096, 0.5f);
    const std::vector<float> out = run_effect(*effect, host, input.size(), 100, input);
    for (std::size_t i = 0; i < 64; ++i) ASSERT_EQ(out[i], 0.0f) << i;
    for (std::size_t i = 65; i < input.size(); ++i) ASSERT_GE(out[i], out[i - 1]) << i;
    EXPECT_LT(out[64 + 480], 0.5f * 0.21f) << "a fifth of the fade: a fifth of the level";
    EXPECT_LT(out[64 + 2390], 0.5f);
    for (std::size_t i = 64 + 2400; i < input.size(); ++i) ASSERT_FLOAT_EQ(out[i], 0.5f) << i;
    EXPECT_EQ(host.started.host->late_blocks(), 0u) << "a stopped host is not a late one";

    auto instrument = new_realtime_instrument_bridge(host.writer(), 0);
    instrument->note(0, 60, 100, 0);
    std::vector<float> left(512, 7.0f), right(512, 7.0f);
    instrument->render(left, right);
    for (float s : left) ASSERT_EQ(s, 0.0f);
}

TEST(Bridges, AnEffectWhoseHostDiesFadesItsDryInputInOverFiftyMilliseconds) {
    const auto waiting = patient();
    for (const std::uint32_t rate : {44100u, 48000u, 96000u}) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        FakeHost host(0.1);
        auto effect = new_realtime_effect_bridge(host.writer(), 0, rate);
        std::vector<float> left(256, 0.5f), right(256, 0.5f);
        effect->process(left, right);
        host.settle();
        EXPECT_FLOAT_EQ(left[200], 0.05f) << "processed by the host";
        EXPECT_FLOAT_EQ(effect->held_gain(), 0.1f);
        quit_plugin_host(*host.started.host);  // from now on every chunk is Stopped
        const std::size_t fade = rate / 20;
        left.assign(fade + 512, 0.5f);
        right = left;
        effect->process(left, right);
        // The first 64 frames are the last processed chunk; then the input comes in from the
        // processed level, never falling, never faster than the fade's slope, up to its own level.
        for (std::size_t i = 0; i < 64; ++i) ASSERT_FLOAT_EQ(left[i], 0.05f) << i;
        const float slope = 0.45f / static_cast<float>(fade);
        for (std::size_t i = 64; i < left.size(); ++i) {
            ASSERT_GE(left[i], left[i - 1] - 1e-7f) << i;
            // Twice as steep at most where the repeat of the last chunk hands over.
            ASSERT_LE(left[i] - left[i - 1], slope * (i < 128 ? 2.0f : 1.01f) + 1e-7f) << i;
            ASSERT_FLOAT_EQ(right[i], left[i]) << i;
        }
        EXPECT_LT(left[64 + fade - 10], 0.5f) << "faded in over 50 ms, not faster";
        for (std::size_t i = 64 + fade; i < left.size(); ++i) ASSERT_FLOAT_EQ(left[i], 0.5f) << i;
    }
}

// One whole cycle of a 750 Hz tone at 48 kHz in every 64-frame chunk, so each chunk's level is
// the tone's whatever the chunk repeats or where it starts.
std::vector<float> tone_of(std::size_t frames, float level) {
    std::vector<float> tone(frames);
    for (std::size_t i = 0; i < frames; ++i)
        tone[i] = level * static_cast<float>(std::sin(2.0 * std::numbers::pi * double(i % 64) / 64.0));
    return tone;
}

double chunk_db(std::span<const float> chunk) {
    double power = 0.0;
    for (const float s : chunk) power += double{s} * double{s};
    return 10.0 * std::log10(std::max(power / static_cast<double>(chunk.size()), 1e-20));
}

TEST(Bridges, LateChunksHoldThePluginsLevelInsteadOfJumpingToTheInput) {
    // A -18 dB plug-in whose host sleeps for 20 ms inside one chunk while the callback's deadline
    // comes 0.3 ms after each chunk: the chunks meanwhile are late (and counted), and none of them
    // comes out at the input's level; every chunk stays within a fraction of a dB of the processed
    // one, in both modes.
    for (const bool never_wait : {false, true}) {
        SCOPED_TRACE(never_wait ? "pipelined" : "waiting");
        FakeHost host(0.125893);
        auto effect = new_realtime_effect_bridge(host.writer(), 0);
        if (never_wait) effect->set_wait_for_host(false);
        const std::vector<float> tone = tone_of(64 * 200, 0.5f);
        std::vector<float> left = tone, right = tone;
        auto run_chunk = [&](std::size_t c, std::chrono::nanoseconds wait) {
            const audio::BlockDeadlineScope deadline(std::chrono::steady_clock::now() + wait, wait);
            effect->process(std::span(left).subspan(c * 64, 64), std::span(right).subspan(c * 64, 64));
        };
        for (std::size_t c = 0; c < 40; ++c) {
            run_chunk(c, 60s);
            host.settle();
        }
        ASSERT_TRUE(host_request(*host.started.host, json::Object{{"op", "hang"}, {"ms", 20}}));
        for (std::size_t c = 40; c < 120; ++c) {
            run_chunk(c, 300us);
            std::this_thread::sleep_for(300us);
        }
        host.settle();
        for (std::size_t c = 120; c < 200; ++c) {
            run_chunk(c, 60s);
            host.settle();
        }
        EXPECT_GT(host.started.host->late_blocks(), 3u) << "the hang made no chunk late";
        const double processed = chunk_db(std::span(left).subspan(30 * 64, 64));
        EXPECT_NEAR(processed, chunk_db(std::span(tone).first(64)) - 18.0, 0.05);
        std::size_t off = 0;
        for (std::size_t c = 4; c < 200; ++c) {
            const double level = chunk_db(std::span(left).subspan(c * 64, 64));
            if (std::fabs(level - processed) > 0.5 && ++off <= 5)
                ADD_FAILURE() << "chunk " << c << " at " << level - processed << " dB from the processed level";
        }
        EXPECT_EQ(off, 0u);
    }
}

// A tone of `hz` at 48 kHz whose period is not a chunk's: a repeat of the last chunk is out of
// its phase.
std::vector<float> sine_of(std::size_t frames, float level, double hz) {
    std::vector<float> tone(frames);
    for (std::size_t i = 0; i < frames; ++i)
        tone[i] = level * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * double(i) / 48000.0));
    return tone;
}

double largest_step(std::span<const float> samples) {
    double largest = 0.0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        largest = std::max(largest, std::fabs(double{samples[i]} - double{samples[i - 1]}));
    return largest;
}

TEST(Bridges, ALateChunkCarriesTheProcessedToneOnInItsPhase) {
    // The host of a -18 dB gain sleeps for 20 ms while the callback's deadline comes 0.3 ms after
    // each chunk, on tones whose period does not divide a chunk. No sample steps further than
    // twice the processed tone's own largest step, and every stretch of 240 frames (a whole number
    // of the tone's periods) keeps the processed level, in and out of the late stretch.
    struct Case {
        double hz;
        bool never_wait;
    };
    for (const Case c : {Case{1000.0, false}, Case{600.0, false}, Case{400.0, false}, Case{1200.0, false},
                         Case{1000.0, true}, Case{400.0, true}}) {
        SCOPED_TRACE(std::to_string(c.hz) + " Hz " + (c.never_wait ? "pipelined" : "waiting"));
        FakeHost host(0.125893);
        auto effect = new_realtime_effect_bridge(host.writer(), 0);
        if (c.never_wait) effect->set_wait_for_host(false);
        const std::vector<float> tone = sine_of(64 * 200, 0.5f, c.hz);
        std::vector<float> left = tone, right = tone;
        auto run_chunk = [&](std::size_t k, std::chrono::nanoseconds wait) {
            const audio::BlockDeadlineScope deadline(std::chrono::steady_clock::now() + wait, wait);
            effect->process(std::span(left).subspan(k * 64, 64), std::span(right).subspan(k * 64, 64));
        };
        for (std::size_t k = 0; k < 40; ++k) {
            run_chunk(k, 60s);
            host.settle();
        }
        ASSERT_TRUE(host_request(*host.started.host, json::Object{{"op", "hang"}, {"ms", 20}}));
        for (std::size_t k = 40; k < 120; ++k) {
            run_chunk(k, 300us);
            std::this_thread::sleep_for(300us);
        }
        host.settle();
        for (std::size_t k = 120; k < 200; ++k) {
            run_chunk(k, 60s);
            host.settle();
        }
        EXPECT_GT(host.started.host->late_blocks(), 3u) << "the hang made no chunk late";
        const std::span<const float> out(left);
        const double own = largest_step(out.subspan(10 * 64, 30 * 64));
        EXPECT_NEAR(own, 0.5 * 0.125893 * 2.0 * std::sin(std::numbers::pi * c.hz / 48000.0), 1e-3) << "processed";
        const std::span<const float> checked = out.subspan(10 * 64);
        double step = 0.0;
        std::size_t where = 0;
        for (std::size_t i = 1; i < checked.size(); ++i) {
            const double d = std::fabs(double{checked[i]} - double{checked[i - 1]});
            if (d > step) {
                step = d;
                where = i + 10 * 64;
            }
        }
        EXPECT_LE(step, 2.0 * own) << step / own << " times the tone's own step, at frame " << where;
        const double processed = chunk_db(out.subspan(10 * 64, 240));
        double lowest = 0.0, highest = -400.0;
        for (std::size_t at = 10 * 64; at + 240 <= out.size(); at += 16) {
            const double level = chunk_db(out.subspan(at, 240)) - processed;
            lowest = std::min(lowest, level);
            highest = std::max(highest, level);
        }
        EXPECT_GE(lowest, -0.5) << "a stretch under the processed level";
        EXPECT_LE(highest, 0.5) << "a stretch over the processed level";
        std::printf("late chunk, %.0f Hz %s: largest step %.2f x the tone's own, stretches %+.2f .. %+.2f dB\n", c.hz,
                    c.never_wait ? "pipelined" : "waiting", step / own, lowest, highest);
    }
}

TEST(Bridges, AllNotesOffEndsTheHeldNotesOnTheHost) {
    FakeHost host;
    auto instrument = new_offline_instrument_bridge(host.writer(), 0);
    EXPECT_EQ(instrument->latency(), 64u);
    std::vector<float> left(256), right(256);
    instrument->note(2, 60, 100, 0);
    instrument->render(left, right);
    EXPECT_EQ(left[10], 0.0f) << "the queues' first 64 zeros";
    EXPECT_FLOAT_EQ(left[200], 0.25f) << "the test plug-in's note offset";
    instrument->all_notes_off(false);
    instrument->render(left, right);
    EXPECT_FLOAT_EQ(left[10], 0.25f) << "what was queued before";
    EXPECT_EQ(left[200], 0.0f);
}

TEST(Bridges, NothingAllocatesOnTheAudioThread) {
    const auto waiting = patient();
    FakeHost host(0.5);
    auto effect = new_realtime_effect_bridge(host.writer(), 0);
    auto instrument = new_realtime_instrument_bridge(FakeHost().writer(), 0);
    effect->set_param(0, 0.5f);
    std::vector<float> left(256, 0.1f), right(256, 0.1f);
    base::testing::AllocationCounter counter;
    for (int block = 0; block < 20; ++block) {
        effect->set_param(0, 0.5f);
        effect->process_sidechain(left, right, std::span(left).first(10), {});
        instrument->note(0, 60, 90, 0);
        instrument->render_with_input(left, right, left, right);
        instrument->all_notes_off(true);
        host.settle();
    }
    EXPECT_EQ(counter.allocations(), 0u);

    // Nor does a bridge that takes another's place and crossfades from its instance.
    FakeHost next(0.5);
    auto reloaded = new_realtime_effect_bridge(next.writer(), 0, 48000,
                                               {host.started.host->exchange().get(), std::make_shared<std::atomic<bool>>()});
    base::testing::AllocationCounter handing;
    EXPECT_TRUE(reloaded->continue_from(*effect));
    for (int block = 0; block < 20; ++block) {
        reloaded->set_param(0, 0.5f);
        reloaded->process(left, right);
        host.settle();
        next.settle();
    }
    EXPECT_FALSE(reloaded->handing_over()) << "20 blocks of 256 frames are longer than the crossfade";
    EXPECT_EQ(handing.allocations(), 0u);
}

// ---- on the simulated device ----

// What the output callback gives the effects it runs: the deadline of its block, 70 % of the
// period after the callback's start.
class DeadlineProbe final : public audio::Effect {
public:
    void process(std::span<float>, std::span<float>) override {
        const auto deadline = audio::block_deadline();
        const auto now = std::chrono::steady_clock::now();
        if (!deadline) {
            missing.fetch_add(1);
        } else {
            const auto ahead = std::chrono::duration_cast<std::chrono::microseconds>(deadline->at - now).count();
            if (deadline->longest_wait != audio::kLongestHostWait) missing.fetch_add(1);
            longest_ahead_us.store(std::max<std::int64_t>(longest_ahead_us.load(), ahead));
        }
        blocks.fetch_add(1);
    }
    void set_param(std::size_t, float) override {}
    void reset() override {}
    std::atomic<int> blocks{0}, missing{0};
    std::atomic<std::int64_t> longest_ahead_us{-1};
};

TEST(Bridges, TheOutputCallbackGivesItsEffectsADeadlineFromItsPeriod) {
    auto capture = std::make_shared<audio::OutputCapture>();
    auto engine = audio::testing::start_simulated_graph_engine(capture, nullptr, 1024);
    ASSERT_TRUE(engine) << engine.error();
    auto probe = std::make_unique<DeadlineProbe>();
    DeadlineProbe& seen = *probe;
    std::vector<std::unique_ptr<audio::Effect>> effects;
    effects.push_back(std::move(probe));
    ASSERT_TRUE(audio::push_command(**engine, audio::cmd::SetMasterChain{audio::testing::owned_chain(std::move(effects))}));
    for (int i = 0; i < 500 && seen.blocks.load() < 5; ++i) std::this_thread::sleep_for(10ms);
    // Read while the engine (which owns the probe) still runs.
    const int blocks = seen.blocks.load(), missing = seen.missing.load();
    const std::int64_t ahead = seen.longest_ahead_us.load();
    engine->reset();
    ASSERT_GE(blocks, 5);
    EXPECT_EQ(missing, 0);
    // 1024 frames at 48 kHz: 21.3 ms a period, so the deadline lies at most 14.9 ms ahead.
    EXPECT_GT(ahead, 0);
    EXPECT_LE(ahead, 14934);
    EXPECT_FALSE(audio::block_deadline()) << "no deadline outside a callback";
}

// What one live bridge did with one chunk, seen from around it on the rendering thread.
struct ChunkRecord {
    std::chrono::steady_clock::time_point began, ended;  // before the chunk went in, after it came out
    std::optional<audio::BlockDeadline> deadline;        // the callback's, as the bridge saw it
    std::uint64_t requested_before = 0, done_before = 0;  // the exchange's numbers before the chunk
    bool published = false;  // the chunk was handed to the host
    bool late = false;       // the host's late count rose: the chunk was passed on unprocessed
    bool loud = false;       // the chunk's input was not silent
};

// The chunks of one bridge, room for all of them made before the device starts.
struct ChunkLog {
    explicit ChunkLog(std::size_t capacity) { records.reserve(capacity); }
    std::vector<ChunkRecord> records;
    std::size_t lost = 0;  // chunks past the room
};

// Runs a live bridge one 64-frame chunk at a time, recording what happened to each: the bridge
// exchanges a chunk with its host at the end of each such piece.
class RecordedBridge final : public audio::Effect {
public:
    RecordedBridge(std::unique_ptr<audio::Effect> bridge, const PluginHost& host, ChunkLog& log)
        : bridge_(std::move(bridge)), exchange_(*host.exchange()), late_(*host.late_counter()), log_(log) {}

    void process(std::span<float> left, std::span<float> right) override {
        const auto deadline = audio::block_deadline();
        for (std::size_t at = 0; at < left.size();) {
            const std::size_t n = std::min(left.size() - at, bridge_chunk_frames - filled_);
            const auto piece_left = left.subspan(at, n), piece_right = right.subspan(at, n);
            for (const float s : piece_left) loud_ = loud_ || s != 0.0f;
            ChunkRecord record;
            record.deadline = deadline;
            record.requested_before = exchange_.request_seq().load();
            record.done_before = exchange_.done_seq().load();
            const std::uint64_t late_before = late_.load();
            record.began = std::chrono::steady_clock::now();
            bridge_->process(piece_left, piece_right);
            record.ended = std::chrono::steady_clock::now();
            at += n;
            filled_ += n;
            if (filled_ < bridge_chunk_frames) continue;
            record.published = exchange_.request_seq().load() != record.requested_before;
            record.late = late_.load() != late_before;
            record.loud = loud_;
            if (log_.records.size() < log_.records.capacity()) {
                log_.records.push_back(record);
            } else {
                ++log_.lost;
            }
            filled_ = 0;
            loud_ = false;
        }
    }
    void set_param(std::size_t index, float value) override { bridge_->set_param(index, value); }
    void reset() override { bridge_->reset(); }
    std::uint32_t latency() const override { return bridge_->latency(); }
    void set_wait_for_host(bool wait) override { bridge_->set_wait_for_host(wait); }
    bool may_sleep() const override { return bridge_->may_sleep(); }

private:
    std::unique_ptr<audio::Effect> bridge_;
    const Exchange& exchange_;
    const std::atomic<std::uint64_t>& late_;
    ChunkLog& log_;
    std::size_t filled_ = 0;
    bool loud_ = false;
};

// A faulty bridge planted to show that the device check below can fail: every `every`-th chunk
// it skips its wait (its bridge's deadline is already over) and passes the chunk on dry, with the
// bridge's delay, while its late chunks go to a count of its own that the host does not show.
class PlantedBridge final : public audio::Effect {
public:
    PlantedBridge(const FakeHost& host, std::size_t every) : every_(every) {
        ExchangeWriter writer = host.writer();
        writer.late = std::make_shared<std::atomic<std::uint64_t>>(0);
        bridge_ = new_realtime_effect_bridge(std::move(writer), 0);
    }
    void process(std::span<float> left, std::span<float> right) override {
        for (std::size_t at = 0; at < left.size();) {
            const std::size_t n = std::min(left.size() - at, bridge_chunk_frames - filled_);
            const auto piece_left = left.subspan(at, n), piece_right = right.subspan(at, n);
            std::array<float, bridge_chunk_frames> dry_left{}, dry_right{};
            for (std::size_t i = 0; i < n; ++i) {
                dry_left[i] = history_left_[filled_ + i];
                dry_right[i] = history_right_[filled_ + i];
                history_left_[filled_ + i] = piece_left[i];
                history_right_[filled_ + i] = piece_right[i];
            }
            const bool planted = chunk_ % every_ == every_ - 1;
            if (planted) {
                const audio::BlockDeadlineScope over(std::chrono::steady_clock::now(), 1ns);
                bridge_->process(piece_left, piece_right);
                std::copy_n(dry_left.begin(), n, piece_left.begin());
                std::copy_n(dry_right.begin(), n, piece_right.begin());
            } else {
                bridge_->process(piece_left, piece_right);
            }
            at += n;
            filled_ += n;
            if (filled_ == bridge_chunk_frames) {
                filled_ = 0;
                ++chunk_;
            }
        }
    }
    void set_param(std::size_t index, float value) override { bridge_->set_param(index, value); }
    void reset() override {}
    std::uint32_t latency() const override { return bridge_->latency(); }
    void set_wait_for_host(bool wait) override { bridge_->set_wait_for_host(wait); }
    bool may_sleep() const override { return false; }

private:
    std::unique_ptr<EffectBridge> bridge_;
    std::size_t every_;
    std::size_t filled_ = 0, chunk_ = 0;
    std::array<float, bridge_chunk_frames> history_left_{}, history_right_{};
};

// Eight hosted effects in a row on the master of the simulated device, each halving the sound, at
// one period; bridge `planted` (if any) is a PlantedBridge. What the check of the take found
// wrong, each fault in a sentence (none: the take holds).
std::vector<std::string> device_take_faults(std::uint64_t period, std::optional<std::size_t> planted = std::nullopt) {
    constexpr int kEffects = 8;
    // Room for 20 s of chunks: the device is stopped after at most 10 s.
    constexpr std::size_t kRoom = 20 * 48000 / bridge_chunk_frames;
    std::vector<std::string> faults;
    const auto fault = [&faults](std::string text) {
        if (faults.size() < 12) faults.push_back(std::move(text));
    };
    std::vector<std::unique_ptr<FakeHost>> hosts;
    std::vector<std::unique_ptr<ChunkLog>> logs;
    std::vector<std::unique_ptr<audio::Effect>> effects;
    for (int i = 0; i < kEffects; ++i) {
        hosts.push_back(std::make_unique<FakeHost>(0.5));
        logs.push_back(std::make_unique<ChunkLog>(kRoom));
        std::unique_ptr<audio::Effect> bridge;
        if (planted && *planted == static_cast<std::size_t>(i)) {
            bridge = std::make_unique<PlantedBridge>(*hosts.back(), 25);
        } else {
            bridge = new_realtime_effect_bridge(hosts.back()->writer(), 0);
        }
        effects.push_back(std::make_unique<RecordedBridge>(std::move(bridge), *hosts.back()->started.host, *logs.back()));
    }
    auto capture = std::make_shared<audio::OutputCapture>();
    auto engine = audio::testing::start_simulated_graph_engine(capture, nullptr, period);
    if (!engine) return {"the device did not start: " + engine.error()};
    if (!audio::push_command(**engine, audio::cmd::SetMasterChain{audio::testing::owned_chain(std::move(effects))}) ||
        !audio::push_command(**engine, audio::cmd::SetSource{0, audio::testing::test_instrument({.level = 0.25f})})) {
        return {"the engine took no command"};
    }
    std::vector<float> sound;
    for (int i = 0; i < 1000 && sound.empty(); ++i) {
        std::this_thread::sleep_for(10ms);
        auto captured = capture->lock();
        if (captured->samples.size() >= 3 * 48000) sound.assign(captured->samples.begin(), captured->samples.end());
    }
    engine->reset();  // the logs are complete from here on
    if (sound.empty()) return {"the device did not play three seconds"};
    // The first sample that is not silence: a chunk that some bridges passed on late fades in, so
    // its first sample can be far below any threshold of loudness; the silence before is exact
    // zeros.
    const std::size_t onset = static_cast<std::size_t>(
        std::find_if(sound.begin(), sound.end(), [](float s) { return s != 0.0f; }) - sound.begin());
    if (onset + 4096 >= sound.size()) return {"the take stayed silent"};
    if (onset % period != (kEffects * 64) % period) fault("onset " + std::to_string(onset) + " off the period's grid");

    // Every late chunk was waited for, or could not be handed over.
    std::uint64_t late = 0;
    for (int b = 0; b < kEffects; ++b) {
        const ChunkLog& log = *logs[static_cast<std::size_t>(b)];
        if (log.lost != 0) return {"the chunk log of bridge " + std::to_string(b) + " ran out of room"};
        for (std::size_t c = 0; c < log.records.size(); ++c) {
            const ChunkRecord& r = log.records[c];
            const std::string chunk = "bridge " + std::to_string(b) + " chunk " + std::to_string(c);
            if (!r.deadline) {
                fault(chunk + " ran without the callback's deadline");
                continue;
            }
            late += r.late ? 1 : 0;
            if (!r.late) continue;
            if (r.published) {
                const auto wait_over = std::min(r.began + r.deadline->longest_wait, r.deadline->at);
                if (r.ended < wait_over) {
                    fault(chunk + " passed on late " +
                          std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(wait_over - r.ended).count()) +
                          " us before its wait was over");
                }
            } else if (r.done_before + 1 >= r.requested_before) {
                fault(chunk + " was not handed over though the host had done " + std::to_string(r.done_before) + " of " +
                      std::to_string(r.requested_before));
            }
        }
    }
    std::uint64_t counted = 0;
    for (const auto& host : hosts) counted += host->started.host->late_blocks();
    if (late != counted) fault(std::to_string(counted - late) + " late chunks the bridges' logs did not see");

    // All bridges took the same chunks: output chunk n (from the first chunk the bridges saw) is
    // bridge b's input chunk n - 8 + b, processed by it and the ones after. It comes out processed
    // by all eight (0.25 / 2^8 throughout) whenever no bridge was late with it or with the chunk
    // before (and mostly also when one was, at the level that bridge held): a chunk that is not,
    // though no host was counted late with it, passed some bridge unprocessed unseen.
    const std::size_t chunks_seen = logs[0]->records.size();
    for (const auto& log : logs) {
        if (log->records.size() != chunks_seen) return {"the bridges saw different chunks"};
    }
    std::size_t first_loud_in = 0;
    while (first_loud_in < chunks_seen && !logs[0]->records[first_loud_in].loud) ++first_loud_in;
    const float processed = 0.25f / 256.0f;
    std::size_t chunks = 0, changed = 0;
    for (std::size_t at = onset; at + 64 <= sound.size(); at += 64, ++chunks) {
        const std::size_t n = first_loud_in + kEffects + chunks;
        if (n >= chunks_seen) return {"the output holds chunks the bridges did not take"};
        bool clean = true;
        for (std::size_t i = at; i < at + 64; ++i) clean = clean && std::fabs(sound[i] - processed) < 1e-9f;
        // The chunk after a late one crossfades from the held level back into the processed sound,
        // so it is not clean either.
        bool in_time = true;
        for (std::size_t b = 0; b < kEffects; ++b) {
            const std::size_t k = n - kEffects + b;
            in_time = in_time && !logs[b]->records[k].late && (k == 0 || !logs[b]->records[k - 1].late);
        }
        changed += clean ? 0 : 1;
        if (!clean && in_time) fault("output chunk " + std::to_string(chunks) + " came out unprocessed though every host was in time");
    }
    if (changed > 2 * late)
        fault(std::to_string(changed) + " chunks came out unprocessed with " + std::to_string(late) + " counted late");
    return faults;
}

std::string joined(const std::vector<std::string>& faults) {
    std::string text;
    for (const std::string& f : faults) text += f + "\n";
    return text;
}

TEST(Bridges, LiveBridgesOnTheSimulatedDeviceProcessEveryChunkAtEveryPeriod) {
    // The simulated device's thread and the hosts' are ordinary ones: on a busy machine they lose
    // their processor now and then while a bridge waits, and a host then misses a chunk's
    // deadline however long the wait, so how many chunks are late depends on the machine. What
    // holds on any machine is checked instead: a bridge that passed a chunk on late had waited
    // for its host until the chunk's wait was over (its longest wait, or the callback's deadline
    // when that came first), or could not hand the chunk over at all because the host was still
    // two chunks behind; every late chunk was counted; and a chunk comes out other than processed
    // only where some host was counted late with it. The onset lies the eight bridges' 64 frames
    // each after a period's start.
    for (const std::uint64_t period : {64u, 256u, 1024u}) {
        const std::vector<std::string> faults = device_take_faults(period);
        EXPECT_TRUE(faults.empty()) << "period " << period << ":\n" << joined(faults);
    }
}

TEST(Bridges, TheDeviceCheckFailsOnABridgeThatSkipsItsWaitWithoutCountingIt) {
    // The same check on a take where the fourth bridge passes every 25th chunk dry, uncounted:
    // 0.25 / 2^7 among 0.25 / 2^8, three seconds of it, so the check cannot miss it by luck.
    const std::vector<std::string> faults = device_take_faults(256, 3);
    EXPECT_TRUE(std::any_of(faults.begin(), faults.end(), [](const std::string& f) {
        return f.find("unprocessed though every host was in time") != std::string::npos;
    })) << joined(faults);
}

// ---- a reloaded instance ----

// Keeps the left channel of what the effects before it in its chain gave: one track's output,
// in room made beforehand.
class TrackTap final : public audio::Effect {
public:
    explicit TrackTap(std::vector<float>& samples) : samples_(samples) {}
    void process(std::span<float> left, std::span<float>) override {
        for (const float s : left)
            if (samples_.size() < samples_.capacity()) samples_.push_back(s);
    }
    void set_param(std::size_t, float) override {}
    void reset() override {}
    bool may_sleep() const override { return false; }

private:
    std::vector<float>& samples_;
};

struct ReloadTake {
    std::vector<float> reloaded, other;  // the two tracks' outputs
    bool done = false;                   // the new bridge let the old instance go
    bool old_host_idle = true;           // the old host got no chunk after that
};

constexpr std::size_t kReloadBlock = 100;  // frames a call: the reload falls within a chunk
constexpr std::size_t kBlocksBefore = 100, kBlocksAfter = 150;

// What the reloaded track's chain holds: the reloaded plug-in's host (made with a gain), and
// whether a second hosted plug-in, which is not reloaded, follows it.
struct ReloadRig {
    std::function<std::unique_ptr<FakeHost>(double)> host = [](double gain) { return std::make_unique<FakeHost>(gain); };
    bool second = false;
    std::size_t blocks_after = kBlocksAfter;
};

// Track 0 plays a 750 Hz tone (0.25) through a hosted gain of `before`, track 1 a 1500 Hz tone
// through one of 0.25. With `after`, track 0's chain is replaced between two blocks (as a reload
// pushes it) by one whose bridge is on a new instance with a gain of `after` and fades from the
// old one; a second plug-in of that chain gets a new bridge on its running host, as a rebuilt
// chain's plug-ins do.
ReloadTake reload_take(std::optional<double> after, const ReloadRig& rig = {}) {
    const auto waiting = patient();
    ReloadTake take;
    take.reloaded.reserve((kBlocksBefore + rig.blocks_after) * kReloadBlock);
    take.other.reserve(take.reloaded.capacity());
    const std::unique_ptr<FakeHost> old_host = rig.host(0.5);
    FakeHost other_host(0.25), second_host(1.0);
    audio::testing::Graph g;
    g.script(audio::testing::all);
    for (const auto& [slot, hz] : {std::pair{0, 750.0}, std::pair{1, 1500.0}}) {
        audio::Owned<audio::Instrument> tone = audio::testing::test_instrument({.sine_hz = hz});
        tone->note(0, 69, 100, 0);
        g.rack.rack_set_source(static_cast<std::size_t>(slot), tone);
    }
    // The second plug-in's link as the slot table hands it to each new bridge: joining after the
    // last block another writer published.
    const auto second_link = [&second_host] {
        ExchangeWriter link = second_host.writer();
        link.next_seq = 0;
        return link;
    };
    const auto install = [&](std::uint16_t slot, std::unique_ptr<audio::Effect> bridge, std::vector<float>& tap) {
        std::vector<std::unique_ptr<audio::Effect>> effects;
        effects.push_back(std::move(bridge));
        if (slot == 0 && rig.second) effects.push_back(new_realtime_effect_bridge(second_link(), 0));
        effects.push_back(std::make_unique<TrackTap>(tap));
        audio::EngineCommand command = audio::cmd::SetTrackChain{slot, audio::testing::owned_chain(std::move(effects))};
        audio::apply_engine_command(*g.state, command, g.rack);
        return command;  // what it replaced, freed off the rendering thread
    };
    (void)install(0, new_realtime_effect_bridge(old_host->writer(), 0), take.reloaded);
    (void)install(1, new_realtime_effect_bridge(other_host.writer(), 0), take.other);
    for (std::size_t b = 0; b < kBlocksBefore; ++b) g.render(kReloadBlock);
    if (!after) {
        for (std::size_t b = 0; b < rig.blocks_after; ++b) g.render(kReloadBlock);
        return take;
    }
    const std::unique_ptr<FakeHost> new_host = rig.host(*after);
    const auto done = std::make_shared<std::atomic<bool>>(false);
    const audio::EngineCommand replaced = install(
        0, new_realtime_effect_bridge(new_host->writer(), 0, 48000, {old_host->started.host->exchange().get(), done}),
        take.reloaded);
    std::uint64_t old_seq = 0;
    for (std::size_t b = 0; b < rig.blocks_after; ++b) {
        g.render(kReloadBlock);
        if (b == rig.blocks_after / 2) {
            take.done = done->load();
            old_seq = old_host->started.host->exchange()->request_seq().load();
        }
    }
    take.old_host_idle = old_host->started.host->exchange()->request_seq().load() == old_seq;
    return take;
}

// The level in dB of the 64 frames from every 16th (each such block holds a whole cycle of the
// 750 Hz tone, so its level is the tone's wherever it starts).
std::vector<double> block_levels(std::span<const float> samples) {
    std::vector<double> levels;
    for (std::size_t at = 0; at + 64 <= samples.size(); at += 16) levels.push_back(chunk_db(samples.subspan(at, 64)));
    return levels;
}

TEST(Bridges, AReloadedInstanceTakesOverItsTracksSoundWithoutAGapOrAJump) {
    // The old instance's sound goes on without a break until the new one's fades in, and the
    // crossfade lasts handover_fade_time; a second hosted plug-in of the same chain, which is not
    // reloaded, plays on through it. A tone of amplitude a·0.25 at 2π/64 radians a sample moves
    // at most a·0.25·2π/64 between samples; a crossfade from gain a to b over n frames adds
    // |b − a|·0.25/n at most. A block of silence, or a jump in time, steps by up to the whole
    // amplitude, and a silent block's level is −400 dB.
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second ? "a chain of two hosted plug-ins" : "one hosted plug-in");
        const ReloadRig rig{.second = second};
        const ReloadTake plain = reload_take(std::nullopt, rig);
        ASSERT_EQ(plain.reloaded.size(), (kBlocksBefore + kBlocksAfter) * kReloadBlock);
        const std::size_t at = kBlocksBefore * kReloadBlock;
        const double fade = 48000.0 * static_cast<double>(handover_fade_time.count()) / 1000.0;
        for (const double after : {0.5, 0.25}) {
            SCOPED_TRACE("new gain " + std::to_string(after));
            const ReloadTake take = reload_take(after, rig);
            ASSERT_EQ(take.reloaded.size(), plain.reloaded.size());
            EXPECT_TRUE(take.done) << "the new bridge still holds the old instance";
            EXPECT_TRUE(take.old_host_idle) << "the old host still got chunks after the crossfade";
            EXPECT_EQ(take.other, plain.other) << "the other track changed";
            for (std::size_t i = 0; i < at; ++i) ASSERT_EQ(take.reloaded[i], plain.reloaded[i]) << i;

            const double omega = 2.0 * std::numbers::pi / 64.0;
            const double own = std::max(0.5, after) * 0.25 * omega;
            const double bound = 1.02 * (own + std::fabs(after - 0.5) * 0.25 / fade) + 1e-6;
            double largest = 0.0;
            std::size_t where = 0;
            for (std::size_t i = 64 * (second ? 3 : 2); i < take.reloaded.size(); ++i) {
                const double step = std::fabs(double{take.reloaded[i]} - double{take.reloaded[i - 1]});
                if (step > largest) {
                    largest = step;
                    where = i;
                }
            }
            EXPECT_LE(largest, bound) << "at frame " << where << ", the reload at " << at;

            // Every block within the two gains' levels; at the end, the new instance's alone.
            const double tone_db = 20.0 * std::log10(0.25 / std::sqrt(2.0));
            const double old_db = tone_db + 20.0 * std::log10(0.5), new_db = tone_db + 20.0 * std::log10(after);
            const std::vector<double> levels = block_levels(take.reloaded);
            std::size_t between = 0;
            double lowest = 0.0;
            for (std::size_t c = second ? 12 : 8; c < levels.size(); ++c) {
                lowest = std::min(lowest, levels[c] - std::min(old_db, new_db));
                EXPECT_LE(levels[c], std::max(old_db, new_db) + 0.05) << "block " << c;
                between += levels[c] > new_db + 0.05 && levels[c] < old_db - 0.05 ? 1 : 0;
            }
            EXPECT_GE(lowest, -0.05) << "a block under the lower gain's level";
            std::printf("reload, %s, new gain %.2f: largest step %.2f x the tone's own, lowest block %+.2f dB\n",
                        second ? "chain of two" : "one plug-in", after, largest / own, lowest);
            EXPECT_NEAR(levels.back(), new_db, 0.01);
            if (after != 0.5) {
                // The crossfade's blocks lie between the two levels: about fade / 16 of them.
                EXPECT_GE(static_cast<double>(between), fade / 16.0 - 8.0);
                EXPECT_LE(static_cast<double>(between), fade / 16.0 + 8.0);
            }
            for (std::size_t i = take.reloaded.size() - 640; i < take.reloaded.size(); ++i)
                ASSERT_FLOAT_EQ(take.reloaded[i], static_cast<float>(after / 0.5) * plain.reloaded[i]) << i;
        }
    }
}

// x42's fil4 (Debian's x42-plugins) with its low-pass at 900 Hz, set once loaded as a reload
// sets its state: its filters glide there from where they were over a couple of hundred ms.
std::unique_ptr<FakeHost> fil4_host() {
    constexpr const char* bundle = "/usr/lib/lv2/fil4.lv2";
    if (!fs::exists(bundle)) return nullptr;
    auto host = std::make_unique<FakeHost>(json::Object{{"op", "load"}, {"kind", "lv2"}, {"path", bundle},
                                                        {"class", "http://gareus.org/oss/lv2/fil4#stereo"}});
    if (!host->ok) return nullptr;
    for (const auto& [param, value] : {std::pair{"LowPass", 1.0}, std::pair{"LPfreq", 900.0}, std::pair{"LPQ", 1.2}}) {
        const auto set = host_request(*host->started.host, json::Object{{"op", "set"}, {"param", param}, {"value", value}});
        EXPECT_TRUE(set) << param << ": " << (set ? "" : set.error());
    }
    return host;
}

TEST(Bridges, AReloadedInstanceIsHeardOnlyOnceItHasSettled) {
    // The new instance's filters glide to their settings after the reload; the old one's sound
    // plays on until the new one's holds still, so the track's blocks keep the level of a take
    // without a reload and its samples step no further than twice the filtered tone's own.
    if (!fil4_host()) GTEST_SKIP() << "x42's fil4 (Debian's x42-plugins) is not installed or does not load";
    const ReloadRig rig{.host = [](double) { return fil4_host(); }, .blocks_after = 300};
    const ReloadTake plain = reload_take(std::nullopt, rig);
    const ReloadTake take = reload_take(0.5, rig);
    ASSERT_EQ(take.reloaded.size(), plain.reloaded.size());
    EXPECT_TRUE(take.done) << "the new bridge still holds the old instance";
    const std::size_t at = kBlocksBefore * kReloadBlock;
    const std::span<const float> before = std::span<const float>(plain.reloaded).subspan(at / 2, at / 2);
    const double own = largest_step(before);
    const double step = largest_step(std::span<const float>(take.reloaded).subspan(at / 2));
    const std::vector<double> levels = block_levels(take.reloaded), plain_levels = block_levels(plain.reloaded);
    double lowest = 0.0, highest = 0.0;
    for (std::size_t c = at / 32; c < levels.size(); ++c) {
        lowest = std::min(lowest, levels[c] - plain_levels[c]);
        highest = std::max(highest, levels[c] - plain_levels[c]);
    }
    std::printf("reload of fil4: largest step %.2f x the tone's own, blocks %+.2f .. %+.2f dB from the take without one\n",
                step / own, lowest, highest);
    EXPECT_LE(step, 2.0 * own);
    EXPECT_GE(lowest, -0.5);
    EXPECT_LE(highest, 0.5);
}

TEST(Bridges, ABridgeWithAnInstanceToFadeFromThatIsNotInTheChainItReplacesLetsItGo) {
    // Installed where no bridge of the old exchange was (a first push), it plays on its own at
    // once, and tells the desktop so at its first chunk.
    const auto waiting = patient();
    FakeHost old_host(0.5), new_host(0.5);
    const auto done = std::make_shared<std::atomic<bool>>(false);
    auto bridge = new_realtime_effect_bridge(new_host.writer(), 0, 48000, {old_host.started.host->exchange().get(), done});
    auto elsewhere = new_realtime_effect_bridge(FakeHost(0.5).writer(), 0);
    EXPECT_FALSE(bridge->continue_from(*elsewhere)) << "another exchange's bridge";
    EXPECT_FALSE(done->load());
    const std::vector<float> out = run_effect(*bridge, new_host, 256, 64);
    EXPECT_TRUE(done->load());
    EXPECT_FALSE(bridge->handing_over());
    EXPECT_EQ(first_loud(out), 64u);
    EXPECT_EQ(old_host.started.host->exchange()->request_seq().load(), 0u) << "the old host got a chunk";
}

// ---- in the offline render ----

constexpr std::uint32_t kRate = 48000;

std::shared_ptr<const audio::AudioTrackSet> sine_track(float level, double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    auto take = std::make_shared<std::vector<float>>(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        (*take)[i] = level * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * double(i) / kRate));
    }
    auto tracks = std::make_shared<audio::AudioTrackSet>();
    tracks->tracks.push_back(audio::AudioTrackEntry{});
    tracks->lanes.push_back({audio::AudioLaneClip{std::move(take), 0.0, seconds, 1}});
    return tracks;
}

base::Result<audio::OfflineRender> render(std::unique_ptr<audio::Effect> master, const std::atomic<bool>& cancel,
                                          double seconds = 1.5) {
    audio::SourceRack rack([] { return audio::testing::test_instrument({}); }, std::make_shared<audio::RackMeters>());
    core::testing::SongBuilder builder;
    builder.bars(1, 16).tempo(120).guitar();
    audio::OfflineRenderRequest request;
    request.timeline = std::make_shared<const audio::TimelinePair>(audio::new_timeline(1, builder.build(), {}, {}));
    request.audio_tracks = sine_track(0.5f, seconds);
    request.end_seconds = seconds;
    if (master) {
        std::vector<std::unique_ptr<audio::Effect>> effects;
        effects.push_back(std::move(master));
        request.master_chain = audio::testing::owned_chain(std::move(effects));
    }
    return audio::render_offline_engine(std::move(request), kRate, rack, cancel, {});
}

TEST(Bridges, AnOfflineRenderThroughAHostIsTheInputTimesTheGainAfterTheLatencyTrim) {
    std::atomic<bool> cancel{false};
    const auto plain = render(nullptr, cancel);
    ASSERT_TRUE(plain);
    FakeHost host(0.5, 64);
    const auto hosted = render(new_offline_effect_bridge(host.writer(), 64), cancel);
    ASSERT_TRUE(hosted) << hosted.error();
    ASSERT_GT(hosted->frames, 48000u);
    for (std::size_t i = 0; i < 2 * 48000; ++i) {
        ASSERT_NEAR(hosted->samples[i], 0.5f * plain->samples[i], 1e-6f) << i;
    }
}

TEST(Bridges, AnOfflineRenderThroughAHostHoldsTheWholeTimeline) {
    // 4 s is 375 of the render's 512-frame blocks: the timeline ends on a block's end, where a
    // render that stopped at once lost its last frames to the latency trim.
    std::atomic<bool> cancel{false};
    const auto plain = render(nullptr, cancel, 4.0);
    ASSERT_TRUE(plain);
    ASSERT_EQ(plain->frames, 192000u);
    for (const std::uint64_t latency : {0u, 40u, 600u}) {
        FakeHost host(0.5, latency);
        const auto hosted = render(new_offline_effect_bridge(host.writer(), static_cast<std::uint32_t>(latency)), cancel, 4.0);
        ASSERT_TRUE(hosted) << hosted.error();
        EXPECT_EQ(hosted->frames, 192000u) << "plug-in latency " << latency;
        for (std::size_t i = 2 * 191000; i < 2 * 192000 && i < hosted->samples.size(); ++i) {
            ASSERT_NEAR(hosted->samples[i], 0.5f * plain->samples[i], 1e-6f) << i;
        }
    }
}

TEST(Bridges, KillingTheHostMidRenderStillLetsTheRenderFinish) {
    std::atomic<bool> cancel{false};
    FakeHost host(0.5);
    const pid_t pid = host.started.host->pid();
    // Slow the host down, so that the render is still running when it dies.
    ASSERT_TRUE(host_request(*host.started.host, json::Object{{"op", "hang"}, {"ms", 300}}));
    std::thread killer([pid] {
        std::this_thread::sleep_for(100ms);
        ::kill(pid, SIGKILL);
    });
    const auto started_at = std::chrono::steady_clock::now();
    const auto hosted = render(new_offline_effect_bridge(host.writer(), 0), cancel);
    killer.join();
    ASSERT_TRUE(hosted) << hosted.error();
    EXPECT_GT(hosted->frames, 48000u);
    EXPECT_TRUE(host.started.writer.stopped->load()) << "the still heartbeat stopped the link";
    EXPECT_LT(std::chrono::steady_clock::now() - started_at, 20s);
}

}  // namespace
}  // namespace ortle::plughost

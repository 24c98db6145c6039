#include "ortle/audio/dsp/effect_chain.hpp"
#include "ortle/audio/dsp/effect_kinds.hpp"
#include "ortle/audio/dsp/sidechain_tap.hpp"
#include "ortle/audio/graph/bus_graph.hpp"
#include "ortle/audio/graph/external_return.hpp"
#include "ortle/audio/graph/render_thread.hpp"
#include "ortle/audio/player/source_rack.hpp"
#include "ortle/audio/player/sources.hpp"
#include "ortle/audio/render/offline_render.hpp"
#include "ortle/audio/render/render_pool.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "song_builder.hpp"
#include "test_effects.hpp"
#include "test_instrument.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>
#include <xmmintrin.h>

namespace ortle::audio {
namespace {

constexpr std::uint32_t kRate = 48000;

// ---- the pool itself ----

struct Counts {
    std::vector<std::atomic<int>> runs;
    RenderThreadState* expected = nullptr;
    std::uint32_t control = 0;
    std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> unbound{0};
    std::atomic<int> other_control{0};
    std::atomic<int> on_workers{0};
    explicit Counts(std::size_t n)
        : runs(n) {}
};

// Counts the run, what the task found bound and set, and where it ran; busy for a microsecond or
// two so that workers get a share of the job.
void count_task(void* context, std::size_t index) {
    auto& counts = *static_cast<Counts*>(context);
    counts.runs[index].fetch_add(1, std::memory_order_relaxed);
    if (render_thread_state() != counts.expected)
        counts.unbound.fetch_add(1, std::memory_order_relaxed);
    if (_mm_getcsr() != counts.control)
        counts.other_control.fetch_add(1, std::memory_order_relaxed);
    if (std::this_thread::get_id() != counts.caller)
        counts.on_workers.fetch_add(1, std::memory_order_relaxed);
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(1);
    while (std::chrono::steady_clock::now() < until) {
    }
}

// Two tasks that must run at once: the first waits (up to ten seconds) until the second has started.
struct Meeting {
    std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> second_started{false};
    std::atomic<bool> met{false};
    std::atomic<int> on_workers{0};
};

void meeting_task(void* context, std::size_t index) {
    auto& meeting = *static_cast<Meeting*>(context);
    if (std::this_thread::get_id() != meeting.caller) meeting.on_workers.fetch_add(1);
    if (index == 1) {
        meeting.second_started.store(true);
        return;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!meeting.second_started.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    meeting.met.store(meeting.second_started.load());
}

struct PoolCase {
    std::size_t threads;
    std::size_t tasks;
};

void PrintTo(const PoolCase& c, std::ostream* out) {
    *out << c.threads << " threads, " << c.tasks << " tasks";
}

class RenderPoolRuns : public ::testing::TestWithParam<PoolCase> {};

TEST_P(RenderPoolRuns, EveryTaskOnceOnTheCallersThreadStateJobAfterJob) {
    const PoolCase c = GetParam();
    auto pool = RenderPool::make(c.threads);
    ASSERT_TRUE(pool) << pool.error();
    EXPECT_EQ((*pool)->threads(), std::max<std::size_t>(c.threads, 1));
    const auto state = new_render_thread_state();
    const RenderThreadScope scope(*state);
    // The caller flushes denormals to zero, as the engine's chains do; the workers must too.
    const std::uint32_t saved = _mm_getcsr();
    _mm_setcsr(saved | 0x8040);
    constexpr int kJobs = 2000;
    Counts counts(c.tasks);
    counts.expected = state.get();
    counts.control = _mm_getcsr();
    for (int job = 0; job < kJobs; ++job) {
        // Every other job in two halves, the caller busy in between.
        if (job % 2 == 0) {
            (*pool)->run(c.tasks, count_task, &counts);
        } else {
            (*pool)->start(c.tasks, count_task, &counts);
            count_task(&counts, 0);
            counts.runs[0].fetch_sub(1);
            (*pool)->wait();
        }
        // Every task of this job has ended when run or wait returns: nothing of it is still running.
        for (std::size_t i = 0; i < c.tasks; ++i) {
            ASSERT_EQ(counts.runs[i].load(), job + 1) << "task " << i << " of job " << job;
        }
    }
    _mm_setcsr(saved);
    EXPECT_EQ(counts.unbound.load(), 0);
    EXPECT_EQ(counts.other_control.load(), 0);
    // With workers, a job whose first task cannot end before its second has started is shared
    // with them: however busy the machine, the caller alone cannot finish it. (How many tasks of
    // the jobs above ran on workers depends on how soon they woke, so it is not checked.)
    if (c.threads > 1) {
        Meeting meeting;
        (*pool)->run(2, meeting_task, &meeting);
        EXPECT_TRUE(meeting.met.load());
        EXPECT_GT(meeting.on_workers.load(), 0);
        // start returns before its tasks end: a task waiting for what the caller does after
        // start sees it (wherever it runs; wait may take it if no worker has).
        Meeting later;
        (*pool)->start(1, meeting_task, &later);
        later.second_started.store(true);
        (*pool)->wait();
        EXPECT_TRUE(later.met.load());
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RenderPoolRuns,
                         ::testing::Values(PoolCase{0, 5}, PoolCase{1, 16}, PoolCase{2, 1}, PoolCase{2, 2},
                                           PoolCase{4, 3}, PoolCase{4, 16}, PoolCase{8, 64},
                                           PoolCase{64, 7}));

TEST(RenderPool, AnIdlePoolEndsWhenDestroyed) {
    auto pool = RenderPool::make(4);
    ASSERT_TRUE(pool) << pool.error();
    Counts counts(4);
    (*pool)->run(4, count_task, &counts);
    // The workers have long gone to sleep; the end wakes them.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pool->reset();
    SUCCEED();
}

// ---- the rack on a pool against the rack alone ----

// A rack of `tracks` sine sources (each its own pitch) with a chain each: drive, chorus, delay,
// plate, a compressor listening to bus 0 on every third.
std::unique_ptr<SourceRack> sine_rack(std::size_t tracks, bool effects) {
    auto rack =
        std::make_unique<SourceRack>([] { return new_silent_source(); }, std::make_shared<RackMeters>());
    for (std::size_t i = 0; i < tracks; ++i) {
        Owned<Instrument> source =
            testing::test_instrument({.sine_hz = 110.0 + 37.0 * double(i), .general_midi = false});
        rack->rack_set_source(i, source);
        if (!effects)
            continue;
        std::vector<std::unique_ptr<Effect>> list;
        const char* kinds[] = {"drive.overdrive", "mod.chorus", "delay.digital", "reverb.plate",
                               "mod.phaser"};
        list.push_back(new_builtin_effect(kinds[i % 5], kRate));
        if (i % 3 == 2)
            list.push_back(new_sidechain_tap(new_builtin_effect("dyn.compressor", kRate), 0));
        Owned<EffectChain> chain = testing::owned_chain(std::move(list));
        rack->rack_set_chain(i, chain);
    }
    for (std::size_t i = 0; i < tracks; ++i) {
        rack->rack_note(static_cast<std::uint16_t>(i), 0, static_cast<std::uint8_t>(40 + i), 100);
    }
    return rack;
}

// Takes every fourth slot's output into a buffer of its own, as the routing takes a slot to a bus.
struct Taken {
    std::vector<float> left, right;
    std::vector<std::size_t> order;
};

bool take_fourth(void* context, std::size_t slot, std::span<const float> left, std::span<const float> right) {
    auto& taken = *static_cast<Taken*>(context);
    taken.order.push_back(slot);
    if (slot % 4 != 1)
        return false;
    taken.left.insert(taken.left.end(), left.begin(), left.end());
    taken.right.insert(taken.right.end(), right.begin(), right.end());
    return true;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

struct RackCase {
    std::size_t tracks;
    std::size_t chunk;
    bool effects;
};

void PrintTo(const RackCase& c, std::ostream* out) {
    *out << c.tracks << " tracks, chunks of " << c.chunk << (c.effects ? ", with effects" : ", dry");
}

class PooledRack : public ::testing::TestWithParam<RackCase> {};

TEST_P(PooledRack, RendersTheSameBitsAsTheRackAlone) {
    const RackCase c = GetParam();
    auto pool = RenderPool::make(4);
    ASSERT_TRUE(pool) << pool.error();
    auto alone = sine_rack(c.tracks, c.effects);
    auto pooled = sine_rack(c.tracks, c.effects);
    pooled->rack_set_pool(pool->get());
    const auto state = new_render_thread_state();
    const RenderThreadScope scope(*state);

    constexpr std::size_t kFrames = 24000;
    std::vector<float> a_l, a_r, b_l, b_r;
    Taken a_taken, b_taken;
    std::vector<float> l(c.chunk), r(c.chunk);
    for (std::size_t done = 0; done < kFrames; done += c.chunk) {
        // A note change part-way, so that sources change what they play between chunks.
        if (done >= kFrames / 2 && done < kFrames / 2 + c.chunk) {
            alone->rack_note(std::nullopt, 0, 64, 90);
            pooled->rack_note(std::nullopt, 0, 64, 90);
        }
        alone->rack_render_with_hook(l, r, take_fourth, &a_taken);
        a_l.insert(a_l.end(), l.begin(), l.end());
        a_r.insert(a_r.end(), r.begin(), r.end());
        pooled->rack_render_with_hook(l, r, take_fourth, &b_taken);
        b_l.insert(b_l.end(), l.begin(), l.end());
        b_r.insert(b_r.end(), r.begin(), r.end());
    }
    EXPECT_TRUE(same_bits(a_l, b_l));
    EXPECT_TRUE(same_bits(a_r, b_r));
    EXPECT_TRUE(same_bits(a_taken.left, b_taken.left));
    EXPECT_TRUE(same_bits(a_taken.right, b_taken.right));
    EXPECT_EQ(a_taken.order, b_taken.order);
    // The render is not silence: the comparison compares sound.
    float peak = 0.0f;
    for (const float v : a_l)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(TracksAndChunks, PooledRack,
                         ::testing::Values(RackCase{2, 64, true}, RackCase{11, 64, false},
                                           RackCase{11, 64, true}, RackCase{16, 1, true},
                                           RackCase{16, 37, true}, RackCase{16, 512, true},
                                           RackCase{64, 64, true}));

// ---- a block of chunks rendered ahead on the pool against the same chunks one by one ----

// A rack of `tracks` sine sources, General MIDI and not in turn, each logging what it hears into
// its own log; with effects, a chain each without a sidechain (drive, chorus, tempo-synced
// delay, plate, phaser).
std::unique_ptr<SourceRack> logged_rack(std::size_t tracks, bool effects,
                                        std::vector<std::shared_ptr<testing::InstrumentLog>>& logs) {
    auto rack =
        std::make_unique<SourceRack>([] { return new_silent_source(); }, std::make_shared<RackMeters>());
    logs.clear();
    for (std::size_t i = 0; i < tracks; ++i) {
        logs.push_back(std::make_shared<testing::InstrumentLog>());
        Owned<Instrument> source = testing::test_instrument(
            {.sine_hz = 110.0 + 37.0 * double(i), .general_midi = i % 2 == 0, .log = logs.back()});
        rack->rack_set_source(i, source);
        if (!effects)
            continue;
        std::vector<std::unique_ptr<Effect>> list;
        const char* kinds[] = {"drive.overdrive", "mod.chorus", "delay.digital", "reverb.plate",
                               "mod.phaser"};
        list.push_back(new_builtin_effect(kinds[i % 5], kRate));
        Owned<EffectChain> chain = testing::owned_chain(std::move(list));
        rack->rack_set_chain(i, chain);
    }
    return rack;
}

// What a block's control steps send the rack between chunks, one message kind each.
using RackMessage = void (*)(SourceRack& rack);
const RackMessage kRackMessages[] = {
    [](SourceRack& r) { r.rack_note(3, 0, 50, 100, 2); },
    [](SourceRack& r) { r.rack_note(std::nullopt, 0, 64, 90); },
    [](SourceRack& r) { r.rack_midi(1, 0, 0xB0, 7, 60); },
    [](SourceRack& r) { r.rack_midi(std::nullopt, 0, 0xE0, 0, 80); },
    [](SourceRack& r) { r.rack_channel_midi(3, 0, 0xB0, 10, 20, false); },
    [](SourceRack& r) { r.rack_channel_midi(3, 0, 0xB0, 10, 100, true); },
    [](SourceRack& r) { r.rack_setup_midi(1, 0, 0xB0, 101, 0); },
    [](SourceRack& r) { r.rack_set_param(0, 0, 0, 0.8f); },
    [](SourceRack& r) { r.rack_set_tempo(97.0f); },
    [](SourceRack& r) { r.rack_note(5, 0, 45, 0); },
    [](SourceRack& r) { r.rack_locate(true, 1.25, 2.5); },
    [](SourceRack& r) { r.rack_notes_off(false); },
    [](SourceRack& r) { r.rack_note(std::nullopt, 0, 57, 110); },
    [](SourceRack& r) { r.rack_notes_off(true); },
};

struct AheadCase {
    std::size_t tracks;
    bool effects;
};

void PrintTo(const AheadCase& c, std::ostream* out) {
    *out << c.tracks << " tracks" << (c.effects ? ", with effects" : ", dry");
}

class RackAhead : public ::testing::TestWithParam<AheadCase> {};

// Each block is a run; while the pool renders one the test mixes the one before, as an offline
// render does.
TEST_P(RackAhead, BlocksRenderedAheadMatchTheChunksRenderedOneByOne) {
    const AheadCase c = GetParam();
    auto pool = RenderPool::make(4);
    ASSERT_TRUE(pool) << pool.error();
    std::vector<std::shared_ptr<testing::InstrumentLog>> alone_logs, ahead_logs;
    auto alone = logged_rack(c.tracks, c.effects, alone_logs);
    auto ahead = logged_rack(c.tracks, c.effects, ahead_logs);
    ahead->rack_set_pool(pool->get());
    const auto state = new_render_thread_state();
    const RenderThreadScope scope(*state);

    // Chunks as a transport step leaves them: mostly 64 frames, shorter at segment ends.
    const std::size_t chunks[] = {64, 64, 17, 64, 1, 64, 47, 64};
    constexpr std::size_t kBlocks = 40;
    constexpr std::size_t kMessages = std::size(kRackMessages);
    std::vector<float> a_l, a_r, b_l, b_r, l(64), r(64);
    Taken a_taken, b_taken;
    std::size_t sent = 0;
    std::optional<std::size_t> pending; // the run rendered and not yet mixed
    const auto mix = [&](std::size_t run) {
        for (std::size_t k = 0; k < std::size(chunks); ++k) {
            const auto cl = std::span(l).first(chunks[k]);
            const auto cr = std::span(r).first(chunks[k]);
            ahead->rack_ahead_mix(run, k, cl, cr, take_fourth, &b_taken);
            b_l.insert(b_l.end(), cl.begin(), cl.end());
            b_r.insert(b_r.end(), cr.begin(), cr.end());
        }
    };
    for (std::size_t block = 0; block < kBlocks; ++block) {
        ASSERT_TRUE(ahead->rack_ahead_begin());
        ASSERT_TRUE(ahead->rack_ahead_recording());
        for (const std::size_t frames : chunks) {
            // Some chunks get no message, some two.
            for (std::size_t m = 0; m < (sent % 3); ++m) {
                kRackMessages[(sent + m) % kMessages](*alone);
                kRackMessages[(sent + m) % kMessages](*ahead);
            }
            ++sent;
            const auto cl = std::span(l).first(frames);
            const auto cr = std::span(r).first(frames);
            alone->rack_render_with_hook(cl, cr, take_fourth, &a_taken);
            a_l.insert(a_l.end(), cl.begin(), cl.end());
            a_r.insert(a_r.end(), cr.begin(), cr.end());
            ahead->rack_ahead_chunk(frames);
        }
        // A message after the block's last chunk reaches the sources before the next block.
        kRackMessages[block % kMessages](*alone);
        kRackMessages[block % kMessages](*ahead);
        const std::size_t run = ahead->rack_ahead_run();
        if (pending) {
            EXPECT_NE(run, *pending);
        }
        ahead->rack_ahead_start();
        EXPECT_FALSE(ahead->rack_ahead_recording());
        EXPECT_FALSE(ahead->rack_ahead_begin()); // not while the pool renders
        if (pending)
            mix(*pending);
        ahead->rack_ahead_finish();
        pending = run;
        for (std::size_t i = 0; i < c.tracks; ++i) {
            EXPECT_EQ(alone->idle_frames(i), ahead->idle_frames(i)) << "slot " << i << ", block " << block;
        }
    }
    if (pending)
        mix(*pending);
    EXPECT_TRUE(same_bits(a_l, b_l));
    EXPECT_TRUE(same_bits(a_r, b_r));
    EXPECT_TRUE(same_bits(a_taken.left, b_taken.left));
    EXPECT_TRUE(same_bits(a_taken.right, b_taken.right));
    EXPECT_EQ(a_taken.order, b_taken.order);
    for (std::size_t i = 0; i < c.tracks; ++i) {
        EXPECT_EQ(alone_logs[i]->calls, ahead_logs[i]->calls) << "slot " << i;
    }
    EXPECT_EQ(alone->tempo(), ahead->tempo());
    float peak = 0.0f;
    for (const float v : a_l)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Tracks, RackAhead,
                         ::testing::Values(AheadCase{2, false}, AheadCase{11, false}, AheadCase{11, true},
                                           AheadCase{16, true}, AheadCase{64, true}));

// ---- runs streamed: each slot advances through the started runs on its own ----

struct StreamCase {
    std::size_t threads;
    std::size_t tracks;
    bool effects;
    bool heavy; // slot 0 ten times the work of the others (ten plates)
};

void PrintTo(const StreamCase& c, std::ostream* out) {
    *out << c.tracks << " tracks on " << c.threads << " threads" << (c.effects ? ", with effects" : ", dry")
         << (c.heavy ? ", slot 0 heavy" : "");
}

class RackStream : public ::testing::TestWithParam<StreamCase> {};

// As many runs are started as the rack keeps before the oldest is mixed, messages come between
// runs as well as inside them, and runs have different lengths: the samples, what each source
// heard and the idle counters are those of the rack rendering chunk by chunk.
TEST_P(RackStream, RunsStreamedAheadMatchTheChunksRenderedOneByOne) {
    const StreamCase c = GetParam();
    auto pool = RenderPool::make(c.threads);
    ASSERT_TRUE(pool) << pool.error();
    std::vector<std::shared_ptr<testing::InstrumentLog>> alone_logs, ahead_logs;
    auto alone = logged_rack(c.tracks, c.effects, alone_logs);
    auto ahead = logged_rack(c.tracks, c.effects, ahead_logs);
    if (c.heavy) {
        for (SourceRack* rack : {alone.get(), ahead.get()}) {
            std::vector<std::unique_ptr<Effect>> list;
            for (int k = 0; k < 10; ++k)
                list.push_back(new_builtin_effect("reverb.plate", kRate));
            Owned<EffectChain> chain = testing::owned_chain(std::move(list));
            rack->rack_set_chain(0, chain);
        }
    }
    ahead->rack_set_pool(pool->get());
    ahead->rack_set_ahead_stream(true, 8 * 64);
    const auto state = new_render_thread_state();
    const RenderThreadScope scope(*state);

    const std::size_t chunks[] = {64, 64, 17, 64, 1, 64, 47, 64};
    constexpr std::size_t kRuns = 30;
    constexpr std::size_t kMessages = std::size(kRackMessages);
    std::vector<float> a_l, a_r, b_l, b_r, l(64), r(64);
    Taken a_taken, b_taken;
    std::size_t sent = 0;
    std::vector<std::pair<std::size_t, std::size_t>> queue; // started runs not yet mixed, and their chunks
    const auto mix_oldest = [&] {
        const auto [run, count] = queue.front();
        queue.erase(queue.begin());
        for (std::size_t k = 0; k < count; ++k) {
            const auto cl = std::span(l).first(chunks[k]);
            const auto cr = std::span(r).first(chunks[k]);
            ahead->rack_ahead_mix(run, k, cl, cr, take_fourth, &b_taken);
            b_l.insert(b_l.end(), cl.begin(), cl.end());
            b_r.insert(b_r.end(), cr.begin(), cr.end());
        }
        ahead->rack_ahead_mixed(run);
    };
    for (std::size_t run = 0; run < kRuns; ++run) {
        if (queue.size() == kRackAheadRuns) {
            EXPECT_FALSE(ahead->rack_ahead_begin()); // the slots may lead the mix by so many runs
            mix_oldest();
        }
        // Between runs: nothing records, the message waits for the next run.
        kRackMessages[(run * 5) % kMessages](*alone);
        kRackMessages[(run * 5) % kMessages](*ahead);
        ASSERT_TRUE(ahead->rack_ahead_begin());
        const std::size_t count = 1 + (run * 3) % std::size(chunks);
        for (std::size_t k = 0; k < count; ++k) {
            for (std::size_t m = 0; m < (sent % 3); ++m) {
                kRackMessages[(sent + m) % kMessages](*alone);
                kRackMessages[(sent + m) % kMessages](*ahead);
            }
            ++sent;
            const auto cl = std::span(l).first(chunks[k]);
            const auto cr = std::span(r).first(chunks[k]);
            alone->rack_render_with_hook(cl, cr, take_fourth, &a_taken);
            a_l.insert(a_l.end(), cl.begin(), cl.end());
            a_r.insert(a_r.end(), cr.begin(), cr.end());
            ahead->rack_ahead_chunk(chunks[k]);
        }
        kRackMessages[run % kMessages](*alone);
        kRackMessages[run % kMessages](*ahead);
        queue.emplace_back(ahead->rack_ahead_run(), count);
        ahead->rack_ahead_start();
        ahead->rack_ahead_finish(); // joins nothing: the runs go on behind the mix
    }
    while (!queue.empty())
        mix_oldest();
    // The last messages reach the sources when the stream ends.
    kRackMessages[3](*alone);
    kRackMessages[3](*ahead);
    ahead->rack_set_ahead_stream(false);
    EXPECT_TRUE(same_bits(a_l, b_l));
    EXPECT_TRUE(same_bits(a_r, b_r));
    EXPECT_TRUE(same_bits(a_taken.left, b_taken.left));
    EXPECT_TRUE(same_bits(a_taken.right, b_taken.right));
    EXPECT_EQ(a_taken.order, b_taken.order);
    for (std::size_t i = 0; i < c.tracks; ++i) {
        EXPECT_EQ(alone_logs[i]->calls, ahead_logs[i]->calls) << "slot " << i;
        EXPECT_EQ(alone->idle_frames(i), ahead->idle_frames(i)) << "slot " << i;
    }
    EXPECT_EQ(alone->tempo(), ahead->tempo());
    float peak = 0.0f;
    for (const float v : a_l)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(SlotsAndThreads, RackStream,
                         ::testing::Values(StreamCase{2, 2, false, false}, StreamCase{3, 11, false, true},
                                           StreamCase{4, 11, true, true}, StreamCase{8, 16, true, false},
                                           StreamCase{4, 64, true, true}));

// ---- a whole offline render: runs of blocks mixed while the workers render the next ----

// `tracks` sine tracks over four bars with tempo changes, each with a chain (slot 0's ten times
// the others' when `heavy`), sending to a delay bus, and a master limiter; the song ends inside
// a run and the tail follows block by block.
// With `cancel_at` the render is cancelled once progress reaches that share.
base::Result<OfflineRender> render_sine_song_or_fail(std::size_t threads, std::size_t tracks, bool heavy,
                                                     double cancel_at) {
    core::testing::SongBuilder builder;
    builder.bars(4, 16).tempo(150);
    for (std::size_t t = 0; t < tracks; ++t)
        builder.guitar();
    for (std::size_t t = 0; t < tracks; ++t) {
        for (std::uint32_t space = 0; space < 64; space += 1 + t % 4)
            builder.fret(t, space, static_cast<std::uint8_t>((space + t) % 6), static_cast<std::uint8_t>(space % 9));
    }
    builder.effect(0, 20, core::EffectKind::Tempo, 110).effect(0, 41, core::EffectKind::Tempo, 180);
    SourceRack rack([] { return new_silent_source(); }, std::make_shared<RackMeters>());
    std::vector<TrackRoute> routes;
    for (std::size_t i = 0; i < tracks; ++i) {
        Owned<Instrument> source =
            testing::test_instrument({.sine_hz = 220.0, .general_midi = i % 2 == 0});
        rack.rack_set_source(i, source);
        std::vector<std::unique_ptr<Effect>> list;
        list.push_back(new_builtin_effect(i % 2 == 0 ? "mod.chorus" : "drive.overdrive", kRate));
        for (int k = 0; heavy && i == 0 && k < 9; ++k)
            list.push_back(new_builtin_effect("reverb.plate", kRate));
        Owned<EffectChain> chain = testing::owned_chain(std::move(list));
        rack.rack_set_chain(i, chain);
        routes.push_back(TrackRoute{std::nullopt, {SendRoute{{}, 0, 0.4f, false}}, std::nullopt});
    }
    OfflineRenderRequest request;
    request.timeline = std::make_shared<const TimelinePair>(new_timeline(1, builder.build(), {}, {}));
    request.tail_seconds = 1.0;
    request.render_threads = threads;
    auto graph = compile_bus_graph(std::move(routes), {}, std::vector<BusEntry>(1));
    EXPECT_TRUE(graph) << graph.error();
    if (graph)
        request.buses = std::make_shared<const BusGraph>(std::move(*graph));
    std::vector<std::unique_ptr<Effect>> bus, master;
    bus.push_back(new_builtin_effect("delay.digital", kRate));
    request.bus_chains.push_back(testing::owned_chain(std::move(bus)));
    master.push_back(new_builtin_effect("master.limiter", kRate));
    request.master_chain = testing::owned_chain(std::move(master));
    std::atomic<bool> cancel{false};
    const RenderProgress progress = [&](double share) {
        if (share >= cancel_at)
            cancel.store(true);
    };
    return render_offline_engine(std::move(request), kRate, rack, cancel, progress);
}

OfflineRender render_sine_song(std::size_t threads, std::size_t tracks = 6, bool heavy = false) {
    auto out = render_sine_song_or_fail(threads, tracks, heavy, 2.0);
    EXPECT_TRUE(out) << out.error();
    return out ? std::move(*out) : OfflineRender{};
}

struct SongCase {
    std::size_t threads;
    std::size_t tracks;
    bool heavy;
};

void PrintTo(const SongCase& c, std::ostream* out) {
    *out << c.tracks << " tracks on " << c.threads << " threads" << (c.heavy ? ", slot 0 heavy" : "");
}

class PooledOfflineRender : public ::testing::TestWithParam<SongCase> {};

// The slots run ahead of the mix each at its own pace (more slots than threads, one far slower
// than the rest): the samples are those of one thread.
TEST_P(PooledOfflineRender, SlotsStreamedAheadOfTheMixKeepTheSamples) {
    const SongCase c = GetParam();
    const OfflineRender one = render_sine_song(1, c.tracks, c.heavy);
    const OfflineRender pooled = render_sine_song(c.threads, c.tracks, c.heavy);
    ASSERT_GT(one.frames, 4 * kRate);
    EXPECT_EQ(pooled.frames, one.frames);
    EXPECT_TRUE(same_bits(pooled.samples, one.samples));
}

// Cancelled while the slots run ahead of the mix (one far behind the others): the render ends
// with the cancellation, and its rack, left with runs started and not mixed, is taken apart.
TEST_P(PooledOfflineRender, ACancelWhileSlotsRunAheadEndsTheRender) {
    const SongCase c = GetParam();
    const auto out = render_sine_song_or_fail(c.threads, c.tracks, c.heavy, 0.1);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), kRenderCancelled);
}

INSTANTIATE_TEST_SUITE_P(SlotsAndThreads, PooledOfflineRender,
                         ::testing::Values(SongCase{3, 6, false}, SongCase{3, 11, true}, SongCase{5, 11, true},
                                           SongCase{8, 16, false}));

// A block rendered ahead needs every slot to keep to itself: a chain that listens to a bus, a
// source that plays a hardware return, a single slot or no pool keep the rack chunk by chunk.
TEST(RackAhead, IsRefusedWhereSlotsReadTheRenderThreadsState) {
    auto pool = RenderPool::make(4);
    ASSERT_TRUE(pool) << pool.error();
    std::vector<std::shared_ptr<testing::InstrumentLog>> logs;
    {
        auto rack = logged_rack(4, false, logs);
        EXPECT_FALSE(rack->rack_ahead_begin()); // no pool
        rack->rack_set_pool(pool->get());
        EXPECT_TRUE(rack->rack_ahead_begin());
        rack->rack_ahead_render();
    }
    {
        auto rack = logged_rack(1, false, logs);
        rack->rack_set_pool(pool->get());
        EXPECT_FALSE(rack->rack_ahead_begin());
    }
    {
        auto rack = logged_rack(4, false, logs);
        rack->rack_set_pool(pool->get());
        std::vector<std::unique_ptr<Effect>> list;
        list.push_back(new_sidechain_tap(new_builtin_effect("dyn.compressor", kRate), 0));
        Owned<EffectChain> chain = testing::owned_chain(std::move(list));
        rack->rack_set_chain(2, chain);
        EXPECT_FALSE(rack->rack_ahead_begin());
        EXPECT_FALSE(rack->rack_ahead_recording());
    }
    {
        auto rack = logged_rack(4, false, logs);
        rack->rack_set_pool(pool->get());
        Owned<Instrument> ret(new_external_return(testing::test_instrument({}), 0, 0, 0.0f));
        rack->rack_set_source(1, ret);
        EXPECT_FALSE(rack->rack_ahead_begin());
    }
}

} // namespace
} // namespace ortle::audio

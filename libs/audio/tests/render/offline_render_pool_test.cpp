#include "ortle/audio/dsp/effect_chain.hpp"
#include "ortle/audio/dsp/effect_kinds.hpp"
#include "ortle/audio/dsp/sidechain_tap.hpp"
#include "ortle/audio/dsp/soundfont_instrument.hpp"
#include "ortle/audio/graph/audio_tracks.hpp"
#include "ortle/audio/graph/block_render.hpp"
#include "ortle/audio/graph/bus_graph.hpp"
#include "ortle/audio/player/rack_ops.hpp"
#include "ortle/audio/player/source_rack.hpp"
#include "ortle/audio/player/sources.hpp"
#include "ortle/audio/render/offline_render.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "song_builder.hpp"
#include "test_effects.hpp"
#include "test_instrument.hpp"
#include "test_values.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace ortle::audio {
namespace {

using testing::kRate;

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// ---- whole offline renders: the song on a pool of threads against one thread ----

using testing::kTimGM;

// A song of two bars at 140 BPM, `tracks` guitar tracks each playing its own notes; with
// `changes`, the tempo and the second track's volume change on the way.
std::shared_ptr<const TimelinePair> many_track_song(std::size_t tracks, bool changes) {
    core::testing::SongBuilder builder;
    builder.bars(2, 16).tempo(140);
    for (std::size_t t = 0; t < tracks; ++t)
        builder.guitar();
    for (std::size_t t = 0; t < tracks; ++t) {
        for (std::uint32_t space = 0; space < 32; space += 1 + t % 3) {
            builder.fret(t, space, static_cast<std::uint8_t>((space + t) % 6),
                         static_cast<std::uint8_t>((space * 5 + t) % 12));
        }
    }
    if (changes) {
        builder.effect(0, 9, core::EffectKind::Tempo, 97).effect(0, 21, core::EffectKind::Tempo, 163);
        builder.effect(1, 5, core::EffectKind::Volume, 40).effect(1, 17, core::EffectKind::Volume, 110);
    }
    return std::make_shared<const TimelinePair>(new_timeline(1, builder.build(), {}, {}));
}

// One audio track: a decaying 330 Hz sine from 0.5 s for 2 s, through a chorus.
std::shared_ptr<const AudioTrackSet> clip_track() {
    const auto frames = static_cast<std::size_t>(2 * kRate);
    auto take = std::make_shared<std::vector<float>>(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        (*take)[i] = static_cast<float>(0.3 * std::exp(-t) * std::sin(2.0 * 3.14159265358979 * 330.0 * t));
    }
    auto tracks = std::make_shared<AudioTrackSet>();
    tracks->tracks.push_back(AudioTrackEntry{});
    tracks->lanes.push_back({AudioLaneClip{std::move(take), 0.5, 2.0, 1}});
    return tracks;
}

struct SongCase {
    std::size_t tracks;
    bool effects;
    bool soundfont;
    bool sidechain = false; // with effects: a compressor on each fifth track listens to a bus
    bool changes = false;   // tempo and volume changes, a tempo-synced bus delay, an audio track
};

OfflineRender render_song(const SongCase& c, std::size_t threads,
                          const std::shared_ptr<const SoundFont>& font, std::vector<double>* shares = nullptr,
                          OfflineRenderFeed* feed = nullptr) {
    SourceRack rack([] { return new_silent_source(); }, std::make_shared<RackMeters>());
    for (std::size_t i = 0; i < c.tracks; ++i) {
        Owned<Instrument> source = c.soundfont
                                       ? soundfont_or_silence(font, kRate)
                                       : testing::test_instrument({.sine_hz = 220.0, .general_midi = false});
        rack.rack_set_source(i, source);
    }
    OfflineRenderRequest request;
    request.timeline = many_track_song(c.tracks, c.changes);
    request.tail_seconds = 1.0;
    request.render_threads = threads;
    request.feed = feed;
    if (c.effects) {
        // Every track sends to a reverb bus; every third goes to a drive bus; each fifth track
        // has a compressor (listening to the reverb bus with sidechains).
        std::vector<TrackRoute> routes;
        for (std::size_t i = 0; i < c.tracks; ++i) {
            std::vector<std::unique_ptr<Effect>> list;
            list.push_back(new_builtin_effect(i % 2 == 0 ? "eq.parametric" : "mod.chorus", kRate));
            if (i % 5 == 4 && c.sidechain)
                list.push_back(new_sidechain_tap(new_builtin_effect("dyn.compressor", kRate), 0));
            else if (i % 5 == 4)
                list.push_back(new_builtin_effect("dyn.compressor", kRate));
            Owned<EffectChain> chain = testing::owned_chain(std::move(list));
            rack.rack_set_chain(i, chain);
            routes.push_back(TrackRoute{i % 3 == 0 ? std::optional<std::uint32_t>(1) : std::nullopt,
                                        {SendRoute{{}, 0, 0.3f, false}},
                                        std::nullopt});
        }
        auto graph = compile_bus_graph(std::move(routes), {}, std::vector<BusEntry>(2));
        EXPECT_TRUE(graph) << graph.error();
        if (graph)
            request.buses = std::make_shared<const BusGraph>(std::move(*graph));
        std::vector<std::unique_ptr<Effect>> hall, drive;
        hall.push_back(new_builtin_effect("reverb.hall", kRate));
        if (c.changes)
            hall.push_back(new_builtin_effect("delay.digital", kRate));
        drive.push_back(new_builtin_effect("drive.distortion", kRate));
        request.bus_chains.push_back(testing::owned_chain(std::move(hall)));
        request.bus_chains.push_back(testing::owned_chain(std::move(drive)));
        std::vector<std::unique_ptr<Effect>> master;
        master.push_back(new_builtin_effect("master.limiter", kRate));
        request.master_chain = testing::owned_chain(std::move(master));
    }
    if (c.changes) {
        request.audio_tracks = clip_track();
        std::vector<std::unique_ptr<Effect>> list;
        list.push_back(new_builtin_effect("mod.chorus", kRate));
        request.audio_chains.push_back(OfflineAudioTrack{testing::owned_chain(std::move(list)), {}});
    }
    const std::atomic<bool> cancel{false};
    const RenderProgress progress = [shares](double share) {
        if (shares != nullptr)
            shares->push_back(share);
    };
    auto out = render_offline_engine(std::move(request), kRate, rack, cancel, progress);
    EXPECT_TRUE(out) << out.error();
    EXPECT_EQ(rack.pool(), nullptr); // the render's pool went with it
    return out ? std::move(*out) : OfflineRender{};
}

void PrintTo(const SongCase& c, std::ostream* out) {
    *out << c.tracks << (c.soundfont ? " SoundFont" : " sine") << " tracks"
         << (c.effects ? ", with effects" : ", dry") << (c.sidechain ? ", sidechains" : "")
         << (c.changes ? ", tempo and volume changes, an audio track" : "");
}

class PooledRender : public ::testing::TestWithParam<SongCase> {};

TEST_P(PooledRender, IsBitIdenticalToTheOneThreadRender) {
    const SongCase c = GetParam();
    std::shared_ptr<const SoundFont> font;
    if (c.soundfont) {
        if (!std::filesystem::exists(kTimGM))
            GTEST_SKIP() << kTimGM << " is not installed (timgm6mb-soundfont)";
        auto loaded = load_soundfont(kTimGM);
        ASSERT_TRUE(loaded) << loaded.error();
        font = *loaded;
    }
    std::vector<double> one_shares;
    const OfflineRender one = render_song(c, 1, font, &one_shares);
    ASSERT_GT(one.frames, kRate);
    float peak = 0.0f;
    for (const float v : one.samples)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f);
    for (const std::size_t threads : {std::size_t{3}, std::size_t{0}}) {
        std::vector<double> shares;
        const OfflineRender many = render_song(c, threads, font, &shares);
        EXPECT_EQ(many.frames, one.frames) << threads << " threads";
        EXPECT_TRUE(same_bits(many.samples, one.samples)) << threads << " threads";
        // The progress reports come as they do block by block.
        EXPECT_EQ(shares, one_shares) << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(Songs, PooledRender,
                         ::testing::Values(SongCase{4, false, false}, SongCase{11, true, false, true},
                                           SongCase{16, true, false, true}, SongCase{11, false, true},
                                           SongCase{16, true, true, true}, SongCase{11, true, false},
                                           SongCase{16, true, true}, SongCase{4, false, false, false, true},
                                           SongCase{11, true, false, false, true},
                                           SongCase{16, true, true, false, true}));

// ---- a reader of the samples while they render ----

// What a reader on its own thread was handed of a render's samples while it ran: those frames
// are the render's first frames as it returns them (the latency taken off), to the bit, and the
// render is the same with or without a reader; a render refused before it starts lets its reader
// go. With effects the master limiter's look-ahead is a latency taken off the start.
TEST(PooledRender, AReaderWhileItRendersGetsTheFirstFramesAsTheyEndUp) {
    struct Case {
        SongCase song;
        std::size_t threads;
    };
    for (const Case& c : {Case{SongCase{4, false, false}, 1}, Case{SongCase{4, false, false}, 0},
                          Case{SongCase{11, true, false, true}, 3}, Case{SongCase{16, true, false, false, true}, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.song.tracks << " tracks on " << c.threads);
        const OfflineRender alone = render_song(c.song, c.threads, nullptr);
        OfflineRenderFeed feed;
        std::vector<float> got;
        std::uint64_t taken = 0;
        std::thread reader([&] {
            taken = read_offline_feed(feed, 1000, [&](const float* samples, std::uint64_t from, std::uint64_t to) {
                got.insert(got.end(), samples + 2 * from, samples + 2 * to);
            });
        });
        const OfflineRender read = render_song(c.song, c.threads, nullptr, nullptr, &feed);
        reader.join();
        EXPECT_TRUE(same_bits(read.samples, alone.samples));
        EXPECT_EQ(feed.final_latency, feed.latency);
        if (c.song.effects) {
            EXPECT_GT(feed.latency, 0u);
        }
        // Up to the timeline's end: the song's two bars at 140 BPM (3.43 s), less what the reader
        // had not yet been handed when the render stopped publishing.
        EXPECT_GT(taken, std::uint64_t{kRate});
        ASSERT_LE(taken, read.frames);
        ASSERT_EQ(got.size(), 2 * taken);
        EXPECT_EQ(std::memcmp(got.data(), read.samples.data(), got.size() * sizeof(float)), 0);
    }

    OfflineRenderFeed refused;
    std::thread reader([&] { (void)read_offline_feed(refused, 1000, [](const float*, std::uint64_t, std::uint64_t) {}); });
    SourceRack rack([] { return new_silent_source(); }, std::make_shared<RackMeters>());
    OfflineRenderRequest request;
    request.timeline = many_track_song(1, false);
    request.end_seconds = 2.0 * kOfflineMaxSeconds;
    request.feed = &refused;
    const std::atomic<bool> cancel{false};
    const auto out = render_offline_engine(std::move(request), kRate, rack, cancel, {});
    reader.join();
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), kRenderTooLong);
    EXPECT_TRUE(refused.let_go.load());
}

// ---- the slots render each chunk before its mix, at most the rack's runs ahead ----

// Counts the frames the master chain has had.
class MixedFrames final : public Effect {
public:
    explicit MixedFrames(std::shared_ptr<std::atomic<std::uint64_t>> frames) : frames_(std::move(frames)) {}
    void process(std::span<float> left, std::span<float>) override { frames_->fetch_add(left.size()); }
    void set_param(std::size_t, float) override {}
    void reset() override {}

private:
    std::shared_ptr<std::atomic<std::uint64_t>> frames_;
};

// What a slot's chunk saw: where it starts and ends in the slot's frames, and how many frames the
// master had had when the chunk was rendered.
struct WatchedChunk {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t mixed = 0;
};

// A constant source that notes, at each chunk it renders, how far the master has got.
class MixWatcher final : public Instrument {
public:
    MixWatcher(std::shared_ptr<std::atomic<std::uint64_t>> mixed, std::vector<WatchedChunk>& seen)
        : mixed_(std::move(mixed)), seen_(seen) {}
    void handle_midi(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) override {}
    void render(std::span<float> left, std::span<float> right) override {
        std::fill(left.begin(), left.end(), 0.1f);
        std::fill(right.begin(), right.end(), 0.1f);
        seen_.push_back({rendered_, rendered_ + left.size(), mixed_->load()});
        rendered_ += left.size();
    }
    void all_notes_off(bool) override {}

private:
    std::shared_ptr<std::atomic<std::uint64_t>> mixed_;
    std::vector<WatchedChunk>& seen_;
    std::uint64_t rendered_ = 0;
};

// On a pool a slot renders each chunk before any of it is mixed, and at most the rack's
// kRackAheadRuns runs of kOfflineAheadBlocks blocks ahead of the mix: a run starts only once the
// runs before all but the last kRackAheadRuns - 1 are mixed. How far ahead within that depends
// on the threads' schedule (on one core the mix may follow each chunk at once), so the test
// asks no more. On one thread each chunk is mixed before the next is rendered.
TEST(PooledRender, RendersEachSlotChunkBeforeItsMixAndAtMostTheRacksRunsAhead) {
    constexpr std::uint64_t kMostAhead = kRackAheadRuns * kOfflineAheadBlocks * kOfflineBlockFrames;
    for (const std::size_t threads : {std::size_t{1}, std::size_t{3}}) {
        const auto mixed = std::make_shared<std::atomic<std::uint64_t>>(0);
        std::vector<std::vector<WatchedChunk>> seen(4);
        SourceRack rack([] { return new_silent_source(); }, std::make_shared<RackMeters>());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            Owned<Instrument> source(std::make_unique<MixWatcher>(mixed, seen[i]));
            rack.rack_set_source(i, source);
        }
        OfflineRenderRequest request;
        request.timeline = many_track_song(4, false);
        request.render_threads = threads;
        std::vector<std::unique_ptr<Effect>> master;
        master.push_back(std::make_unique<MixedFrames>(mixed));
        request.master_chain = testing::owned_chain(std::move(master));
        const std::atomic<bool> cancel{false};
        auto out = render_offline_engine(std::move(request), kRate, rack, cancel, {});
        ASSERT_TRUE(out) << out.error();
        for (const auto& slot : seen) {
            // More than the rack's runs hold, so that a lead past them would show.
            ASSERT_GT(slot.empty() ? 0 : slot.back().end, 2 * kMostAhead);
            for (std::size_t k = 0; k < slot.size(); ++k) {
                const WatchedChunk& c = slot[k];
                if (threads == 1) {
                    // Each chunk is mixed before the next is rendered.
                    ASSERT_EQ(c.mixed, c.start) << "chunk " << k;
                } else {
                    ASSERT_LE(c.mixed, c.start) << "chunk " << k;
                    ASSERT_LE(c.end - c.mixed, kMostAhead) << "chunk " << k;
                }
            }
        }
    }
}

} // namespace
} // namespace ortle::audio

#include "ortle/audio/dsp/effect_chain.hpp"
#include "ortle/audio/dsp/effect_kinds.hpp"
#include "ortle/audio/dsp/sidechain_tap.hpp"
#include "ortle/audio/dsp/soundfont_instrument.hpp"
#include "ortle/audio/graph/bus_graph.hpp"
#include "ortle/audio/player/source_rack.hpp"
#include "ortle/audio/player/sources.hpp"
#include "ortle/audio/render/offline_render.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "song_builder.hpp"
#include "test_effects.hpp"
#include "test_instrument.hpp"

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
#include <vector>

namespace ortle::audio {
namespace {

constexpr std::uint32_t kRate = 48000;

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// ---- whole offline renders: the song on a pool of threads against one thread ----

const std::filesystem::path kTimGM = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// A song of two bars at 140 BPM, `tracks` guitar tracks each playing its own notes.
std::shared_ptr<const TimelinePair> many_track_song(std::size_t tracks) {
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
    return std::make_shared<const TimelinePair>(new_timeline(1, builder.build(), {}, {}));
}

struct SongCase {
    std::size_t tracks;
    bool effects;
    bool soundfont;
};

OfflineRender render_song(const SongCase& c, std::size_t threads,
                          const std::shared_ptr<const SoundFont>& font) {
    SourceRack rack([] { return new_silent_source(); }, std::make_shared<RackMeters>());
    for (std::size_t i = 0; i < c.tracks; ++i) {
        Owned<Instrument> source = c.soundfont
                                       ? soundfont_or_silence(font, kRate)
                                       : testing::test_instrument({.sine_hz = 220.0, .general_midi = false});
        rack.rack_set_source(i, source);
    }
    OfflineRenderRequest request;
    request.timeline = many_track_song(c.tracks);
    request.tail_seconds = 1.0;
    request.render_threads = threads;
    if (c.effects) {
        // Every track sends to a reverb bus; every third goes to a drive bus; a compressor on
        // each fifth track listens to the reverb bus.
        std::vector<TrackRoute> routes;
        for (std::size_t i = 0; i < c.tracks; ++i) {
            std::vector<std::unique_ptr<Effect>> list;
            list.push_back(new_builtin_effect(i % 2 == 0 ? "eq.parametric" : "mod.chorus", kRate));
            if (i % 5 == 4)
                list.push_back(new_sidechain_tap(new_builtin_effect("dyn.compressor", kRate), 0));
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
        drive.push_back(new_builtin_effect("drive.distortion", kRate));
        request.bus_chains.push_back(testing::owned_chain(std::move(hall)));
        request.bus_chains.push_back(testing::owned_chain(std::move(drive)));
        std::vector<std::unique_ptr<Effect>> master;
        master.push_back(new_builtin_effect("master.limiter", kRate));
        request.master_chain = testing::owned_chain(std::move(master));
    }
    const std::atomic<bool> cancel{false};
    auto out = render_offline_engine(std::move(request), kRate, rack, cancel, {});
    EXPECT_TRUE(out) << out.error();
    EXPECT_EQ(rack.pool(), nullptr); // the render's pool went with it
    return out ? std::move(*out) : OfflineRender{};
}

void PrintTo(const SongCase& c, std::ostream* out) {
    *out << c.tracks << (c.soundfont ? " SoundFont" : " sine") << " tracks"
         << (c.effects ? ", with effects" : ", dry");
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
    const OfflineRender one = render_song(c, 1, font);
    ASSERT_GT(one.frames, kRate);
    float peak = 0.0f;
    for (const float v : one.samples)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f);
    for (const std::size_t threads : {std::size_t{3}, std::size_t{0}}) {
        const OfflineRender many = render_song(c, threads, font);
        EXPECT_EQ(many.frames, one.frames) << threads << " threads";
        EXPECT_TRUE(same_bits(many.samples, one.samples)) << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(Songs, PooledRender,
                         ::testing::Values(SongCase{4, false, false}, SongCase{11, true, false},
                                           SongCase{16, true, false}, SongCase{11, false, true},
                                           SongCase{16, true, true}));

} // namespace
} // namespace ortle::audio

// Modulation effects sound the same live as in an export: the live block render (after a play
// start, a seek and a loop, in device blocks that are not the export's) and the offline render
// from the same song place give the same samples once the effects' delay lines hold the same
// signal. The source plays the same sound at the same song place whichever path renders it, so
// only the chains can make the two differ.
#include "ortle/audio/dsp/effect_chain.hpp"
#include "ortle/audio/dsp/effect_kinds.hpp"
#include "ortle/audio/dsp/modulation.hpp"
#include "ortle/audio/dsp/tremolo.hpp"
#include "ortle/audio/engine/apply_command.hpp"
#include "ortle/audio/engine/render_state.hpp"
#include "ortle/audio/graph/block_render.hpp"
#include "ortle/audio/player/source_rack.hpp"
#include "ortle/audio/render/offline_render.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "song_builder.hpp"
#include "test_effects.hpp"
#include "test_instrument.hpp"
#include "test_values.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace ortle::audio {
namespace {

using testing::kRate;

constexpr double kTicksPerSecond = 1920.0;  // 240 ticks a space, 16 spaces a 2-second bar at 120 BPM
// The longest delay line of the modulation effects (50 ms) has taken the same signal in both
// paths by then.
constexpr std::size_t kSettle = kRate / 20;

// Two sines of the song frame the rack last located the source at; silence while the song clock
// stands.
class SongLockedSource final : public Instrument {
public:
    void handle_midi(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) override {}
    void all_notes_off(bool) override {}
    void render(std::span<float> left, std::span<float> right) override {
        for (std::size_t i = 0; i < left.size(); ++i) {
            const double t = static_cast<double>(frame_ + i) / kRate;
            const float v = playing_ ? static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 330.0 * t) +
                                                          0.2 * std::sin(2.0 * std::numbers::pi * 1234.5 * t))
                                     : 0.0f;
            left[i] = v;
            right[i] = -0.5f * v;
        }
        frame_ += left.size();
    }
    void locate(bool playing, double seconds) override {
        playing_ = playing;
        if (playing) frame_ = static_cast<std::uint64_t>(std::llround(seconds * kRate));
    }

private:
    std::uint64_t frame_ = 0;
    bool playing_ = false;
};

std::shared_ptr<const TimelinePair> two_guitars(std::uint32_t bars) {
    core::testing::SongBuilder builder;
    builder.bars(bars, 16).tempo(120).guitar().guitar();
    return std::make_shared<const TimelinePair>(new_timeline(1, builder.build(), {}, {}));
}

// The effect of `kind` with its mix and depth turned up, so the sweep is plainly heard.
Owned<EffectChain> modulation_chain(const std::string& kind) {
    std::unique_ptr<Effect> effect = new_builtin_effect(kind, kRate);
    EXPECT_TRUE(effect) << kind;
    set_param_by_name(*effect, "mix", 1.0f);
    set_param_by_name(*effect, "depth", 1.0f);
    std::vector<std::unique_ptr<Effect>> effects;
    effects.push_back(std::move(effect));
    return testing::owned_chain(std::move(effects));
}

// Where the chain sits: the first tablature slot's chain or the master's.
enum class Place { Slot, Master };

// A rack of two slots, the first one playing the song-locked source, with the chain at `place`.
struct Rack {
    Rack() : rack([] { return testing::test_instrument({}); }, std::make_shared<RackMeters>()) {
        Owned<Instrument> first(std::make_unique<SongLockedSource>());
        rack.rack_set_source(0, first);
        Owned<Instrument> second = testing::test_instrument({});
        rack.rack_set_source(1, second);
    }
    SourceRack rack;
};

// The export's samples (interleaved) from `from_seconds` for `seconds`, on a pool of two threads,
// so the slots render ahead of the mix.
std::vector<float> offline(const std::string& kind, Place place, double from_seconds, double seconds) {
    Rack r;
    OfflineRenderRequest request;
    request.timeline = two_guitars(8);
    request.start = from_seconds * kTicksPerSecond;
    request.end_seconds = from_seconds + seconds;
    request.tail_seconds = 0.0;
    request.render_threads = 2;
    if (place == Place::Slot) {
        Owned<EffectChain> chain = modulation_chain(kind);
        r.rack.rack_set_chain(0, chain);
    } else {
        request.master_chain = modulation_chain(kind);
    }
    std::atomic<bool> cancel{false};
    auto rendered = render_offline_engine(std::move(request), kRate, r.rack, cancel, {});
    EXPECT_TRUE(rendered) << rendered.error();
    return rendered ? std::move(rendered->samples) : std::vector<float>{};
}

// The live engine's render state and rack, rendering device blocks of an odd length.
struct Live {
    Live(const std::string& kind, Place place) {
        state = new_render_state(kRate, std::make_shared<PlayerStatus>());
        resize_hw_outputs(*state, true, 1024);
        r.rack.reserve_frames(1024);
        apply(cmd::SetTimeline{two_guitars(8)});
        if (place == Place::Slot) {
            apply(cmd::SetTrackChain{0, modulation_chain(kind)});
        } else {
            apply(cmd::SetMasterChain{modulation_chain(kind)});
        }
    }
    template <class Payload>
    void apply(Payload payload) {
        EngineCommand command(std::move(payload));
        apply_engine_command(*state, command, r.rack);
    }
    // Renders `frames` frames in blocks of 200 (64-frame sub-blocks that never line up with
    // the export's 512-frame blocks); the interleaved output is appended to `out`.
    void render(std::size_t frames) {
        std::vector<float> left(200), right(200);
        for (std::size_t done = 0; done < frames;) {
            const std::size_t n = std::min<std::size_t>(200, frames - done);
            left.resize(n);
            right.resize(n);
            render_graph(*state, r.rack, left, right);
            for (std::size_t i = 0; i < n; ++i) {
                out.push_back(left[i]);
                out.push_back(right[i]);
            }
            done += n;
        }
    }
    Rack r;
    std::unique_ptr<RenderState> state;
    std::vector<float> out;
};

// The largest difference between the live frames [from, from + frames) and the export's frames
// from `export_from` on, and the export's peak there.
struct Compared {
    float difference = 0.0f;
    float peak = 0.0f;
};
Compared compare(const std::vector<float>& live, std::size_t from, const std::vector<float>& exported,
                 std::size_t export_from, std::size_t frames) {
    Compared c;
    EXPECT_GE(live.size(), 2 * (from + frames));
    EXPECT_GE(exported.size(), 2 * (export_from + frames));
    for (std::size_t i = 0; i < 2 * frames && 2 * from + i < live.size() && 2 * export_from + i < exported.size(); ++i) {
        c.difference = std::max(c.difference, std::fabs(live[2 * from + i] - exported[2 * export_from + i]));
        c.peak = std::max(c.peak, std::fabs(exported[2 * export_from + i]));
    }
    return c;
}

// The phases match to the rounding of the song seconds the two paths compute the place from.
constexpr float kSame = 2e-5f;

const char* const kKinds[] = {"mod.chorus", "mod.flanger", "mod.phaser", "mod.vibe", "mod.tremolo"};

TEST(ModulationLiveAsExported, AfterAPlayStartAndASeek) {
    for (const Place place : {Place::Slot, Place::Master}) {
        for (const char* kind : kKinds) {
            SCOPED_TRACE(std::string(kind) + (place == Place::Slot ? " on the slot" : " on the master"));
            // Live: played from 0.25 s (after the chain ran a while with the song stopped), then
            // a seek to 3.1 s.
            Live live(kind, place);
            live.render(30000);
            live.apply(cmd::Play{0.25 * kTicksPerSecond});
            live.render(48000);
            live.apply(cmd::Play{3.1 * kTicksPerSecond});
            live.render(96000);

            const std::vector<float> from_start = offline(kind, place, 0.25, 1.0);
            const Compared started = compare(live.out, 30000 + kSettle, from_start, kSettle, 48000 - kSettle);
            EXPECT_GT(started.peak, 0.1f);
            EXPECT_LE(started.difference, kSame);

            const std::vector<float> from_seek = offline(kind, place, 3.1, 2.0);
            const Compared sought = compare(live.out, 78000 + kSettle, from_seek, kSettle, 96000 - kSettle);
            EXPECT_GT(sought.peak, 0.1f);
            EXPECT_LE(sought.difference, kSame);

            // The export from the seek's place equals an export that reached it from 0.25 s.
            const std::vector<float> through = offline(kind, place, 0.25, 4.0);
            const auto at = static_cast<std::size_t>(std::llround((3.1 - 0.25) * kRate));
            EXPECT_LE(compare(through, at + kSettle, from_seek, kSettle, 48000).difference, kSame);
        }
    }
}

TEST(ModulationLiveAsExported, AfterALoop) {
    for (const char* kind : kKinds) {
        SCOPED_TRACE(kind);
        // A loop of 1.5 s from 2 s: 1.2 cycles of the chorus's 0.8 Hz, so a phase that ran on
        // through the jump would be a fifth of a cycle off.
        Live live(kind, Place::Slot);
        live.apply(cmd::SetTransport{.loop_on = true, .loop_start = 2.0 * kTicksPerSecond, .loop_end = 3.5 * kTicksPerSecond});
        live.apply(cmd::Play{2.0 * kTicksPerSecond});
        live.render(3 * 72000);
        const std::vector<float> exported = offline(kind, Place::Slot, 2.0, 1.5);
        for (const std::size_t pass : {0u, 1u, 2u}) {
            SCOPED_TRACE(pass);
            const Compared c = compare(live.out, pass * 72000 + kSettle, exported, kSettle, 72000 - kSettle);
            EXPECT_GT(c.peak, 0.1f);
            EXPECT_LE(c.difference, kSame);
        }
    }
}

}  // namespace
}  // namespace ortle::audio

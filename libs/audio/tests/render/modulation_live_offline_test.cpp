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
#include "ortle/audio/timeline/lookups.hpp"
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
#include <optional>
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

// A song of what `two_guitars` gives, whose tempo drops from 120 to 90 BPM at `change` seconds
// (none: it stays), with an automation lane of the first track's first effect.
struct LaneSong {
    std::optional<double> change;
    std::vector<AutomationPoint> lane;
};
std::shared_ptr<const TimelinePair> song_with(const LaneSong& s) {
    core::testing::SongBuilder builder;
    builder.bars(12, 16).tempo(120).guitar().guitar();
    const core::Song song = builder.build();
    const std::vector<TrackAutomation> automation{s.lane};
    TimelinePair pair = new_timeline(1, song, automation, {});
    if (s.change) {
        for (Timeline* t : {&pair.main, &pair.written}) {
            t->tempo_map = {{0, 120.0, 0.0}, {static_cast<std::uint64_t>(*s.change * kTicksPerSecond), 90.0, *s.change}};
            set_track_lanes(*t, song, automation);
        }
    }
    return std::make_shared<const TimelinePair>(std::move(pair));
}

// The effect of `kind` with its mix and depth turned up, so the sweep is plainly heard, then
// set up by `set_up`.
Owned<EffectChain> modulation_chain(const std::string& kind, void (*set_up)(Effect&) = nullptr) {
    std::unique_ptr<Effect> effect = new_builtin_effect(kind, kRate);
    EXPECT_TRUE(effect) << kind;
    set_param_by_name(*effect, "mix", 1.0f);
    set_param_by_name(*effect, "depth", 1.0f);
    if (set_up != nullptr) set_up(*effect);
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
// so the slots render ahead of the mix; of the song `timeline` (none: `two_guitars(8)`), the
// chain's effect set up by `set_up`.
using SetUp = void (*)(Effect&);
std::vector<float> offline(const std::string& kind, Place place, double from_seconds, double seconds,
                           std::shared_ptr<const TimelinePair> timeline = nullptr, SetUp set_up = nullptr,
                           std::shared_ptr<const BusGraph> buses = nullptr) {
    Rack r;
    OfflineRenderRequest request;
    request.timeline = timeline ? timeline : two_guitars(8);
    request.buses = std::move(buses);
    request.start = from_seconds * kTicksPerSecond;
    request.end_seconds = from_seconds + seconds;
    request.tail_seconds = 0.0;
    request.render_threads = 2;
    if (place == Place::Slot) {
        Owned<EffectChain> chain = modulation_chain(kind, set_up);
        r.rack.rack_set_chain(0, chain);
    } else {
        request.master_chain = modulation_chain(kind, set_up);
    }
    std::atomic<bool> cancel{false};
    auto rendered = render_offline_engine(std::move(request), kRate, r.rack, cancel, {});
    EXPECT_TRUE(rendered) << rendered.error();
    return rendered ? std::move(rendered->samples) : std::vector<float>{};
}

// The live engine's render state and rack, rendering device blocks of an odd length.
struct Live {
    Live(const std::string& kind, Place place, std::shared_ptr<const TimelinePair> timeline = nullptr,
         void (*set_up)(Effect&) = nullptr, std::shared_ptr<const BusGraph> buses = nullptr) {
        state = new_render_state(kRate, std::make_shared<PlayerStatus>());
        resize_hw_outputs(*state, true, 1024);
        r.rack.reserve_frames(1024);
        apply(cmd::SetTimeline{timeline ? std::move(timeline) : two_guitars(8)});
        if (buses) apply(cmd::SetBuses{std::move(buses)});
        if (place == Place::Slot) {
            apply(cmd::SetTrackChain{0, modulation_chain(kind, set_up)});
        } else {
            apply(cmd::SetMasterChain{modulation_chain(kind, set_up)});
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

// After a seek and in the passes of a loop, live playback meets the phase the export from the
// song's start has at the same place when the LFO's rate changed on the way: a lane ramps the
// rate (the LFO's phase is the integral of the ramp, which both paths take from the lane's
// course; a track's lane lies on the beats, the master's on song seconds), the tempo drops under
// a tremolo locked to it (its phase is the beats over the beats of a cycle) or under a ramped
// lane. A phase taken as the rate there times the song seconds was off by whole fractions of a
// cycle.
//
// The bound: both paths put the LFO on the course at the start of every segment and run it at
// the segment's rate within it, so each strays from the course by at most |r'| (n / fs)^2 / 2
// cycles in a segment of n frames (at most 512, the export's block), and the two by twice that.
// A phase error of e cycles moves the tremolo's gain by at most 0.5 k 2 pi / tanh k e (k = 3.4
// at its default shape; 10.7 e) on a source of peak 0.5, and the chorus's delay by
// 2 pi 0.006 fs e frames, on a source whose samples change by at most 2 pi (0.3 330 + 0.2
// 1234.5) / fs a frame: 82 e at most. The tempo's drop falls within a frame of its place in
// both paths: at most a frame of the rate's change, 1e-5 cycles.
struct RateCase {
    std::string name;
    const char* kind;
    LaneSong song;
    SetUp set_up;
    double slope;        // the largest |r'| the lane gives, Hz a second
    double sensitivity;  // the output's change per cycle of phase
    double seek;         // the tick played from
    double loop_end;     // with a loop from the seek's tick to this tick; 0: none
    Place place = Place::Slot;
    std::vector<RampPoint> master_lane;  // of the master chain's effect's rate, over song seconds
};

AutomationPoint rate_point(std::uint32_t space, float hz, bool ramp, ParamIndex index) {
    return {space, std::uint64_t{0}, "rate", hz, ramp, index};
}

void tremolo_on_the_beat(Effect& e) { set_param_by_name(e, "sync", 1.0f); }

TEST(ModulationLiveAsExported, AfterASeekWhereTheRateChangedOnTheWay) {
    // From space 16 (2 s) to space 80 (10 s at 120 BPM) the rate ramps from 0.5 to 4 Hz.
    const auto ramp = [](ParamIndex index) {
        return std::vector<AutomationPoint>{rate_point(16, 0.5f, false, index), rate_point(80, 4.0f, true, index)};
    };
    constexpr double kTremolo = 10.7 * 0.5;
    constexpr double kChorus = 82.0;
    const std::vector<RateCase> cases = {
        {"a chorus with its rate ramped, after a seek to 6.5 s", "mod.chorus", {std::nullopt, ramp(Modulation::kRate)},
         nullptr, 3.5 / 8.0, kChorus, 6.5 * kTicksPerSecond, 0.0},
        {"a flanger with its rate ramped, looped from 5 s to 6.5 s", "mod.flanger", {std::nullopt, ramp(Modulation::kRate)},
         nullptr, 3.5 / 8.0, kChorus, 5.0 * kTicksPerSecond, 6.5 * kTicksPerSecond},
        {"a tremolo on the beat, after a seek past the tempo's drop", "mod.tremolo", {3.0, {}}, tremolo_on_the_beat, 0.0,
         kTremolo, 3.0 * kTicksPerSecond + 2.75 * 1440.0, 0.0},
        {"a tremolo on the beat, looped past the tempo's drop", "mod.tremolo", {3.0, {}}, tremolo_on_the_beat, 0.0,
         kTremolo, 3.0 * kTicksPerSecond + 1.5 * 1440.0, 3.0 * kTicksPerSecond + 2.75 * 1440.0},
        {"a tremolo with its rate ramped across the tempo's drop, after a seek", "mod.tremolo",
         {3.0, ramp(Tremolo::kRate)}, nullptr, 3.5 / 8.0, kTremolo,
         3.0 * kTicksPerSecond + 4.0 * 1440.0, 0.0},
        {"a chorus on the master with its rate ramped by the master's lane, after a seek", "mod.chorus", {}, nullptr,
         3.5 / 8.0, kChorus, 6.5 * kTicksPerSecond, 0.0, Place::Master, {{2.0, 0.5f, 0}, {10.0, 4.0f, 1}}},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<const TimelinePair> song = song_with(c.song);
        std::shared_ptr<BusGraph> buses;
        if (!c.master_lane.empty()) {
            buses = std::make_shared<BusGraph>();
            buses->master_effect_lanes.push_back(EffectLane{0, "rate", c.master_lane, {}, Modulation::kRate});
        }
        const double seek_seconds = ticks_to_seconds(song->main, c.seek);
        const auto seek_frame = static_cast<std::size_t>(std::llround(seek_seconds * kRate));
        ASSERT_NEAR(seek_seconds * kRate, static_cast<double>(seek_frame), 1e-6);  // the places fall on frames

        Live live(c.kind, c.place, song, c.set_up, buses);
        if (c.loop_end > 0.0) live.apply(cmd::SetTransport{.loop_on = true, .loop_start = c.seek, .loop_end = c.loop_end});
        // Played from 0.25 s a while (after the chain ran with the song stopped), then from the seek.
        live.render(30000);
        live.apply(cmd::Play{0.25 * kTicksPerSecond});
        live.render(48000);
        live.apply(cmd::Play{c.seek});
        const std::size_t passes = c.loop_end > 0.0 ? 2 : 1;
        const std::size_t length = c.loop_end > 0.0
                                       ? static_cast<std::size_t>(std::llround(ticks_to_seconds(song->main, c.loop_end) * kRate)) - seek_frame
                                       : 96000;
        live.render(passes * length);

        const std::vector<float> exported = offline(c.kind, c.place, 0.0, seek_seconds + 2.5, song, c.set_up, buses);
        const double drift = c.slope * (512.0 / kRate) * (512.0 / kRate) + 1e-5;
        const auto bound = static_cast<float>(c.sensitivity * drift) + kSame;
        for (std::size_t pass = 0; pass < passes; ++pass) {
            SCOPED_TRACE(pass);
            const Compared got = compare(live.out, 78000 + pass * length + kSettle, exported, seek_frame + kSettle,
                                         length - kSettle);
            EXPECT_GT(got.peak, 0.1f);
            EXPECT_LE(got.difference, bound);
        }
    }
}

}  // namespace
}  // namespace ortle::audio

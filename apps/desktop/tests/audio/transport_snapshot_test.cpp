// The transport event: the snapshot from the engine's shared records, the change test, the
// written payload and the emitter's tick.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio/transport_snapshot.hpp"
#include "fake_audio.hpp"
#include "ortle/audio/timeline/lookups.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "song_builder.hpp"

namespace ortle::desktop::transport_snapshot_test {
namespace {

using testing::FakeAudio;

// quiet_NaN() compares unequal to everything, itself included, so no case here expects a NaN
// result: the functions under test must turn it into an empty optional or a JSON null.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Bars count from 1 and the starts are sorted spaces. The epsilon forgives rounding from ticks to
// spaces: 15.9999999995 lies 5e-10 before 16 and already counts as bar 2, while 15.99 stays in bar
// 1. Spaces before the first start give bar 1, spaces past the last start give the last bar, and
// an empty list gives 1.
TEST(TransportSnapshot, BarFromTheBarStartsWithItsEpsilon) {
    const std::vector<std::int32_t> starts{0, 16, 32};
    const std::pair<double, std::uint32_t> cases[] = {
        {16.0, 2}, {15.9999999995, 2}, {15.99, 1}, {0.0, 1}, {-1.0, 1}, {31.5, 2}, {400.0, 3}};
    for (const auto& [space, bar] : cases) EXPECT_EQ(bar_at_space(starts, space), bar) << space;
    EXPECT_EQ(bar_at_space({}, 40.0), 1u);
}

// Loudness is kept to one decimal. The two quarters are exact in binary, so they are true halves:
// -0.25 must give -0.3 and 0.25 must give 0.3. Infinities and NaN have no number to show and
// become an empty optional.
TEST(TransportSnapshot, LoudnessRoundsHalvesAwayFromZero) {
    const std::pair<float, std::optional<double>> cases[] = {
        {-kInf, std::nullopt}, {kInf, std::nullopt}, {kNaN, std::nullopt}, {-14.04f, -14.0},
        {-14.06f, -14.1},      {-0.25f, -0.3},       {0.25f, 0.3},          {-23.0f, -23.0}};
    for (const auto& [value, expected] : cases) EXPECT_EQ(loudness_value(value), expected) << value;
}

// The load comes in thousandths and is rounded to hundredths before it becomes a float: 523 gives
// 0.52, the half at 525 goes up to 0.53, and 4 vanishes to 0. The comparison is exact, so the
// result must be the very float the literal denotes.
TEST(TransportSnapshot, CpuInStepsOfOneHundredth) {
    const std::pair<std::uint32_t, float> cases[] = {{523, 0.52f}, {525, 0.53f}, {0, 0.0f}, {1000, 1.0f}, {4, 0.0f}};
    for (const auto& [load, cpu] : cases) EXPECT_EQ(cpu_fraction(load), cpu) << load;
}

// The baseline for the change table. It needs one track, because a row writes to tracks[0], and a
// load other than the 0.13 which the cpu rows set.
TransportSnapshot stopped() {
    TransportSnapshot s;
    s.levels.tracks = {{0.0f, 0.0f}};
    s.cpu = 0.12f;
    return s;
}

// Each row edits a copy of the previous snapshot and states the time since the last emit. A change
// of the load alone counts only from 500 ms on; the other edits count at once, with no time
// elapsed. The first row shows that time by itself, here 5 s, is no change.
TEST(TransportSnapshot, ChangeTable) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(TransportSnapshot&);
        // The elapsed time is split into whole seconds and a rest, and both parts must count: in
        // the 1.2 s row the rest is only 200 ms, which alone would be too early for the load.
        std::uint64_t seconds;
        std::uint32_t nanos;
        bool changed;
    };
    const Case cases[] = {
        {"nothing", [](TransportSnapshot&) {}, 5, 0, false},
        {"cpu, 100 ms", [](TransportSnapshot& s) { s.cpu = 0.13f; }, 0, 100'000'000, false},
        {"cpu, 499 ms", [](TransportSnapshot& s) { s.cpu = 0.13f; }, 0, 499'999'999, false},
        {"cpu, 500 ms", [](TransportSnapshot& s) { s.cpu = 0.13f; }, 0, 500'000'000, true},
        {"cpu, 1.2 s", [](TransportSnapshot& s) { s.cpu = 0.13f; }, 1, 200'000'000, true},
        {"a new peak", [](TransportSnapshot& s) { s.levels.tracks[0].first = 0.5f; }, 0, 0, true},
        {"a track more", [](TransportSnapshot& s) { s.levels.tracks.emplace_back(0.0f, 0.0f); }, 0, 0, true},
        {"master", [](TransportSnapshot& s) { s.levels.master.second = 0.1f; }, 0, 0, true},
        {"space", [](TransportSnapshot& s) { s.space = 1.0; }, 0, 0, true},
        {"pass", [](TransportSnapshot& s) { s.pass = 2; }, 0, 0, true},
        {"recording", [](TransportSnapshot& s) { s.recording = true; }, 0, 0, true},
        {"loudness", [](TransportSnapshot& s) { s.loudness.momentary = -20.0; }, 0, 0, true},
        {"a NaN never equals itself", [](TransportSnapshot& s) { s.bpm = std::nan(""); }, 0, 0, true},
        {"a readout", [](TransportSnapshot& s) { s.readouts.push_back({0, "fx-1", 440.0f}); }, 0, 0, true},
        {"a master readout", [](TransportSnapshot& s) { s.master_readouts.push_back({"fx-2", 1.0f}); }, 0, 0, true},
        {"an audio readout", [](TransportSnapshot& s) { s.audio_readouts.push_back({"a-1", "fx-3", 1.0f}); }, 0, 0,
         true},
        {"session", [](TransportSnapshot& s) { s.session = SessionPlayState{}; }, 0, 0, true},
    };
    for (const auto& c : cases) {
        TransportSnapshot previous = stopped();
        // Both snapshots must hold NaN here. With an ordinary tempo in the previous one, the row
        // would pass through a plain difference and prove nothing about NaN against NaN.
        if (std::string_view(c.name) == "a NaN never equals itself") previous.bpm = std::nan("");
        TransportSnapshot next = previous;
        c.change(next);
        EXPECT_EQ(transport_changed(previous, next, c.seconds, c.nanos), c.changed) << c.name;
    }
}

// The whole text is compared, so key order and number format are part of the contract. Floats are
// written with their shortest digits, 0.1f as 0.1 and not as its wider double value. Fields left
// unset here show their defaults, such as pass 1 and a null session.
TEST(TransportSnapshot, WrittenStraightFromTheSnapshot) {
    TransportSnapshot s;
    s.playing = true;
    s.space = 16.5;
    s.bar = 2;
    s.seconds = 8.25;
    s.bpm = 120.0;
    s.levels.tracks = {{0.1f, 1.0f}};
    s.levels.inputs = {{0.0f, 0.0f}};
    // JSON has no NaN, so the left master level must come out as null while its neighbour stays a
    // number.
    s.levels.master = {kNaN, 0.5f};
    s.readouts = {{1, "fx-1", 0.1f}};
    s.loudness = {-14.1, std::nullopt, -23.0, -1.0};
    s.master_readouts = {{"fx-2", 2.5f}};
    s.audio_readouts = {{"a-1", "fx-3", 0.3f}};
    s.cpu = 0.52f;
    EXPECT_EQ(serialize_transport(s),
              R"({"playing":true,"countingIn":false,"space":16.5,"bar":2,"seconds":8.25,"bpm":120.0,"pass":1,)"
              R"("levels":{"tracks":[[0.1,1.0]],"inputs":[[0.0,0.0]],"master":[null,0.5],"audio":[],"buses":[]},)"
              R"("readouts":[{"track":1,"effect":"fx-1","value":0.1}],"recording":false,)"
              R"("loudness":{"momentary":-14.1,"shortTerm":null,"integrated":-23.0,"truePeak":-1.0},)"
              R"("masterReadouts":[{"effect":"fx-2","value":2.5}],)"
              R"("audioReadouts":[{"track":"a-1","effect":"fx-3","value":0.3}],"cpu":0.52,"session":null})");
}

// An Audio state with a fake engine playing a song of `tracks` guitar tracks.
struct SnapshotRig {
    FakeAudio fake;
    std::shared_ptr<audio::Engine> engine;

    // Sets up what a snapshot requires: an engine, a timeline, and an engine status that names
    // that timeline's generation. The device answer is queued before open(), whose result is
    // dereferenced unchecked.
    explicit SnapshotRig(std::size_t tracks = 2) {
        fake.opener->answers.push_back(audio::testing::FakeDevice{});
        engine = *fake.opener->open(nullptr, {});
        auto timeline = std::make_shared<audio::TimelinePair>(audio::build_timeline(7, core::testing::guitar_song(tracks, 4)));
        auto core = fake.audio.core.lock();
        core->engine = engine;
        core->timeline = timeline;
        core->bar_starts = {0, 16, 32, 48};
        // Must equal the generation given to build_timeline above, or every snapshot would be
        // empty.
        engine->player_status->timeline_generation.store(7);
        // Speed is in thousandths, so 1000 leaves the tempo as written.
        engine->player_status->speed.store(1000);
    }
    // Taking a snapshot also clears the peak meters, so two calls in a row can differ with no
    // change in between.
    std::optional<TransportSnapshot> snapshot() {
        auto core = fake.audio.core.lock();
        return transport_snapshot(*core, nullptr);
    }
};

// The first check proves the rig complete, so each later refusal has one cause. The generation is
// put back to 7 before the timeline is removed for the same reason.
TEST(TransportSnapshot, NothingWithoutAnEngineATimelineOrTheEnginesTimeline) {
    SnapshotRig rig;
    EXPECT_TRUE(rig.snapshot());
    rig.engine->player_status->timeline_generation.store(6);
    EXPECT_FALSE(rig.snapshot());
    rig.engine->player_status->timeline_generation.store(7);
    rig.fake.audio.core.lock()->timeline.reset();
    EXPECT_FALSE(rig.snapshot());
    FakeAudio empty;
    auto core = empty.audio.core.lock();
    EXPECT_FALSE(transport_snapshot(*core, nullptr));
}

TEST(TransportSnapshot, PositionTempoAndFlags) {
    SnapshotRig rig;
    auto& status = *rig.engine->player_status;
    // The position is in ticks, 240 to a space: 16 * 240 = 3840 ticks is space 16.
    status.position.store(16.0 * 240.0);  // the start of bar 2
    status.playing.store(1);
    status.speed.store(500);
    rig.engine->device_status->cpu_permille.store(525);
    status.momentary.store(-14.06f);
    status.short_term.store(-kInf);
    const auto s = rig.snapshot();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->playing);
    EXPECT_FALSE(s->counting_in);
    EXPECT_DOUBLE_EQ(s->space, 16.0);
    EXPECT_EQ(s->bar, 2u);
    EXPECT_EQ(s->pass, 1u);
    // Speed 500 halves the tempo that is shown. The seconds below are the timeline's own and are
    // not scaled by the speed.
    const double tempo = audio::tempo_at(rig.fake.audio.core.lock()->timeline->main, 16.0 * 240.0);
    EXPECT_DOUBLE_EQ(s->bpm, tempo * 0.5);
    EXPECT_DOUBLE_EQ(s->seconds, audio::ticks_to_seconds(rig.fake.audio.core.lock()->timeline->main, 16.0 * 240.0));
    EXPECT_EQ(s->cpu, 0.53f);
    EXPECT_EQ(s->loudness.momentary, -14.1);
    EXPECT_EQ(s->loudness.short_term, std::nullopt);
}

// Rack meters hold two cells per track, left at 2 * i and right at 2 * i + 1. Tracks 0 to 63 fill
// cells 0 to 127 and the master's pair starts at 128. Track 64 would compute 128 as well, so
// without a bound it would show the master's 0.9; tracks 64 to 69 must read as silence instead.
TEST(TransportSnapshot, MetersAreReadAndClearedAndSeventyTracksEndInSilence) {
    SnapshotRig rig(70);
    auto& meters = *rig.engine->rack_meters;
    meters.output[2 * 3].raise(0.25f);
    meters.output[2 * 3 + 1].raise(0.5f);
    meters.input[2 * 63 + 1].raise(0.75f);
    meters.output[128].raise(0.9f);
    {
        // The block drops this handle on the core before snapshot() asks for its own.
        auto core = rig.fake.audio.core.lock();
        core->audio_lane_count = 2;
        core->project_copy = ProjectCopy{};
        core->project_copy->arrangement.buses.resize(3);
        auto cell = std::make_shared<audio::MeterCell>();
        cell->store(440.0f);
        // The outer index is the track: the first chain is empty, so the readout of the second one
        // carries track 1.
        core->chain_meters = {{}, {{"fx-1", cell}}};
        core->master_chain_meters = {{"fx-m", cell}};
        core->audio_chain_meters = {{{"a-1", "fx-a", cell}}};
    }
    // Audio lanes use the same pairing: cell 2 is the left side of lane 1.
    rig.engine->player_status->audio_track_meters.cells[2].raise(0.125f);
    auto s = rig.snapshot();
    ASSERT_TRUE(s);
    ASSERT_EQ(s->levels.tracks.size(), 70u);
    ASSERT_EQ(s->levels.inputs.size(), 70u);
    EXPECT_EQ(s->levels.tracks[3], (LevelPair{0.25f, 0.5f}));
    EXPECT_EQ(s->levels.inputs[63], (LevelPair{0.0f, 0.75f}));
    for (std::size_t i = 64; i < 70; ++i) EXPECT_EQ(s->levels.tracks[i], (LevelPair{0.0f, 0.0f}));
    EXPECT_EQ(s->levels.master, (LevelPair{0.9f, 0.0f}));
    EXPECT_EQ(s->levels.audio, (std::vector<LevelPair>{{0.0f, 0.0f}, {0.125f, 0.0f}}));
    EXPECT_EQ(s->levels.buses.size(), 3u);
    ASSERT_EQ(s->readouts.size(), 1u);
    EXPECT_EQ(s->readouts[0].track, 1u);
    EXPECT_EQ(s->readouts[0].value, 440.0f);
    EXPECT_EQ(s->master_readouts.size(), 1u);
    ASSERT_EQ(s->audio_readouts.size(), 1u);
    EXPECT_EQ(s->audio_readouts[0].track, "a-1");
    // The peaks were taken: the next snapshot reads silence; readouts are read, not reset.
    s = rig.snapshot();
    EXPECT_EQ(s->levels.tracks[3], (LevelPair{0.0f, 0.0f}));
    EXPECT_EQ(s->levels.master, (LevelPair{0.0f, 0.0f}));
    EXPECT_EQ(s->levels.audio[1], (LevelPair{0.0f, 0.0f}));
    EXPECT_EQ(s->readouts[0].value, 440.0f);
}

// Each call moves the clock by one period, ticks once and returns the running total of transport
// events, so an unchanged total means that nothing was sent.
TEST(TransportTick, PlayingSendsEveryTickStoppedOnlyChanges) {
    SnapshotRig rig;
    TransportEmitter emitter;
    std::int64_t now = 0;
    auto tick = [&] {
        now += kTransportPeriodNs;
        transport_tick(rig.fake.app(), rig.fake.audio, emitter, now);
        return rig.fake.events.named("transport").size();
    };
    EXPECT_EQ(tick(), 1u);  // the first snapshot
    EXPECT_EQ(tick(), 1u);  // stopped, nothing changed
    rig.engine->rack_meters->output[0].raise(0.5f);
    EXPECT_EQ(tick(), 2u);  // a new peak
    // The earlier read cleared the peak, so this snapshot falls from 0.5 to 0 and differs from the
    // last one sent.
    EXPECT_EQ(tick(), 3u);  // and the meter falling back
    EXPECT_EQ(tick(), 3u);
    rig.engine->device_status->cpu_permille.store(130);
    // One period is 33 ms. One quiet tick has already passed since the last emit, so these 14 end
    // at 15 * 33 = 495 ms; the next one reaches 528 ms and passes the 500 ms limit.
    for (int i = 0; i < 14; ++i) EXPECT_EQ(tick(), 3u);  // the load alone: up to 495 ms after the last emit
    EXPECT_EQ(tick(), 4u);                               // then at 528 ms
    // A load that moves and comes back before 500 ms sends nothing.
    rig.engine->device_status->cpu_permille.store(200);
    EXPECT_EQ(tick(), 4u);
    rig.engine->device_status->cpu_permille.store(130);
    // These ticks run well past 500 ms, yet nothing goes out: the comparison is with the last
    // snapshot sent, whose load was also 130, not with the one seen a tick before.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(tick(), 4u);
    rig.engine->player_status->playing.store(1);
    EXPECT_EQ(tick(), 5u);
    // Nothing has changed since the previous tick, so this event is due to playing alone.
    EXPECT_EQ(tick(), 6u);
    // While the engine still plays an older timeline nothing is sent.
    rig.engine->player_status->timeline_generation.store(6);
    EXPECT_EQ(tick(), 6u);
}

}  // namespace
}  // namespace ortle::desktop::transport_snapshot_test

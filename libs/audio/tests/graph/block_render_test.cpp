#include "ortle/audio/graph/block_render.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "alloc_counter.hpp"
#include "dsp_oracles.hpp"
#include "python_oracle.hpp"
#include "temp_folder.hpp"
#include "fake_link.hpp"
#include "graph_rig.hpp"
#include "ortle/audio/dsp/effect_chain.hpp"
#include "ortle/audio/engine/apply_command.hpp"
#include "ortle/audio/engine/device_thread.hpp"
#include "ortle/audio/engine/engine.hpp"
#include "ortle/audio/engine/output_renderer.hpp"
#include "ortle/audio/engine/render_state.hpp"
#include "ortle/audio/graph/audio_strips.hpp"
#include "ortle/audio/graph/audio_tracks.hpp"
#include "ortle/audio/dsp/effect_kinds.hpp"
#include "ortle/audio/player/live_midi.hpp"
#include "ortle/audio/player/locate.hpp"
#include "ortle/audio/player/source_rack.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "song_builder.hpp"
#include "test_effects.hpp"
#include "test_instrument.hpp"

namespace ortle::audio {
namespace {

using testing::Graph;

using testing::all;

std::shared_ptr<const BusGraph> compiled(std::vector<TrackRoute> slots, std::vector<TrackRoute> audio = {},
                                         std::vector<BusEntry> buses = {}) {
    auto graph = compile_bus_graph(std::move(slots), std::move(audio), std::move(buses));
    EXPECT_TRUE(graph);
    return std::make_shared<const BusGraph>(std::move(*graph));
}

// Sub-blocks of at most 64 frames; a block of 0 frames runs none but still publishes.
TEST(BlockRender, SubBlocks) {
    struct Case {
        std::size_t frames;
        std::vector<std::uint32_t> asked;
    };
    for (const Case& c : {Case{150, {64, 64, 22}}, Case{0, {}}, Case{64, {64}}, Case{1, {1}}, Case{512, {64, 64, 64, 64, 64, 64, 64, 64}}}) {
        Graph g;
        g.source(0, 0.25f);
        g.script(all);
        g.state->player.transport.playing = true;
        g.render(c.frames);
        EXPECT_EQ(g.asked, c.asked) << c.frames;
        for (std::size_t i = 0; i < c.frames; ++i) ASSERT_EQ(g.left[i], 0.25f) << i;
        EXPECT_EQ(g.status->playing.load(), 1) << c.frames;
    }
}

// A step that covers less than asked: the next sub-block starts where it ended.
TEST(BlockRender, ShortStepsSplitTheBlock) {
    Graph g;
    g.script([](RenderState&, std::uint32_t frames) { return frames > 10 ? 10u : frames; });
    g.render(25);
    EXPECT_EQ(g.asked, (std::vector<std::uint32_t>{25, 15, 5}));
}

// The progress guard: a step that never covers a frame ends the block; it is silent and the
// hardware pairs it had written are zeroed from there on.
TEST(BlockRender, ProgressGuardEndsTheBlock) {
    Graph g;
    g.source(0, 0.5f);
    int calls = 0;
    g.script([&calls](RenderState&, std::uint32_t frames) { return ++calls == 1 ? frames : 0u; });
    g.state->buses = compiled({TrackRoute{std::nullopt, {}, std::uint16_t{2}}});
    g.render(150);
    EXPECT_EQ(g.asked, (std::vector<std::uint32_t>{64, 64, 64}));
    for (std::size_t i = 0; i < 150; ++i) {
        ASSERT_EQ(g.left[i], 0.0f) << i;  // the slot goes to pair 2 only
        ASSERT_EQ(g.right[i], 0.0f) << i;
        ASSERT_EQ(g.state->hw_out_left[2][i], i < 64 ? 0.5f : 0.0f) << i;
    }
    EXPECT_EQ(g.state->hw_out_routed[2], 1);

    Graph never;
    never.script([](RenderState&, std::uint32_t) { return 0u; });
    never.render(300);
    EXPECT_EQ(never.asked.size(), 2u);
    for (const float v : never.left) ASSERT_EQ(v, 0.0f);
}

// A pair first routed in the second sub-block has its first sub-block zeroed; a pair routed in
// the first only has its later frames zeroed; a pair never routed is left alone.
TEST(BlockRender, HardwarePairs) {
    auto to_pair = compiled({TrackRoute{std::nullopt, {}, std::uint16_t{1}}});
    {
        Graph g;
        g.source(0, 0.5f);
        g.script([&](RenderState& r, std::uint32_t frames) {
            // Changed in the first sub-block's step, the route holds from the second sub-block on.
            if (static_cast<Graph*>(r.graph->step_context)->asked.size() == 1) r.buses = to_pair;
            return frames;
        });
        for (auto& pair : g.state->hw_out_left) std::fill(pair.begin(), pair.end(), 9.0f);
        g.render(150);
        for (std::size_t i = 0; i < 150; ++i) {
            ASSERT_EQ(g.state->hw_out_left[1][i], i < 64 ? 0.0f : 0.5f) << i;
            ASSERT_EQ(g.left[i], i < 64 ? 0.5f : 0.0f) << i;
        }
        EXPECT_EQ(g.state->hw_out_routed[1], 1);
        EXPECT_EQ(g.state->hw_out_routed[0], 0);
        EXPECT_EQ(g.state->hw_out_left[0][0], 9.0f);  // never routed: untouched
    }
    {
        Graph g;
        g.source(0, 0.5f);
        g.state->buses = to_pair;
        g.script([&](RenderState& r, std::uint32_t frames) {
            if (static_cast<Graph*>(r.graph->step_context)->asked.size() == 1) r.buses = nullptr;
            return frames;
        });
        for (auto& pair : g.state->hw_out_left) std::fill(pair.begin(), pair.end(), 9.0f);
        g.render(150);
        for (std::size_t i = 0; i < 150; ++i) ASSERT_EQ(g.state->hw_out_left[1][i], i < 64 ? 0.5f : 0.0f) << i;
        EXPECT_EQ(g.state->hw_out_routed[1], 1);
    }
}

// The master volume: −60 dB and below silence the master, exactly 0 dB leaves it untouched, and
// "off" plays no automation.
TEST(BlockRender, MasterVolume) {
    struct Case {
        HoldMode mode;
        float db;
        float expected;
    };
    const float level = 0.3f;
    for (const Case c : {Case{HoldMode::Value, -60.0f, 0.0f}, Case{HoldMode::Value, -80.0f, 0.0f},
                         Case{HoldMode::Value, 0.0f, level}, Case{HoldMode::Value, -6.0f, level * std::pow(10.0f, -0.3f)},
                         Case{HoldMode::Off, -60.0f, level}}) {
        Graph g;
        g.source(0, level);
        g.script(all);
        ASSERT_TRUE(set_automation_hold(*g.status->holds, HoldTarget{HoldKind::Master, 0, kHoldVolume}, c.mode, c.db));
        g.render(100);
        for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(g.left[i], c.expected) << c.db << " " << i;
    }
}

// The rack's whole-output cells read the master output after its gain (not the rack's own sum,
// which is 0.5 here), also when the sound reaches the master through a bus; a read clears them.
TEST(BlockRender, MasterMeterReadsTheMasterOutput) {
    for (const bool via_bus : {false, true}) {
        Graph g;
        g.source(0, 0.5f);
        g.script(all);
        if (via_bus) {
            g.state->buses = compiled({TrackRoute{std::uint32_t{0}, {}, std::nullopt}}, {}, {BusEntry{}});
            bus_mixer_fit(g.state->bus_mixer, 1);
        }
        ASSERT_TRUE(set_automation_hold(*g.status->holds, HoldTarget{HoldKind::Master, 0, kHoldVolume}, HoldMode::Value,
                                        -6.0f));
        g.render(128);
        float out = 0.0f;
        for (std::size_t i = 0; i < 128; ++i) out = std::max(out, std::fabs(g.left[i]));
        ASSERT_GT(out, 0.2f) << via_bus;
        const std::uint64_t pair = take_rack_counters(*g.meters);
        float left = 0.0f;
        const auto bits = static_cast<std::uint32_t>(pair & 0xFFFFFFFFu);
        std::memcpy(&left, &bits, sizeof left);
        EXPECT_FLOAT_EQ(left, out) << via_bus;
        EXPECT_EQ(take_rack_counters(*g.meters), 0u);
    }
}

// The master lane plays with the song clock; without a point at or before the time nothing is
// applied (no default).
TEST(BlockRender, MasterVolumeLane) {
    for (const auto& [first_at, expected] : {std::pair{0.0, 0.0f}, std::pair{5.0, 0.5f}}) {
        Graph g;
        g.song();
        g.source(0, 0.5f);
        BusGraph graph;
        graph.master_gain_points = {RampPoint{first_at, -60.0f, 0}};
        g.state->buses = std::make_shared<const BusGraph>(std::move(graph));
        start_playback(g.state->player, 0.0, {}, g.rack);
        g.render(256);
        // A played song sends its tablature to the instrument, which keeps its level.
        EXPECT_EQ(g.left[200], expected) << first_at;
    }
}

// Link sets the playback rate from its tempo over the song's, within 0.25 … 2.
TEST(BlockRender, LinkRate) {
    for (const auto& [bpm, rate] : {std::pair{360.0, 2.0}, std::pair{24.0, 0.25}, std::pair{180.0, 1.5}}) {
        Graph g;
        g.song(120);
        g.script(all);
        auto link = std::make_unique<testing::FakeLink>();
        link->bpm = bpm;
        link->sync = false;
        g.state->link = Owned<LinkSession>(std::move(link));
        g.render(64);
        ASSERT_TRUE(g.state->player.transport.link_rate);
        EXPECT_DOUBLE_EQ(*g.state->player.transport.link_rate, rate);
    }
}

// A start waiting for the session's quantum starts in the block that holds the boundary; peers
// that stop stop the transport.
TEST(BlockRender, LinkStartAndStop) {
    Graph g;
    g.song(120);
    auto owned = std::make_unique<testing::FakeLink>();
    testing::FakeLink& link = *owned;
    g.state->link = Owned<LinkSession>(std::move(owned));
    // Beat 3.99 at 120 BPM: the quantum of 4 ends 5000 µs later, inside a 512-frame block.
    link.peers_playing = true;
    g.state->link_output_time = 1995000;
    g.render(512);
    EXPECT_TRUE(g.state->player.transport.playing);  // the peers' start was taken on the bar
    EXPECT_EQ(g.state->synced_start.state, SyncedStart::State::None);
    g.state->link_output_time = 3000000;
    g.render(512);
    EXPECT_TRUE(g.state->player.transport.playing);
    link.peers_playing = false;
    g.render(512);
    EXPECT_FALSE(g.state->player.transport.playing);
}

// The latency ping: 100 ms of noise floor, then the note; a sound at index 2 of the fifth
// sub-block after the note's sub-block reports 323 frames; silence reports nothing heard after
// two seconds. The note's note-off comes 36000 frames later, counted in whole blocks.
TEST(BlockRender, LatencyPing) {
    auto run = [](bool sound) {
        auto g = std::make_unique<Graph>();
        g->song();
        g->script(all);
        auto log = std::make_shared<testing::InstrumentLog>();
        Owned<Instrument> inst = testing::test_instrument({.log = log});
        g->rack.rack_set_source(0, inst);
        RenderState& r = *g->state;
        EngineCommand start = cmd::StartLatencyPing{0, 1, 77};
        apply_engine_command(r, start, g->rack);
        EXPECT_EQ(g->status->ping_result.load(), ping_answer(77, kPingPending));
        std::size_t block = 0;
        std::size_t note_block = 0;
        while (r.graph->ping && block < 2000) {
            r.graph_input_channels = 4;
            r.graph_input_frames = 64;
            std::fill(r.graph_input.begin(), r.graph_input.begin() + 256, 0.001f);
            if (sound && note_block != 0 && block == note_block + 5) r.graph_input[2 * 4 + 3] = 0.5f;
            g->render(64);
            if (note_block == 0 && !r.graph->ping->measuring_floor) note_block = block;
            ++block;
        }
        return std::make_pair(std::move(g), note_block);
    };
    {
        auto [g, note_block] = run(true);
        EXPECT_EQ(note_block, 74u);  // 75 sub-blocks of 64 frames reach 4800
        EXPECT_EQ(g->status->ping_result.load(), ping_answer(77, 323 + 1));
    }
    {
        auto [g, note_block] = run(false);
        EXPECT_EQ(g->status->ping_result.load(), ping_answer(77, kPingNothingHeard));
        // The counter passes 96000 after 1500 listening sub-blocks.
        EXPECT_EQ(note_block, 74u);
    }
}

TEST(BlockRender, PingNoteOffCountsWholeBlocks) {
    Graph g;
    g.song();
    g.script(all);
    auto log = std::make_shared<testing::InstrumentLog>();
    Owned<Instrument> inst = testing::test_instrument({.log = log});
    g.rack.rack_set_source(0, inst);
    start_latency_ping(*g.state->graph, 0, 0, 1);
    g.render(4800);  // the floor is measured in this block and the note is sent
    const auto count = [&](const std::string& what) {
        return std::count_if(log->calls.begin(), log->calls.end(),
                             [&](const std::string& c) { return c.rfind(what, 0) == 0; });
    };
    EXPECT_EQ(count("note "), 1);
    // 36000 frames, counted from the block that sent it: 4800 of them are gone.
    for (int i = 0; i < 5; ++i) g.render(5200);
    EXPECT_EQ(count("midi 0 128 60 0"), 0);
    g.render(5200);  // 31200 after the first block: 36000
    EXPECT_EQ(count("midi 0 128 60 0"), 1);
}

// Clock marks: steady playback gives one mark a block; stopping adds a NaN mark; a jump of at
// least 0.1 ms adds one.
TEST(BlockRender, ClockMarks) {
    Graph g;
    g.song();
    start_playback(g.state->player, 0.0, {}, g.rack);
    g.render(512);
    ASSERT_EQ(g.state->clock_ticks.size(), 1u);
    EXPECT_EQ(g.state->clock_ticks[0].offset, 0u);
    EXPECT_DOUBLE_EQ(g.state->clock_ticks[0].seconds, 0.0);
    g.render(512);
    ASSERT_EQ(g.state->clock_ticks.size(), 1u);
    EXPECT_NEAR(g.state->clock_ticks[0].seconds, 512.0 / 48000.0, 1e-9);

    // A jump inside the block: the scripted step moves the position 1 s on in its third call.
    int calls = 0;
    g.script([&calls](RenderState& r, std::uint32_t frames) {
        r.player.transport.position += frames * 0.04;
        if (++calls == 3) r.player.transport.position += 1920.0;
        if (calls == 5) r.player.transport.playing = false;
        return frames;
    });
    g.render(512);
    ASSERT_EQ(g.state->clock_ticks.size(), 3u);
    EXPECT_EQ(g.state->clock_ticks[1].offset, 192u);
    EXPECT_EQ(g.state->clock_ticks[2].offset, 320u);
    EXPECT_TRUE(std::isnan(g.state->clock_ticks[2].seconds));
}

// Play-along capture keeps whole sub-blocks: a ring without room for one drops it, mark and all.
TEST(BlockRender, PlayAlongDropsWholeSubBlocks) {
    Graph g;
    g.script(all);
    auto ring = new_capture_ring(1);
    ASSERT_TRUE(ring);
    // Fill all but 100 samples of the ring.
    for (std::uint64_t i = 0; i + 100 < kCaptureSamples; ++i) ASSERT_TRUE(ring->engine->samples.push(0.0f));
    g.state->play_along = std::move(ring->engine);
    g.state->graph_input_channels = 2;
    g.state->graph_input_frames = 150;
    for (std::size_t i = 0; i < 300; ++i) g.state->graph_input[i] = static_cast<float>(i);
    g.render(150);
    // 64 fit, the second 64 do not and are dropped, the last 22 fit.
    EXPECT_EQ(g.state->play_along->frames_written, 86u);
    std::vector<CaptureMark> marks;
    while (auto m = ring->marks.pop()) marks.push_back(*m);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].frames_written, 0u);
    EXPECT_EQ(marks[1].frames_written, 64u);
    EXPECT_TRUE(std::isnan(marks[0].song_seconds));
    for (std::uint64_t i = 0; i + 100 < kCaptureSamples; ++i) (void)ring->samples.pop();
    std::vector<float> got;
    while (auto v = ring->samples.pop()) got.push_back(*v);
    ASSERT_EQ(got.size(), 86u);
    EXPECT_EQ(got[0], 1.0f);     // channel 1 of frame 0
    EXPECT_EQ(got[63], 127.0f);  // frame 63
    EXPECT_EQ(got[64], 257.0f);  // frame 128: the second sub-block was dropped
}

// The player status: speed in per mille, counting in, the loudness reset's readings in the same
// block.
TEST(BlockRender, PlayerStatus) {
    struct Case {
        double speed;
        std::uint32_t permille;
    };
    for (const Case c : {Case{0.5, 500}, Case{1.0, 1000}, Case{2.0, 2000}}) {
        Graph g;
        g.script(all);
        g.state->player.transport.speed = c.speed;
        g.render(64);
        EXPECT_EQ(g.status->speed.load(), c.permille);
    }
    Graph g;
    g.script(all);
    Transport& t = g.state->player.transport;
    t.playing = true;
    t.start_tick = 1920;
    t.position = 960;
    g.render(64);
    EXPECT_EQ(g.status->counting_in.load(), 1);
    EXPECT_EQ(g.status->position.load(), 1920.0);
    t.playing = false;
    g.render(64);
    EXPECT_EQ(g.status->counting_in.load(), 0);

    // Loud sound for 0.5 s, then a reset: the readings are rewritten in the resetting block.
    Owned<Instrument> tone = testing::test_instrument({.sine_hz = 1000.0});
    g.rack.rack_set_source(0, tone);
    g.rack.rack_note(0, 0, 69, 100);
    t.playing = true;
    t.start_tick = 0;
    for (int i = 0; i < 375; ++i) g.render(64);
    EXPECT_GT(g.status->momentary.load(), -20.0f);
    g.status->reset_loudness.store(1);
    g.render(1);
    EXPECT_EQ(g.status->reset_loudness.load(), 0);
    EXPECT_TRUE(std::isinf(g.status->momentary.load()));
}

// The master's loudness meter hears the playing mix only where its readings are wanted: an
// offline render (live meters off) leaves it silent and publishes no value.
TEST(BlockRender, LoudnessMeterOnlyWithLiveMeters) {
    for (const bool live : {true, false}) {
        SCOPED_TRACE(live ? "live meters" : "no live meters");
        Graph g;
        g.script(all);
        g.state->live_meters = live;
        Owned<Instrument> tone = testing::test_instrument({.sine_hz = 1000.0});
        g.rack.rack_set_source(0, tone);
        g.rack.rack_note(0, 0, 69, 100);
        Transport& t = g.state->player.transport;
        t.playing = true;
        t.start_tick = 0;
        for (int i = 0; i < 375; ++i) g.render(64);
        EXPECT_EQ(g.state->graph->loudness.total_blocks > 0, live);
        if (live) {
            EXPECT_GT(g.status->momentary.load(), -20.0f);
            EXPECT_GT(g.status->true_peak.load(), -20.0f);
        } else {
            EXPECT_TRUE(std::isinf(g.status->momentary.load()));
        }
    }
}

// Pending note-offs count down by whole blocks; a block of 0 frames counts nothing.
TEST(BlockRender, NoteOffSlots) {
    Graph g;
    g.script(all);
    auto log = std::make_shared<testing::InstrumentLog>();
    Owned<Instrument> inst = testing::test_instrument({.log = log});
    g.rack.rack_set_source(3, inst);
    g.state->graph->note_offs[5] = NoteOffSlot{100, 3, 2, 64};
    g.render(0);
    g.render(99);
    EXPECT_EQ(g.state->graph->note_offs[5].frames_left, 1u);
    EXPECT_EQ(std::count(log->calls.begin(), log->calls.end(), "midi 2 128 64 0"), 0);
    g.render(64);
    EXPECT_EQ(g.state->graph->note_offs[5].frames_left, 0u);
    EXPECT_EQ(std::count(log->calls.begin(), log->calls.end(), "midi 2 128 64 0"), 1);
}

// Live MIDI input reaches the target track through the live player: a chord effect adds notes.
TEST(BlockRender, LiveMidiInputThroughThePlayer) {
    Graph g;
    g.song();
    g.script(all);
    auto log = std::make_shared<testing::InstrumentLog>();
    Owned<Instrument> inst = testing::test_instrument({.log = log});
    g.rack.rack_set_source(0, inst);
    auto rings = SpscRing<LiveMidiMessage>::make(64);
    auto recorded = SpscRing<RecordedMidiEvent>::make(64);
    ASSERT_TRUE(rings && recorded);
    auto flags = std::make_shared<MidiInputFlags>();
    flags->step_entry = true;
    g.state->midi_input = make_owned<MidiInputState>(MidiInputState{flags, std::move(rings->consumer),
                                                                    std::move(recorded->producer), 1, 0});
    LiveMidiEffect chord;
    chord.kind = LiveMidiEffect::kChord;
    chord.intervals = {7, 0, 0};
    chord.chord_velocity = 1.0f;
    const std::vector<LiveMidiEffect> records = {chord};
    g.state->live_player = make_owned<LivePlayer>(new_live_midi_player(records, 240.0));
    ASSERT_TRUE(rings->producer.push(LiveMidiMessage{0x90, 60, 100}));
    ASSERT_TRUE(rings->producer.push(LiveMidiMessage{0xE0, 0, 80}));
    ASSERT_TRUE(rings->producer.push(LiveMidiMessage{0xB3, 64, 127}));
    g.render(64);
    EXPECT_EQ(std::count(log->calls.begin(), log->calls.end(), "note 0 60 100 0"), 1);
    EXPECT_EQ(std::count(log->calls.begin(), log->calls.end(), "note 0 67 100 0"), 1);
    EXPECT_EQ(std::count(log->calls.begin(), log->calls.end(), "midi 0 224 0 80"), 1);
    // Controllers pass the effects by, on the track's channel.
    EXPECT_EQ(std::count(log->calls.begin(), log->calls.end(), "midi 0 176 64 127"), 1);
    // The played note-on is recorded for step entry, without a song tick.
    const auto event = recorded->consumer.pop();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->data1, 60);
    EXPECT_EQ(event->kind, 0x90);
    EXPECT_TRUE(std::isnan(event->song_tick));
    EXPECT_FALSE(recorded->consumer.pop());
}

// With a planner the plan is built on the planner's thread: as the latency slot 0's effect
// reports changes between blocks, the published total follows within a few blocks (the render
// asks, the planner builds, a next block takes it in) and slot 1 is delayed to match without a
// gap in its sound, while the rendering thread never holds the plan's delay lines (a quarter
// megabyte and more), neither the new ones nor the old.
TEST(BlockRender, APlannerBuildsThePlanOffTheRenderingThread) {
    Graph g;
    g.script(all);
    g.source(0, 0.25f);
    g.source(1, 0.5f);
    PdcPlanner planner;
    g.state->graph->planner = &planner;
    std::vector<std::unique_ptr<Effect>> effects;
    auto recorder = std::make_unique<testing::RecordingEffect>();
    testing::RecordingEffect* reporter = recorder.get();
    effects.push_back(std::move(recorder));
    Owned<EffectChain> chain = testing::owned_chain(std::move(effects));
    g.rack.rack_set_chain(0, chain);
    g.state->sources_changed = true;
    g.render(64);
    // Renders blocks until the total reads `latency` (false once a generous number passed).
    const auto follows = [&](std::int32_t latency) {
        for (int block = 0; block < 20000; ++block) {
            reporter->blocks.clear();  // its room holds 256 blocks
            g.render(64);
            if (g.status->total_latency.load() == latency) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    };
    base::testing::AllocationCounter counter;
    reporter->reported_latency = 40000;
    EXPECT_TRUE(follows(40000));
    ASSERT_TRUE(g.state->graph->plan);
    EXPECT_EQ(g.state->graph->plan->slots.at(1).main.length(), 40000u);
    // Once slot 1 sounds through its delay, a shorter delay goes on with what the longer held.
    for (int block = 0; block < 700; ++block) {
        reporter->blocks.clear();
        g.render(64);
    }
    const float both = g.left.back();
    reporter->reported_latency = 30000;
    EXPECT_TRUE(follows(30000));
    EXPECT_EQ(g.state->graph->plan->slots.at(1).main.length(), 30000u);
    for (int block = 0; block < 4; ++block) {
        for (const float v : g.left) ASSERT_NEAR(v, both, 1e-6f) << "block " << block;
        reporter->blocks.clear();
        g.render(64);
    }
    EXPECT_LT(counter.peak_bytes(), 64u * 1024u);
    EXPECT_GE(planner.builds(), 2u);
    g.state->graph->planner = nullptr;
}

// A bypassed master effect's latency and the plan's go into the published total latency.
TEST(BlockRender, TotalLatency) {
    Graph g;
    g.script(all);
    std::vector<std::unique_ptr<Effect>> effects;
    effects.push_back(std::make_unique<testing::DelayEffect>(72));
    g.state->master_chain = testing::owned_chain(std::move(effects));
    g.state->master_chain_changed = true;
    g.render(64);
    EXPECT_EQ(g.status->total_latency.load(), 72);
}

// Slot 1 is delayed by slot 0's 72 frames of chain latency; a new chain of the same latency on
// slot 0 (a reloaded plug-in, a pushed chain) makes a new plan, whose delay of slot 1 goes on
// with what the old one held instead of 72 frames of silence.
TEST(BlockRender, ANewPlanKeepsTheDelayedTracksSound) {
    Graph g;
    g.script(all);
    g.source(0, 0.25f);
    g.source(1, 0.5f);
    const auto silent_delay = [] {
        std::vector<std::unique_ptr<Effect>> effects;
        effects.push_back(std::make_unique<testing::DelayEffect>(72));
        effects.push_back(std::make_unique<testing::GainEffect>(0.0f));
        return testing::owned_chain(std::move(effects));
    };
    Owned<EffectChain> chain = silent_delay();
    g.rack.rack_set_chain(0, chain);
    g.state->sources_changed = true;
    std::vector<float> heard;
    for (int block = 0; block < 8; ++block) {
        if (block == 4) {
            Owned<EffectChain> next = silent_delay();
            g.rack.rack_set_chain(0, next);
            g.state->sources_changed = true;
        }
        g.render(100);
        heard.insert(heard.end(), g.left.begin(), g.left.end());
    }
    for (std::size_t i = 0; i < 72; ++i) ASSERT_EQ(heard[i], 0.0f) << i;
    for (std::size_t i = 72; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0.5f) << i;
}

Owned<EffectChain> chain_of(std::initializer_list<const char*> kinds) {
    std::vector<std::unique_ptr<Effect>> effects;
    for (const char* kind : kinds) effects.push_back(new_builtin_effect(kind, 48000));
    return testing::owned_chain(std::move(effects));
}

AudioTrackEntry monitoring_entry() {
    AudioTrackEntry track;
    track.input_kind = 1;
    return track;
}

// Everything at once, block after block: a playing song with its metronome, a live player with
// an arpeggiator fed from the input ring, an audio track with a lane clip, automation, a chain and
// a route through a bus with a chain, a master chain with lanes, input, play-along capture, the
// latency ping and a tempo-sync session. After the first block (which builds the compensation
// plan) nothing allocates or frees.
TEST(BlockRender, SteadyBlocksAllocateNothing) {
    Graph g;
    g.song(120, 64);
    RenderState& r = *g.state;
    r.player.transport.metronome_on = true;
    start_playback(r.player, 0.0, {}, g.rack);

    auto tracks = std::make_shared<AudioTrackSet>();
    AudioTrackEntry track;
    track.volume_points = {RampPoint{0.0, -3.0f, 0}, RampPoint{10.0, -9.0f, 1}};
    track.pan_points = {RampPoint{0.0, -0.5f, 0}};
    ParamLane lane;
    lane.name = "gain";
    lane.param_index = testing::test_param("gain");
    lane.points = {RampPoint{0.0, 0.1f, 0}, RampPoint{20.0, 0.9f, 1}};
    track.param_lanes.push_back(std::move(lane));
    tracks->tracks = {track, monitoring_entry()};
    auto take = std::make_shared<const std::vector<float>>(48000 * 4, 0.25f);
    tracks->lanes = {{AudioLaneClip{take, 0.0, 4.0, 1}}, {}};
    r.audio_tracks = tracks;
    r.audio_chains.push_back(chain_of({"eq.parametric", "delay.tape"}));
    r.audio_chains.push_back(chain_of({"reverb.spring"}));

    BusEntry bus;
    r.buses = compiled({TrackRoute{std::uint32_t{0}, {}, std::nullopt}},
                       {TrackRoute{std::uint32_t{0}, {}, std::nullopt}, TrackRoute{}}, {bus});
    bus_mixer_fit(r.bus_mixer, 1);
    Owned<EffectChain> bus_chain = chain_of({"dyn.compressor", "reverb.hall"});
    bus_set_chain(r.bus_mixer, 0, bus_chain);
    r.master_chain = chain_of({"eq.parametric", "master.limiter"});

    auto live = SpscRing<LiveMidiMessage>::make(4096);
    auto recorded = SpscRing<RecordedMidiEvent>::make(64);
    r.midi_input = make_owned<MidiInputState>(MidiInputState{std::make_shared<MidiInputFlags>(),
                                                             std::move(live->consumer), std::move(recorded->producer), 1, 0});
    LiveMidiEffect arp;
    arp.kind = LiveMidiEffect::kArpeggiator;
    arp.mode = 4;
    arp.octaves = 2;
    arp.step_length = 0.5;
    arp.gate = 0.5;
    const std::vector<LiveMidiEffect> records = {arp};
    r.live_player = make_owned<LivePlayer>(new_live_midi_player(records, 240.0));
    auto capture = new_capture_ring(0);
    r.play_along = std::move(capture->engine);
    auto link = std::make_unique<testing::FakeLink>();
    link->sync = false;
    r.link = Owned<LinkSession>(std::move(link));
    start_latency_ping(*r.graph, 0, 0, 5);

    const auto block = [&](int i) {
        r.graph_input_channels = 2;
        r.graph_input_frames = 256;
        std::fill(r.graph_input.begin(), r.graph_input.begin() + 512, 0.01f * float(i % 7));
        (void)live->producer.push(LiveMidiMessage{static_cast<std::uint8_t>(i % 2 ? 0x90 : 0x80),
                                                  static_cast<std::uint8_t>(48 + i % 12), 100});
        render_graph(r, g.rack, g.left, g.right);
        (void)capture->samples.pop();
        while (capture->marks.pop()) {
        }
    };
    g.left.assign(256, 0.0f);
    g.right.assign(256, 0.0f);
    block(0);
    base::testing::AllocationCounter counter;
    for (int i = 1; i < 400; ++i) block(i);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
    EXPECT_TRUE(r.player.transport.playing);
    float peak = 0.0f;
    for (const float v : g.left) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.0f);
}


// A song with the metronome on, played by the engine on the simulated device with this render:
// numpy finds a click at every beat (24000 frames apart at 120 BPM), within one frame.
TEST(BlockRender, MetronomeOnTheSimulatedDevice) {
    using namespace std::chrono_literals;
    const auto& python = testing::python_with_scipy();
    if (!python) GTEST_SKIP() << "python3 with numpy is not installed";
    core::testing::SongBuilder builder;
    builder.bars(2, 16).tempo(120).guitar();
    auto pair = std::make_shared<const TimelinePair>(new_timeline(1, builder.build(), {}, {}));

    auto capture = std::make_shared<OutputCapture>();
    auto engine = testing::start_simulated_graph_engine(capture);
    ASSERT_TRUE(engine) << engine.error();
    cmd::SetTransport settings;
    settings.metronome = true;
    settings.metronome_volume = 100;
    ASSERT_TRUE(push_command(**engine, cmd::SetTimeline{pair}));
    ASSERT_TRUE(push_command(**engine, cmd::SetSource{0, testing::test_instrument({})}));
    ASSERT_TRUE(push_command(**engine, settings));
    ASSERT_TRUE(push_command(**engine, cmd::Play{0.0, std::nullopt}));

    std::vector<float> sound;
    for (int i = 0; i < 800; ++i) {
        std::this_thread::sleep_for(10ms);
        auto captured = capture->lock();
        if (captured->samples.size() >= 3 * 48000 + 24000) {
            EXPECT_EQ(captured->dropped, 0u);
            sound.assign(captured->samples.begin(), captured->samples.end());
            break;
        }
    }
    engine->reset();
    ASSERT_FALSE(sound.empty()) << "the device did not play three seconds";

    base::testing::TempFolder dir("metronome_on_device");
    ASSERT_TRUE(testing::write_floats(dir.path / "out.f32", sound));
    const char* script = R"(
import numpy as np
x = np.abs(np.fromfile('out.f32', dtype=np.float32).astype(np.float64))
loud = x > 1e-4
onsets = [i for i in np.flatnonzero(loud) if i >= 1000 and not loud[i - 1000:i].any()]
first = np.flatnonzero(loud)[0]
onsets = [first] + [i for i in onsets if i != first]
assert len(onsets) >= 6, onsets
# the transport starts on a block boundary; a click's first sample may be silent
assert first % 256 <= 1, first
for k, at in enumerate(onsets):
    assert abs(at - first - 24000 * k) <= 1, (k, at, first)
)";
    EXPECT_EQ(testing::run_python_script(*python, dir.path, script), 0);
}

}  // namespace
}  // namespace ortle::audio

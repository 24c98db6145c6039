/*
 * Builds a render state over a shared status record and checks the parts that start out wired
 * together or empty. The song player inside the state holds pointers to the shared record and to
 * hooks that live in the state, so the tests follow a tempo into a bus chain and a transport
 * position out to the record. Hardware output buffers stay empty until resize_hw_outputs gives
 * them a length. The synced start is driven through a fake link session handed to the state, which
 * records what was captured and committed.
 */
#include "ortle/audio/engine/render_state.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "fake_link.hpp"
#include "test_chain.hpp"

namespace ortle::audio {
namespace {

using testing::FakeLink;

TEST(RenderState, ANewStateIsIdleWithItsRoomReserved) {
    auto shared = std::make_shared<PlayerStatus>();
    auto state = new_render_state(44100, shared);
    EXPECT_EQ(state->sample_rate, 44100u);
    EXPECT_EQ(state->sample_rate_f, 44100.0);
    EXPECT_EQ(state->shared, shared);
    // The input buffer has its full size from the start, while graph_input_frames at 0 says that
    // none of it holds audio yet.
    EXPECT_EQ(state->graph_input.size(), kGraphInputSamples);
    EXPECT_EQ(state->graph_input_frames, 0u);
    EXPECT_FALSE(state->live_input);
    EXPECT_TRUE(state->hw_out_left[0].empty());
    EXPECT_EQ(state->clock_ticks.capacity(), kClockTicks);
    EXPECT_GE(state->audio_chains.capacity(), kAudioTracks);
    EXPECT_GE(state->rig_switchers.capacity(), kAudioTracks);
    EXPECT_EQ(state->audio_touches.count, 0u);
    for (const PreviewVoice& v : state->preview_voices) EXPECT_EQ(v.remaining, 0u);
    EXPECT_EQ(state->synced_start.state, SyncedStart::State::None);
    // The session status table reports every session track idle.
    for (std::size_t t = 0; t < kSessionTracks; ++t) {
        // -1 stands for no clip, since 0 could be taken for a clip id.
        EXPECT_EQ(shared->session_status.playing_clip_id[t].load(), -1);
        EXPECT_EQ(shared->session_status.pending_clip_id[t].load(), -1);
        EXPECT_EQ(shared->session_status.recording_clip_id[t].load(), -1);
    }
}

// The song player built into the state publishes into the state's record and reaches the bus
// chains through the state's hooks.
TEST(RenderState, TheSongPlayerIsWiredToTheState) {
    auto shared = std::make_shared<PlayerStatus>();
    auto state = new_render_state(44100, shared);
    EXPECT_EQ(state->player.status, shared.get());
    // The player points at hooks inside the state itself, so a state moved or copied elsewhere
    // would leave this pointer behind.
    EXPECT_EQ(state->player.hooks, &state->player_hooks);
    EXPECT_EQ(state->player.transport.sample_rate, 44100.0);
    EXPECT_FALSE(state->player.transport.timeline);

    // The mixer must have three buses before a chain can go to index 2.
    bus_mixer_fit(state->bus_mixer, 3);
    auto log = std::make_shared<testing::EffectLog>();
    Owned<EffectChain> chain = testing::one_effect_chain({.log = log});
    bus_set_chain(state->bus_mixer, 2, chain);
    state->player.hooks->set_bus_tempo(97.5f);
    EXPECT_EQ(log->tempos, std::vector<float>{97.5f});

    // Position 100 lies before the start tick 480, so 480 is published rather than 100.
    state->player.transport.position = 100;
    state->player.transport.start_tick = 480;
    state->player.transport.playing = true;
    publish_transport(*state);
    EXPECT_EQ(shared->position.load(), 480.0);  // the count-in shows the start
    EXPECT_EQ(shared->playing.load(), 1);
}

TEST(RenderState, HardwareOutputsResizeToZeros) {
    auto state = new_render_state(48000, std::make_shared<PlayerStatus>());
    resize_hw_outputs(*state, true, 512);
    EXPECT_TRUE(state->live_input);
    for (std::size_t k = 0; k < kHwOutputPairs; ++k) {
        EXPECT_EQ(state->hw_out_left[k], std::vector<float>(512, 0.0f));
        EXPECT_EQ(state->hw_out_right[k], std::vector<float>(512, 0.0f));
    }
    // Frame 7 is the last one that survives a cut to 8 frames, so a resize that kept old samples
    // would show here.
    state->hw_out_left[3][7] = 1.0f;
    resize_hw_outputs(*state, false, 8);
    EXPECT_FALSE(state->live_input);
    EXPECT_EQ(state->hw_out_left[3], std::vector<float>(8, 0.0f));
}

// A quantum is four beats and the target lies strictly after the current beat: 6.5 gives 8, but
// 8.0 gives 12 and 0.0 gives 4.
TEST(RenderState, SyncedStartAtTheNextQuantum) {
    struct Case {
        double beat;
        bool sync;
        std::optional<double> target;
    };
    const Case cases[] = {{6.5, true, 8.0}, {8.0, true, 12.0}, {0.0, true, 4.0}, {6.5, false, std::nullopt}};
    for (const Case& c : cases) {
        auto state = new_render_state(48000, std::make_shared<PlayerStatus>());
        auto link = std::make_unique<FakeLink>();
        // The state takes ownership of the link below; this raw pointer is valid as long as the
        // state keeps it.
        FakeLink* fake = link.get();
        fake->sync = c.sync;
        state->link = Owned<LinkSession>(std::move(link));
        // A beat is 500000 units of link time, so beat 6.5 is 3250000 and its target, beat 8, is
        // 4000000.
        state->link_output_time = static_cast<std::uint64_t>(c.beat * 500000.0);
        request_link_start_at_next_quantum(*state);
        if (!c.target) {
            EXPECT_FALSE(fake->playing);
            EXPECT_EQ(fake->commits, 0);
            EXPECT_EQ(state->synced_start.state, SyncedStart::State::None);
            EXPECT_FALSE(state->link_start);
            continue;
        }
        // Must stop the test when empty, because the next lines dereference it.
        ASSERT_TRUE(fake->playing) << c.beat;
        EXPECT_TRUE(fake->playing->first);
        EXPECT_EQ(fake->playing->second, static_cast<std::int64_t>(*c.target * 500000.0)) << c.beat;
        EXPECT_EQ(fake->captures, 1);
        EXPECT_EQ(fake->commits, 1);
        EXPECT_TRUE(state->link_start);
        EXPECT_EQ(state->synced_start.state, SyncedStart::State::Waiting);
        EXPECT_EQ(state->synced_start.request_time, static_cast<std::int64_t>(state->link_output_time));
    }
    // Without a session nothing happens.
    auto state = new_render_state(48000, std::make_shared<PlayerStatus>());
    request_link_start_at_next_quantum(*state);
    EXPECT_EQ(state->synced_start.state, SyncedStart::State::None);
}

}  // namespace
}  // namespace ortle::audio

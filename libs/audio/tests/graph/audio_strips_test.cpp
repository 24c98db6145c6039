#include "ortle/audio/graph/audio_strips.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "graph_rig.hpp"
#include "ortle/audio/dsp/effect_chain.hpp"
#include "ortle/audio/graph/audio_tracks.hpp"
#include "ortle/audio/player/locate.hpp"
#include "test_effects.hpp"

namespace ortle::audio {
namespace {

using testing::Graph;

// A track that monitors input channel `channel`.
AudioTrackEntry monitoring(std::uint16_t channel = 0) {
    AudioTrackEntry track;
    track.input_kind = 1;
    track.input_channel = channel;
    return track;
}

std::shared_ptr<const AudioTrackSet> set_of(std::vector<AudioTrackEntry> tracks, std::uint64_t solo_groups = 0) {
    auto set = std::make_shared<AudioTrackSet>();
    set->tracks = std::move(tracks);
    set->lanes.resize(set->tracks.size());
    set->solo_group_mask = solo_groups;
    return set;
}

// Fills the block's input: `channels` channels, channel c of frame f = (c + 1) × 0.1.
void input(RenderState& r, std::uint64_t channels, std::uint64_t frames) {
    r.graph_input_channels = channels;
    r.graph_input_frames = frames;
    for (std::uint64_t f = 0; f < frames; ++f) {
        for (std::uint64_t c = 0; c < channels; ++c) r.graph_input[f * channels + c] = 0.1f * float(c + 1);
    }
}

// Pan: centre is unity, hard left √2 on the left and nothing on the right, and
// pans beyond the range act as the range's end.
TEST(AudioStrips, Pan) {
    struct Case {
        float pan;
        float left, right;
    };
    const float in = 0.1f;
    for (const Case c : {Case{0.0f, in, in}, Case{-1.0f, in * std::sqrt(2.0f), 0.0f},
                         Case{1.5f, 0.0f, in * std::sqrt(2.0f)}, Case{0.5f, in * std::cos(0.375f * 3.14159265f) * std::sqrt(2.0f),
                                                                     in * std::sin(0.375f * 3.14159265f) * std::sqrt(2.0f)}}) {
        Graph g;
        g.script(testing::all);
        AudioTrackEntry track = monitoring();
        track.pan = c.pan;
        g.state->audio_tracks = set_of({track});
        input(*g.state, 2, 64);
        g.render(64);
        EXPECT_NEAR(g.left[10], c.left, 1e-6f) << c.pan;
        EXPECT_NEAR(g.right[10], c.right, 1e-6f) << c.pan;
    }
}

// Only input frames that arrived are monitored; a channel the device does not have is silence.
TEST(AudioStrips, InputMonitoring) {
    Graph g;
    g.script(testing::all);
    g.state->audio_tracks = set_of({monitoring(1), monitoring(3)});
    input(*g.state, 2, 100);
    g.render(150);
    for (std::size_t i = 0; i < 150; ++i) ASSERT_EQ(g.left[i], i < 100 ? 0.2f : 0.0f) << i;
    // Offline renders ignore the input.
    g.state->live_input = false;
    input(*g.state, 2, 100);
    g.render(64);
    EXPECT_EQ(g.left[0], 0.0f);
}

// Mute and solo: a muted track stays silent even when soloed; a solo elsewhere silences the
// others unless their group meets the solo groups; a tablature solo counts too.
TEST(AudioStrips, Audibility) {
    struct Case {
        std::string name;
        bool muted, soloed, other_soloed;
        std::uint64_t group, solo_groups;
        bool tab_solo;
        bool heard;
    };
    const std::vector<Case> cases = {
        {"plain", false, false, false, 0, 0, false, true},
        {"muted", true, false, false, 0, 0, false, false},
        {"muted and soloed", true, true, false, 0, 0, false, false},
        {"soloed", false, true, true, 0, 0, false, true},
        {"another soloed", false, false, true, 0, 0, false, false},
        {"solo group", false, false, true, 0b10, 0b110, false, true},
        {"other group", false, false, true, 0b1, 0b110, false, false},
        {"tablature solo", false, false, false, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        Graph g;
        g.script(testing::all);
        AudioTrackEntry track = monitoring();
        track.muted = c.muted;
        track.soloed = c.soloed;
        track.group_mask = c.group;
        AudioTrackEntry other;
        other.soloed = c.other_soloed;
        g.state->audio_tracks = set_of({track, other}, c.solo_groups);
        if (c.tab_solo) g.state->player.mixer.solo[5] = 1;
        input(*g.state, 1, 64);
        g.render(64);
        EXPECT_EQ(g.left[0], c.heard ? 0.1f : 0.0f) << c.name;
        EXPECT_EQ(any_solo(*g.state), c.other_soloed || c.soloed || c.tab_solo || c.solo_groups != 0) << c.name;
    }
}

// Volume automation has no silence floor (−80 dB is 10^−4); before its first point, and when not
// playing, the static gain holds. Levels reach the meters.
TEST(AudioStrips, VolumeAutomationAndMeters) {
    for (const auto& [at, expected] : {std::pair{0.0, 1e-4f}, std::pair{10.0, 0.5f}}) {
        Graph g;
        g.song();
        AudioTrackEntry track = monitoring();
        track.gain = 0.5f / 0.1f;
        track.volume_points = {RampPoint{at, -80.0f, 0}};
        g.state->audio_tracks = set_of({track});
        start_playback(g.state->player, 0.0, {}, g.rack);
        input(*g.state, 1, 64);
        g.render(64);
        const float want = at == 0.0 ? 0.1f * 1e-4f : 0.5f;
        EXPECT_NEAR(g.left[0], want, want * 1e-5f) << at;
        (void)expected;
        const auto meters = take_audio_track_meters(*g.status, 0, 1);
        EXPECT_NEAR(std::bit_cast<float>(meters[0].first), want, want * 1e-5f);
        EXPECT_EQ(take_audio_track_meters(*g.status, 0, 1)[0].first, 0u);  // read and cleared
    }
}

std::unique_ptr<EffectChain> recording_chain(testing::RecordingEffect*& effect) {
    std::vector<std::unique_ptr<Effect>> effects;
    auto e = std::make_unique<testing::RecordingEffect>();
    effect = e.get();
    effects.push_back(std::move(e));
    return new_effect_chain(std::move(effects));
}

// Parameter lanes: nothing before the first point; a value once, not again within 1e-5; a change
// beyond it; forced resends; touched parameters left alone; leaving automation sends the default
// once and forgets the value.
TEST(AudioStrips, ParameterAutomation) {
    testing::RecordingEffect* fx = nullptr;
    auto chain = recording_chain(fx);
    std::vector<ParamLane> lanes(2);
    lanes[0].name = "gain";
    lanes[0].param_index = testing::test_param("gain");
    lanes[0].points = {RampPoint{1.0, 0.5f, 0}, RampPoint{3.0, 1.5f, 1}};
    lanes[0].has_default = true;
    lanes[0].default_value = 0.25f;
    lanes[1].name = "mix";
    lanes[1].param_index = testing::test_param("mix");
    lanes[1].points = {RampPoint{0.0, 0.7f, 0}};
    lanes[1].effect = 4;  // beyond the chain: skipped
    AudioTouchList touches;
    using Call = testing::RecordingEffect::ParamCall;

    EXPECT_FALSE(apply_param_automation(lanes, touches, 0, true, 0.5, *chain, false));
    EXPECT_TRUE(fx->param_calls.empty());
    EXPECT_TRUE(std::isnan(lanes[0].cache.load()));
    EXPECT_FALSE(apply_param_automation(lanes, touches, 0, true, 1.0, *chain, false));
    EXPECT_EQ(fx->param_calls, (std::vector<Call>{{"gain", 0.5f}}));
    (void)apply_param_automation(lanes, touches, 0, true, 1.0 + 1e-6, *chain, false);  // moves by 5e-7
    EXPECT_EQ(fx->param_calls.size(), 1u);
    (void)apply_param_automation(lanes, touches, 0, true, 1.0, *chain, true);
    EXPECT_EQ(fx->param_calls.size(), 2u);
    (void)apply_param_automation(lanes, touches, 0, true, 2.0, *chain, false);
    EXPECT_EQ(fx->param_calls.back(), (Call{"gain", 1.0f}));

    touches.entries[0] = AudioTouch{0, 0, testing::test_param("gain")};
    touches.count = 1;
    (void)apply_param_automation(lanes, touches, 0, true, 2.5, *chain, false);
    EXPECT_EQ(fx->param_calls.size(), 3u);
    (void)apply_param_automation(lanes, touches, 1, true, 2.5, *chain, false);  // another track's touch
    EXPECT_EQ(fx->param_calls.back(), (Call{"gain", 1.25f}));
    touches.count = 0;

    EXPECT_TRUE(apply_param_automation(lanes, touches, 0, false, 2.5, *chain, false));
    EXPECT_EQ(fx->param_calls.back(), (Call{"gain", 0.25f}));
    EXPECT_TRUE(std::isnan(lanes[0].cache.load()));
    const std::size_t sent = fx->param_calls.size();
    EXPECT_FALSE(apply_param_automation(lanes, touches, 0, false, 2.5, *chain, false));
    EXPECT_EQ(fx->param_calls.size(), sent);
}

// The chain runs before pan and the fader (it hears the track unpanned); the pre-fader copy is
// what instrument inputs get.
TEST(AudioStrips, ChainBeforePanAndFader) {
    Graph g;
    g.script(testing::all);
    AudioTrackEntry track = monitoring();
    track.pan = -1.0f;
    track.gain = 2.0f;
    g.state->audio_tracks = set_of({track});
    std::vector<std::unique_ptr<Effect>> effects;
    effects.push_back(std::make_unique<testing::RecordingEffect>(0.25f));  // adds 0.25 to every sample
    g.state->audio_chains.push_back(testing::owned_chain(std::move(effects)));
    input(*g.state, 1, 64);
    g.render(64);
    EXPECT_NEAR(g.left[3], (0.1f + 0.25f) * std::sqrt(2.0f) * 2.0f, 1e-6f);
    EXPECT_NEAR(g.right[3], 0.0f, 1e-6f) << "hard left stays hard left through the chain";
}

}  // namespace
}  // namespace ortle::audio

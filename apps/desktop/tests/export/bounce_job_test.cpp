// The bounce job: a MIDI track at practice volume 40 sounds at its own track volume, a muted audio
// track at -12 dB at unity gain and unmuted, a target naming nothing is refused, an instrument
// input carries AI material by the input's kind; and a stored AI DI render bounced at 44100 Hz
// keeps its 1 kHz tone and its level (numpy).

#include "export/bounce_job.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "dsp_oracles.hpp"
#include "export/offline_instruments.hpp"
#include "fake_audio.hpp"
#include "ortle/audio/graph/audio_tracks.hpp"
#include "ortle/audio/graph/bus_graph.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "python_oracle.hpp"
#include "song_builder.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop::bounce_job_test {
namespace {

// Two tab tracks (timeline volumes 100 and 90) and a MIDI track; two audio lanes, the second
// muted at -12 dB with a clip from 1.0 s to 3.5 s; a bus graph with one bus.
OfflineRenderSetup studio() {
    OfflineRenderSetup setup;
    core::Song song = core::testing::guitar_song(2, 1);
    song.tracks[1].volume = 90;
    setup.timeline = std::make_shared<const audio::TimelinePair>(audio::new_timeline(1, song, {}, {}));
    setup.sources = {project::BuiltIn{}, project::BuiltIn{}, project::BuiltIn{}};
    setup.track_chains.resize(3);
    setup.aidi_audio.resize(3);
    setup.aidi_marks.resize(3);
    setup.track_levels = {0.0f, -6.0f, 0.0f};
    setup.practice_mix = {{2, true, true, 40, 20}, {0, true, false, 90, 30}};
    auto lanes = std::make_shared<audio::AudioTrackSet>();
    lanes->tracks.resize(2);
    lanes->lanes.resize(2);
    lanes->tracks[1].gain = std::pow(10.0f, -12.0f / 20.0f);
    lanes->tracks[1].pan = -0.5f;
    lanes->tracks[1].muted = true;
    lanes->lanes[1].push_back(audio::AudioLaneClip{std::make_shared<const std::vector<float>>(10, 0.1f), 1.0, 2.5});
    setup.audio_lanes = lanes;
    auto graph = audio::compile_bus_graph({}, {}, {audio::BusEntry{}});
    EXPECT_TRUE(graph);
    setup.bus_graph = std::make_shared<const audio::BusGraph>(std::move(*graph));
    setup.bus_chains.resize(1);
    setup.ai_take_marks.resize(2);
    return setup;
}

// The set-up with engine track 1's instrument taking its input from `input`.
OfflineRenderSetup with_input(OfflineRenderSetup setup, audio::InputSource input) {
    audio::BusGraph graph = *setup.bus_graph;
    graph.input_sources.assign(3, std::nullopt);
    graph.input_sources[1] = input;
    setup.bus_graph = std::make_shared<const audio::BusGraph>(std::move(graph));
    return setup;
}

TEST(BounceJob, AMidiTrackSoundsAtItsOwnTrackVolume) {
    BounceTarget target{2, std::nullopt, false};
    auto job = prepare_bounce_render(studio(), target);
    ASSERT_TRUE(job) << job.error();
    EXPECT_EQ(job->selection.engine_track, 2u);
    EXPECT_FALSE(target.contains_ai);
    EXPECT_TRUE(job->notes.empty());
    // Only track and volume are kept of the others; the bounced track at its timeline volume.
    EXPECT_EQ(job->params.track_volumes,
              (std::vector<MixEntry>{{0, false, false, 90, std::nullopt}, {2, false, false, 100, std::nullopt}}));
    EXPECT_TRUE(job->setup.bus_graph->buses.empty());
    EXPECT_TRUE(job->setup.bus_chains.empty());
    EXPECT_EQ(job->params.content_end_seconds, 3.5);
    EXPECT_EQ(job->params.tail_seconds, 10.0);
    EXPECT_EQ(job->params.start_ticks, 0.0);
    EXPECT_FALSE(job->params.end_given);
    EXPECT_EQ(job->params.timeline, job->setup.timeline);
}

TEST(BounceJob, AMutedAudioTrackSoundsAtUnityAndTheLiveLanesStayAsTheyWere) {
    const OfflineRenderSetup setup = studio();
    const auto live_lanes = setup.audio_lanes;
    BounceTarget target{std::nullopt, 1, false};
    auto job = prepare_bounce_render(setup, target);
    ASSERT_TRUE(job) << job.error();
    EXPECT_EQ(job->selection.audio_track, 1u);
    const audio::AudioTrackEntry& lane = job->setup.audio_lanes->tracks[1];
    EXPECT_EQ(lane.gain, 1.0f);
    EXPECT_EQ(lane.pan, 0.0f);
    EXPECT_FALSE(lane.muted);
    EXPECT_TRUE(live_lanes->tracks[1].muted);  // the captured lanes are not changed
    EXPECT_NE(job->setup.audio_lanes.get(), live_lanes.get());
    EXPECT_TRUE(job->setup.bus_graph->buses.empty());
}

TEST(BounceJob, NoTrackIsNothingToBounce) {
    BounceTarget target;
    const auto job = prepare_bounce_render(studio(), target);
    ASSERT_FALSE(job);
    EXPECT_EQ(job.error(), "Nothing to bounce.");
}

TEST(BounceJob, AnInputCarriesAiByItsKind) {
    using audio::InputKind;
    const auto marked = [](OfflineRenderSetup s, bool tab, bool take) {
        if (tab) s.aidi_marks[0] = project::AiTabTrackSource{1, std::nullopt, {}};
        if (take) s.ai_take_marks[0] = project::AiAudioTrackSource{1, {"take-1"}};
        return s;
    };
    struct Case {
        const char* what;
        OfflineRenderSetup setup;
        bool contains_ai;
    };
    const Case cases[] = {
        {"from an AI audio track", with_input(marked(studio(), false, true), {InputKind::AudioTrack, 0}), true},
        {"from an audio track without AI takes", with_input(marked(studio(), true, false), {InputKind::AudioTrack, 1}),
         false},
        {"from an AI DI engine track", with_input(marked(studio(), true, false), {InputKind::Slot, 0}), true},
        {"from a plain engine track", with_input(marked(studio(), false, true), {InputKind::Slot, 2}), false},
        {"from a bus, with AI somewhere", with_input(marked(studio(), false, true), {InputKind::Bus, 0}), true},
        {"from a bus, with no AI anywhere", with_input(studio(), {InputKind::Bus, 0}), false},
    };
    for (const Case& c : cases) {
        BounceTarget target{1, std::nullopt, false};
        const auto job = prepare_bounce_render(c.setup, target);
        ASSERT_TRUE(job) << c.what;
        EXPECT_EQ(target.contains_ai, c.contains_ai) << c.what;
    }

    // A finished render of the bounced track itself is AI material, whatever the input.
    OfflineRenderSetup own = studio();
    own.aidi_audio[1] = std::make_shared<const std::vector<float>>(10, 0.0f);
    BounceTarget target{1, std::nullopt, false};
    ASSERT_TRUE(prepare_bounce_render(own, target));
    EXPECT_TRUE(target.contains_ai);
}

TEST(BounceJob, AnInstrumentInputKeepsItsFeedAndSaysSo) {
    {
        SCOPED_TRACE("input from an audio track with clips");
        BounceTarget target{1, std::nullopt, false};
        auto job = prepare_bounce_render(with_input(studio(), {audio::InputKind::AudioTrack, 1}), target);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->notes, (std::vector<std::string>{std::string(kInputInBounceNote)}));
        // The others' entries scaled by their levels, solo and pan cleared, mute kept; track 1 alone
        // at its timeline volume, whatever its level.
        EXPECT_EQ(job->params.track_volumes,
                  (std::vector<MixEntry>{{2, true, false, 40, std::nullopt}, {0, true, false, 90, std::nullopt},
                                         {1, false, false, 90, std::nullopt}}));
        // Everything else is led into a muted sink bus.
        ASSERT_EQ(job->setup.bus_graph->buses.size(), 2u);
        EXPECT_TRUE(job->setup.bus_graph->buses[1].muted);
        EXPECT_EQ(job->setup.bus_chains.size(), 1u);
    }
    {
        SCOPED_TRACE("input from an audio track without clips");
        BounceTarget target{1, std::nullopt, false};
        auto job = prepare_bounce_render(with_input(studio(), {audio::InputKind::AudioTrack, 0}), target);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->notes, (std::vector<std::string>{
                                  "Track 2's instrument takes its input from audio track 1, which has no clips: sound "
                                  "that is only played in live can't be rendered, so the instrument gets silence "
                                  "there. Record it first."}));
    }
}

// A 1 kHz sine stored at 48000 Hz, bounced at 44100 Hz: its spectrum peaks at 1 kHz and its level
// is the stored one within 0.1 dB.
TEST(BounceJob, AStoredAiDiRenderPlaysResampledAtItsLevel) {
    const auto& python = audio::testing::python_with_scipy();
    if (!python) GTEST_SKIP() << "no python3 with numpy";
    testing::FakeAudio fake;
    constexpr float kAmplitude = 0.5f;
    auto sine = std::make_shared<std::vector<float>>(2 * 48000);
    for (std::size_t i = 0; i < sine->size(); ++i)
        (*sine)[i] = kAmplitude * float(std::sin(2.0 * std::numbers::pi * 1000.0 * double(i) / 48000.0));
    const project::AiDi source{"Tele", project::AiDiMode::Render, "b", std::nullopt, 1};
    AidiRenderEntry entry;
    entry.source = source;
    entry.audio = sine;
    entry.rendered = true;
    fake.fakes.aidi->store_aidi_render(0, std::move(entry));

    OfflineRenderSetup setup;
    core::testing::SongBuilder builder;
    builder.bars(1, 16).tempo(120).guitar();
    setup.timeline = std::make_shared<const audio::TimelinePair>(audio::new_timeline(1, builder.build(), {}, {}));
    setup.sources = {source};
    setup.track_chains.resize(1);
    setup.aidi_audio = {fake.fakes.aidi->aidi_cached_render(0, source)};
    setup.aidi_marks.resize(1);
    setup.audio_lanes = std::make_shared<const audio::AudioTrackSet>();
    setup.bus_graph = std::make_shared<const audio::BusGraph>();
    setup.sample_rate = 44100;

    {
        // A cancelled render says so, with the notes.
        BounceTarget again{0, std::nullopt, false};
        auto cancelled_job = prepare_bounce_render(setup, again);
        ASSERT_TRUE(cancelled_job);
        std::atomic<bool> stop{true};
        BounceRender cancelled = render_bounce(std::move(*cancelled_job), fake.audio, stop, {});
        ASSERT_FALSE(cancelled.samples);
        EXPECT_EQ(cancelled.samples.error(), "cancelled");
        EXPECT_EQ(cancelled.notes, (std::vector<std::string>{std::string(kNoSoundFontNote)}));
    }
    BounceTarget target{0, std::nullopt, false};
    auto job = prepare_bounce_render(std::move(setup), target);
    ASSERT_TRUE(job);
    EXPECT_TRUE(target.contains_ai);
    std::atomic<bool> cancel{false};
    std::vector<double> progress;
    BounceRender out = render_bounce(std::move(*job), fake.audio, cancel, [&](double f) { progress.push_back(f); });
    ASSERT_TRUE(out.samples) << out.samples.error();
    EXPECT_EQ(out.notes, (std::vector<std::string>{std::string(kNoSoundFontNote)}));
    // Every fraction the engine reports reaches the sink: one per 100 blocks while the song
    // plays (2 s at 44100 Hz is 173 blocks), then 1.
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress.back(), 1.0);

    base::testing::TempFolder dir("bounce-sine");
    ASSERT_TRUE(audio::testing::write_floats(dir.path / "out.f32", out.samples->samples));
    const std::string script =
        "import numpy as np\n"
        "x = np.fromfile('out.f32', dtype=np.float32).astype(np.float64).reshape(-1, 2)\n"
        "rate = 44100\n"
        "assert len(x) >= int(1.9 * rate), len(x)\n"
        "left = x[int(0.2 * rate):int(1.8 * rate), 0]\n"
        "spectrum = np.abs(np.fft.rfft(left * np.hanning(len(left))))\n"
        "peak = np.fft.rfftfreq(len(left), 1 / rate)[np.argmax(spectrum)]\n"
        "level = 20 * np.log10(np.sqrt(np.mean(left ** 2)) / (0.5 / np.sqrt(2)))\n"
        "print('peak', peak, 'Hz, level', level, 'dB')\n"
        "sys.exit(0 if abs(peak - 1000) < 5 and abs(level) < 0.1 else 1)\n";
    EXPECT_EQ(audio::testing::run_python_script(*python, dir.path, script), 0);
}

}  // namespace
}  // namespace ortle::desktop::bounce_job_test

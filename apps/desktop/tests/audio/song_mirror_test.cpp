// The song side of the engine mirror: timelines and their generation, the song update while
// playing and while counting in, installing a document, the practice state and forgetting the
// mirror.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "audio/controller_actions.hpp"
#include "audio/song_mirror.hpp"
#include "audio/sound_sources.hpp"
#include "fake_audio.hpp"
#include "ortle/audio/engine/engine_command.hpp"
#include "song_builder.hpp"

namespace ortle::desktop::song_mirror_test {
namespace {

using testing::FakeAudio;

core::Song three_bars() {
    core::testing::SongBuilder builder;
    builder.bars(3, 16).tempo(120).guitar().bass();
    return builder.build();
}

struct Rig {
    Rig() : engine(testing::run_fake_engine(*fake.opener, fake.audio)) {}
    // The engine reports that it plays the stored timeline at `ticks`.
    void engine_at(double ticks, bool playing, bool counting_in) {
        audio::PlayerStatus& status = *engine.engine->player_status;
        status.timeline_generation.store(fake.audio.core.lock()->timeline->generation);
        status.position.store(ticks);
        status.playing.store(playing ? 1 : 0);
        status.counting_in.store(counting_in ? 1 : 0);
    }
    std::vector<std::string> sent() { return engine.take_command_names(); }
    FakeAudio fake;
    audio::testing::FakeEngine& engine;
};

TEST(SongMirror, AnEditWhilePlayingGoesOnFromTheSamePlaceAndNotWhileCountingIn) {
    const struct {
        bool playing, counting_in;
        bool plays_again;
    } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        Rig rig;
        install_song_in_engine(rig.fake.audio, three_bars(), {}, {});
        const MixEntry mixes[] = {{0, true, false, 90, std::nullopt}, {1, false, false, 100, 20}};
        set_track_mixes(rig.fake.audio, mixes);
        rig.fake.audio.core.lock()->play_tracks = std::vector<std::uint16_t>{1};
        (void)rig.engine.take_commands();
        rig.engine_at(3840.0, c.playing, c.counting_in);
        const std::uint64_t before = rig.fake.audio.core.lock()->timeline_generation;
        send_song_update(rig.fake.audio, three_bars(), {}, {});
        auto sent = rig.engine.take_commands();
        std::vector<std::string> names;
        for (const auto& s : sent) names.emplace_back(audio::engine_command_name(s));
        std::vector<std::string> expected = {"SetTimeline", "SetTransport", "SetTrackMix", "SetTrackMix"};
        if (c.plays_again) expected.push_back("Play");
        EXPECT_EQ(names, expected) << c.playing << c.counting_in;
        if (c.plays_again) {
            const auto& play = std::get<audio::cmd::Play>(sent.back().payload);
            EXPECT_EQ(play.start, 3840.0);
            EXPECT_EQ(play.tracks, (std::vector<std::uint16_t>{1}));
        }
        const auto core = rig.fake.audio.core.lock();
        EXPECT_EQ(core->timeline_generation, before + 1);
        EXPECT_EQ(std::get<audio::cmd::SetTimeline>(sent[0].payload).timeline->generation, before + 1);
    }
}

// Three tracks with bends, settings, tempo changes and a repeat; the fret at space 5 of track 1,
// and, with `slower`, one more tempo change on track 0.
core::Song pushed_song(std::uint8_t fret, bool slower) {
    core::testing::SongBuilder builder;
    builder.bars(4, 16).tempo(100).guitar().bass().guitar();
    for (std::uint32_t s = 0; s < 64; s += 2) builder.fret(0, s, s % 6, static_cast<std::uint8_t>(s % 12));
    for (std::uint32_t s = 1; s < 64; s += 4) builder.fret(1, s, s % 4, 3);
    for (std::uint32_t s = 0; s < 64; s += 3) builder.fret(2, s, 2, 5);
    builder.fret(1, 5, 1, fret);
    builder.letter(0, 3, 1, 'b').letter(2, 7, 2, 'b').effect(1, 8, core::EffectKind::Pan, 30);
    builder.effect(2, 20, core::EffectKind::Tempo, 140);
    if (slower) builder.effect(0, 40, core::EffectKind::Tempo, 90);
    builder.bar_marks(1, core::kBarCloseRepeat, 2);
    return builder.build();
}

// The timeline the engine was sent last, with the generation left aside.
audio::TimelinePair last_timeline(Rig& rig) {
    const auto sent = rig.engine.take_commands();
    for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
        if (const auto* set = std::get_if<audio::cmd::SetTimeline>(&it->payload)) {
            audio::TimelinePair pair = *set->timeline;
            pair.generation = 0;
            return pair;
        }
    }
    ADD_FAILURE() << "no timeline was sent";
    return {};
}

// The timeline built whole from the song, as a push without revisions builds it.
audio::TimelinePair whole_timeline(const core::Song& song) {
    FakeAudio fake;
    send_song_update(fake.audio, song, {}, {});
    audio::TimelinePair pair = *fake.audio.core.lock()->timeline;
    pair.generation = 0;
    return pair;
}

// After a push, a push of the song with one track changed renders and lays out that track
// alone and gives the engine exactly the timeline a whole build gives; so does a change of one
// track's tempo (which every track plays by), a changed track name, and the same revisions of
// another document.
TEST(SongMirror, APushAfterAnEditOfOneTrackSendsWhatAWholeBuildSends) {
    Rig rig;
    core::Song song = pushed_song(3, false);
    SongRevisions revisions{7, 1, {2, 3, 4}};
    install_song_in_engine(rig.fake.audio, song, {}, {}, revisions);
    EXPECT_EQ(last_timeline(rig), whole_timeline(song));
    const audio::TimelineMade first = rig.fake.audio.core.lock()->kept_timeline.made;

    song = pushed_song(9, false);
    revisions.tracks[1] = 5;
    send_song_update(rig.fake.audio, song, {}, {}, revisions);
    EXPECT_EQ(last_timeline(rig), whole_timeline(song));
    {
        const audio::TimelineMade& made = rig.fake.audio.core.lock()->kept_timeline.made;
        EXPECT_EQ(made.main[0], first.main[0]);
        EXPECT_EQ(made.written[2], first.written[2]);
        EXPECT_NE(made.main[1], first.main[1]);
    }

    const std::vector<std::function<void()>> changes = {
        [&] {
            song = pushed_song(9, true);  // a tempo change on track 0, which every track plays by
            revisions.tracks[0] = 6;
        },
        [&] { song.tracks[2].transpose += 2; },  // a capo: the engine's copy, the same revision
        [&] {
            song.tracks[0].midi_channel = 2;  // the automatic channels of the others move
            revisions.tracks[0] = 9;
        },
        [&] {
            song.tracks[2].notes[9 * core::kSpaceBytes] = core::kCellFret | 1;
            revisions.document = 8;  // another document with the same revision numbers
        },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        changes[i]();
        send_song_update(rig.fake.audio, song, {}, {}, revisions);
        EXPECT_EQ(last_timeline(rig), whole_timeline(song)) << i;
    }
}

TEST(SongMirror, WithoutAnEngineTheTimelineIsStillBuiltAndNumbered) {
    FakeAudio fake;
    send_song_update(fake.audio, three_bars(), {}, {});
    send_song_update(fake.audio, three_bars(), {}, {});
    const auto core = fake.audio.core.lock();
    EXPECT_EQ(core->timeline_generation, 2u);
    ASSERT_TRUE(core->timeline);
    EXPECT_EQ(core->timeline->generation, 2u);
    EXPECT_EQ(core->bar_starts, (std::vector<std::int32_t>{0, 16, 32}));
    ASSERT_EQ(core->open_strings.size(), 2u);
    EXPECT_EQ(core->open_strings[0], (std::vector<std::uint16_t>{40, 45, 50, 55, 59, 64}));
}

TEST(SongMirror, InstallingCutsTheListsTurnsTheLoopOffAndForgetsTheMixes) {
    Rig rig;
    {
        auto core = rig.fake.audio.core.lock();
        core->transport.loop = std::pair(0.0, 3840.0);
        core->transport.speed = 0.75;
        core->transport.metronome = true;
        core->track_mixes = {{0, true, false, 100, std::nullopt}};
        core->play_tracks = std::vector<std::uint16_t>{0};
        core->sources.assign(4, project::MidiOut{"Loop", std::nullopt});
        core->track_chains.resize(4);
        core->chain_meters.resize(1);
    }
    AidiRenderEntry entry;
    entry.audio = std::make_shared<const std::vector<float>>(10, 0.0f);
    rig.fake.fakes.aidi->store_aidi_render(0, std::move(entry));
    install_song_in_engine(rig.fake.audio, three_bars(), {}, {});
    EXPECT_EQ(rig.sent(), (std::vector<std::string>{"SetTimeline"}));
    const auto core = rig.fake.audio.core.lock();
    EXPECT_FALSE(core->transport.loop);
    EXPECT_EQ(core->transport.speed, 0.75);
    EXPECT_TRUE(core->transport.metronome);
    EXPECT_TRUE(core->track_mixes.empty());
    EXPECT_FALSE(core->play_tracks);
    EXPECT_EQ(core->sources.size(), 2u);
    EXPECT_EQ(core->track_chains.size(), 2u);
    EXPECT_EQ(core->chain_meters.size(), 1u);  // shorter lists stay as they are
    EXPECT_FALSE(rig.fake.fakes.aidi->aidi_render_entry(0));
}

// The engine's rack builds nothing: a song with more tracks than the rack has slots goes with a
// source for each slot it adds, built here, and a song of as many tracks or fewer with none.
TEST(SongMirror, ASongThatGrowsTheRackGoesWithTheNewSlotsSources) {
    const auto song_of = [](std::size_t guitars) {
        core::testing::SongBuilder builder;
        builder.bars(3, 16).tempo(120);
        for (std::size_t i = 0; i < guitars; ++i) builder.guitar();
        return builder.build();
    };
    const struct {
        const char* what;
        std::size_t tracks;
        bool install;  // else an edit's update
        std::size_t added;
    } steps[] = {
        {"the first song", 2, true, 2},     {"an edit", 2, false, 0},       {"a track added", 3, false, 1},
        {"a smaller song", 1, true, 0},     {"a larger song", 5, true, 4},  {"the same size", 5, true, 0},
    };
    Rig rig;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.install) {
            install_song_in_engine(rig.fake.audio, song_of(step.tracks), {}, {});
        } else {
            send_song_update(rig.fake.audio, song_of(step.tracks), {}, {});
        }
        std::size_t timelines = 0;
        for (const audio::EngineCommand& command : rig.engine.take_commands()) {
            const auto* set = std::get_if<audio::cmd::SetTimeline>(&command.payload);
            if (set == nullptr) continue;
            ++timelines;
            ASSERT_EQ(set->added_sources.size(), step.added);
            for (const auto& source : set->added_sources) EXPECT_TRUE(source);
        }
        EXPECT_EQ(timelines, 1u);
    }
}

TEST(SongMirror, ThePracticeStateIsKeptAndSentBackWhole) {
    Rig rig;
    PracticeState state = track_mix_snapshot(rig.fake.audio);
    EXPECT_EQ(state.speed, 1.0);
    EXPECT_EQ(state.stretch, SlowDownQuality::Balanced);
    state.loop = std::pair(240.0, 960.0);
    state.speed = 0.5;
    state.stretch = SlowDownQuality::Best;
    state.mixes = {{1, false, true, 80, 64}, {0, false, false, 127, std::nullopt}};
    restore_practice_state(rig.fake.audio, state);
    EXPECT_EQ(rig.sent(), (std::vector<std::string>{"SetTransport", "SetTrackMix", "SetTrackMix"}));
    EXPECT_EQ(track_mix_snapshot(rig.fake.audio), state);
    EXPECT_EQ(rig.fake.audio.core.lock()->transport.stretch, 2);
}

TEST(SongMirror, ForgettingTheMirrorSendsEverySourceAndChainAgain) {
    Rig rig;
    rig.fake.audio.core.lock()->instruments_dir = rig.fake.temp.path;
    const std::vector<project::SoundSource> sources = {project::BuiltIn{}, project::Sampler{"Nylon"}};
    (void)push_sound_sources(rig.fake.audio, sources);
    {
        auto core = rig.fake.audio.core.lock();
        core->track_chains = {{}, {project::EffectSpec{}}};
        core->audio_track_chains = {project::EffectChain{}};
        core->master_chain = project::EffectChain{};
    }
    (void)rig.engine.take_commands();
    forget_engine_mirror(rig.fake.audio);
    {
        const auto core = rig.fake.audio.core.lock();
        EXPECT_EQ(core->sources, (std::vector<project::SoundSource>(2, project::BuiltIn{})));
        EXPECT_EQ(core->track_chains, (std::vector<project::EffectChain>(2)));
        EXPECT_TRUE(core->audio_track_chains.empty());
        EXPECT_FALSE(core->master_chain);
    }
    (void)push_sound_sources(rig.fake.audio, sources);
    EXPECT_EQ(rig.sent(), (std::vector<std::string>{"SetSource"}));
}

TEST(SongMirror, PolymeterMetersBecomeAccentPeriodsAndSteps) {
    project::Polymeter region{16, 64, {{"t-1", 4, 4}, {"t-2", 3, 4}, {"t-3", 7, 8}, {"t-4", 5, 0}}};
    const auto regions = polymeter_regions({region});
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].start, 16u);
    EXPECT_EQ(regions[0].end, 64u);
    const std::pair<std::uint32_t, std::uint32_t> expected[] = {{16, 4}, {12, 4}, {14, 2}, {0, 0}};
    ASSERT_EQ(regions[0].meters.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(regions[0].meters[i].accent_period, expected[i].first) << i;
        EXPECT_EQ(regions[0].meters[i].step, expected[i].second) << i;
    }
    // Stored regions change the next timeline's clicks, and nothing is sent for them.
    Rig rig;
    send_song_update(rig.fake.audio, three_bars(), {}, {});
    const std::size_t plain = rig.fake.audio.core.lock()->timeline->main.clicks.size();
    (void)rig.engine.take_commands();
    store_polymeters(rig.fake.audio, {{0, 48, {{"t-1", 7, 8}}}});
    EXPECT_TRUE(rig.engine.take_commands().empty());
    send_song_update(rig.fake.audio, three_bars(), {}, {});
    EXPECT_EQ(plain, 12u);
    EXPECT_EQ(rig.fake.audio.core.lock()->timeline->main.clicks.size(), 24u);  // 48 spaces of eighths
}

}  // namespace
}  // namespace ortle::desktop::song_mirror_test

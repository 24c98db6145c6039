// The tracks' instruments in the engine: only changed sources are built and sent, failures fall
// back to the built-in sound with their message and are tried again, and kit pads fail one by one.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio/song_mirror.hpp"
#include "audio/sound_sources.hpp"
#include "fake_audio.hpp"
#include "ortle/audio/engine/engine_command.hpp"
#include "ortle/audio/player/sources.hpp"

namespace ortle::desktop::sound_sources_test {
namespace {

using project::SoundSource;
using testing::FakeAudio;

// Only the format and the name are set and the rest keeps its defaults, so two calls with the same
// name give refs that compare equal. The tests rely on this when they push a plug-in twice and
// expect no second command.
project::PluginRef plugin_named(std::string name) {
    project::PluginRef ref;
    ref.format = "vst3";
    ref.name = std::move(name);
    return ref;
}

// The tracks of the SetSource commands queued since the last look.
std::vector<std::uint16_t> sent_tracks(audio::testing::FakeEngine& engine) {
    std::vector<std::uint16_t> tracks;
    // Taking the commands empties the queue, so each call sees only what was queued after the one
    // before. A test that wants to look at a push by itself has to drain the queue first.
    for (audio::EngineCommand& c : engine.take_commands()) {
        auto* source = std::get_if<audio::cmd::SetSource>(&c.payload);
        // A command of another kind fails the test here, so an empty result also means that
        // nothing else was queued. It has to be an EXPECT, because ASSERT can't be used in a
        // function that returns a value, and so the null check below is still needed.
        EXPECT_NE(source, nullptr) << audio::engine_command_name(c);
        // Slots count from 0 while the messages count tracks from 1: slot 1 here is "Track 2" in a
        // message.
        if (source != nullptr) tracks.push_back(source->slot);
    }
    return tracks;
}

struct Rig {
    Rig() : engine(testing::run_fake_engine(*fake.opener, fake.audio)) {
        // Samplers are looked up under this folder. A test that needs them to fail resets it after
        // the Rig is built.
        fake.audio.core.lock()->instruments_dir = fake.temp.path / "instruments";
    }
    // Returns the messages of the sources that failed, so an empty list means that every source
    // was accepted.
    std::vector<std::string> push(const std::vector<SoundSource>& sources) {
        return push_sound_sources(fake.audio, sources);
    }
    // Must stay declared before `engine`: members are initialized in the order of declaration, and
    // the engine is started from the opener and the audio state in here.
    FakeAudio fake;
    audio::testing::FakeEngine& engine;
};

TEST(SoundSources, EqualityIsFieldByFieldAndANanNeverEquals) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each unequal pair differs in one place only: an optional channel that is missing, the NaN,
    // the last number of a kit pad (0 and 1), the last number of an AiDi source (7 and 8), or the
    // kind of source although both are called "Nylon".
    const struct {
        SoundSource a, b;
        bool equal;
    } cases[] = {
        {project::BuiltIn{}, project::BuiltIn{}, true},
        {project::MidiOut{"Loop", 2}, project::MidiOut{"Loop", 2}, true},
        {project::MidiOut{"Loop", 2}, project::MidiOut{"Loop", std::nullopt}, false},
        {project::External{"Loop", 1, 2, 64, -3.0f}, project::External{"Loop", 1, 2, 64, -3.0f}, true},
        {project::External{"Loop", 1, 2, 64, nan}, project::External{"Loop", 1, 2, 64, nan}, false},
        {project::Kit{{{36, "k.wav", {}, 0.0f, 0.0f, 0}}}, project::Kit{{{36, "k.wav", {}, 0.0f, 0.0f, 1}}}, false},
        {project::AiDi{"Tele", project::AiDiMode::Render, "b", std::nullopt, 7},
         project::AiDi{"Tele", project::AiDiMode::Render, "b", std::nullopt, 8}, false},
        {project::Sample{"a.wav", {{"gain", 1.0f}}}, project::Sample{"a.wav", {{"gain", 1.0f}}}, true},
        {project::Sampler{"Nylon"}, project::Instrument{"Nylon", {}}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(sound_source_equal(c.a, c.b), c.equal) << project::debug_text(c.a);
}

TEST(SoundSources, PushingTheSameListTwiceSendsNothingTheSecondTime) {
    Rig rig;
    const std::vector<SoundSource> sources = {
        project::BuiltIn{},
        project::Sampler{"Nylon"},
        project::MidiOut{"Loop", 3},
        project::Instrument{"epiano", {}},
        project::Plugin{plugin_named("Synth"), std::nullopt},
        project::Kit{{{36, "kick.wav", {}, 0.0f, 0.0f, 0}}},
    };
    EXPECT_TRUE(rig.push(sources).empty());
    // Slot 0 is missing because a new track already counts as built-in, so only the five other
    // sources have to be sent.
    EXPECT_EQ(sent_tracks(rig.engine), (std::vector<std::uint16_t>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(rig.push(sources).empty());
    // The second push finds each source equal to the one kept from the first push, so no slot is
    // sent again.
    EXPECT_TRUE(sent_tracks(rig.engine).empty());
    // The plug-in was started (outside the lock) both times, before its instrument was built once.
    EXPECT_EQ(rig.fake.fakes.plugins->synced, (std::vector<std::string>{"Synth@48000", "Synth@48000"}));
    EXPECT_EQ(rig.fake.fakes.plugins->built, (std::vector<std::string>{"instrument Synth"}));
}

TEST(SoundSources, AChangeOfAPlugInsInputAloneSendsNothing) {
    Rig rig;
    EXPECT_TRUE(rig.push({project::Plugin{plugin_named("Synth"), "b-1"}}).empty());
    EXPECT_EQ(sent_tracks(rig.engine).size(), 1u);
    EXPECT_TRUE(rig.push({project::Plugin{plugin_named("Synth"), "b-2"}}).empty());
    EXPECT_TRUE(sent_tracks(rig.engine).empty());
    const auto core = rig.fake.audio.core.lock();
    // The new input is kept in the mirror even though the engine gets no command for it, so
    // silence in the queue doesn't mean that the pushed list was dropped.
    EXPECT_EQ(std::get<project::Plugin>(core->sources[0]).input_from, "b-2");
}

TEST(SoundSources, AFailingSourceFallsBackOnlyWhenTheOldOneWasNotBuiltInAndIsTriedAgain) {
    const struct {
        const char* name;
        SoundSource before;
        bool fallback_sent;
    } cases[] = {
        {"from the built-in sound", project::BuiltIn{}, false},
        {"from a MIDI port", project::MidiOut{"Loop", std::nullopt}, true},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.fake.audio.core.lock()->instruments_dir.reset();
        (void)rig.push({project::BuiltIn{}, c.before});
        (void)rig.engine.take_commands();
        // Without an instruments folder the sampler can't be built. It sits in the second track,
        // so it is slot 1 in the commands and "Track 2" in the message.
        const std::vector<SoundSource> failing = {project::BuiltIn{}, project::Sampler{"Nylon"}};
        const std::vector<std::string> expected = {"Track 2: the instruments folder is unavailable"};
        EXPECT_EQ(rig.push(failing), expected) << c.name;
        // With a MIDI port before, the engine would go on playing the old source, so a built-in
        // one is sent in its place. With the built-in sound before, there is nothing to replace.
        EXPECT_EQ(sent_tracks(rig.engine), c.fallback_sent ? std::vector<std::uint16_t>{1} : std::vector<std::uint16_t>{})
            << c.name;
        // The mirror keeps what really plays and not what was asked for. This is why the same list
        // still differs from it on the next push, and the sampler is tried again.
        EXPECT_TRUE(std::holds_alternative<project::BuiltIn>(rig.fake.audio.core.lock()->sources[1])) << c.name;
        // The same list again: built again, refused again, nothing to fall back from.
        EXPECT_EQ(rig.push(failing), expected) << c.name;
        // The first failure already left the built-in sound in the slot, so the second one gives
        // the message but no command.
        EXPECT_TRUE(sent_tracks(rig.engine).empty()) << c.name;
    }
}

TEST(SoundSources, TheLoadersSentencesComeWithTheirTrackNumbers) {
    Rig rig;
    // The fakes refuse by name. "Nylon" is refused for both the sampler and the live AiDi track,
    // as both load that profile.
    rig.fake.fakes.instruments->refused = {"Nylon", "lost.wav", "tape-cello"};
    rig.fake.fakes.plugins->refused = {"Synth"};
    const std::vector<SoundSource> sources = {
        project::Sampler{"Nylon"},
        project::Sampler{"../../elsewhere"},
        project::Sample{"lost.wav", {}},
        project::Instrument{"tape-cello", {}},
        project::Plugin{plugin_named("Synth"), std::nullopt},
        project::MidiOut{"Gone", std::nullopt},
        project::AiDi{"Nylon", project::AiDiMode::Live, "b", std::nullopt, 0},
    };
    // One failure doesn't stop the others: all seven tracks are tried, and the messages come in
    // track order.
    EXPECT_EQ(rig.push(sources), (std::vector<std::string>{
                                     "Track 1: instrument \"Nylon\": cannot load Nylon",
                                     "Track 2: instrument \"../../elsewhere\": that name leaves the instruments folder",
                                     "Track 3: sample instrument: cannot load lost.wav",
                                     "Track 4: no built-in instrument \"tape-cello\"",
                                     "Track 5: Synth: the host did not start",
                                     "Track 6: MIDI port \"Gone\" isn't connected. Available: USB MIDI 1, Loop.",
                                     "Track 7: instrument \"Nylon\": cannot load Nylon",
                                 }));
    // All the slots were still built-in before this push, so no failure needs a fallback command.
    EXPECT_TRUE(sent_tracks(rig.engine).empty());
    // The profile that climbs out of the folder was never handed to the loader.
    for (const std::string& load : rig.fake.fakes.instruments->loaded)
        EXPECT_EQ(load.find("elsewhere"), std::string::npos) << load;
}

TEST(SoundSources, KitPadsFailOneByOne) {
    Rig rig;
    rig.fake.fakes.instruments->refused = {"snare.wav", "hat.wav"};
    const project::Kit kit{{{36, "kick.wav", {}, 0.0f, 0.0f, 0},
                            {38, "snare.wav", {}, 0.0f, 0.0f, 0},
                            {42, "hat.wav", {}, 0.0f, 0.0f, 1}}};
    // A pad is named by its note, and each refused pad adds a message of its own under the same
    // track.
    EXPECT_EQ(rig.push({project::BuiltIn{}, kit}),
              (std::vector<std::string>{"Track 2: drum kit pad 38: cannot load snare.wav",
                                        "Track 2: drum kit pad 42: cannot load hat.wav"}));
    EXPECT_EQ(sent_tracks(rig.engine), (std::vector<std::uint16_t>{1}));
    // Of the three pads only the kick on 36 loaded, and the kit is still built and sent once with
    // that one pad.
    EXPECT_EQ(rig.fake.fakes.instruments->kit_pads_played, (std::vector<std::size_t>{1}));
    // Losing pads is not a failure of the source: the mirror keeps the kit instead of falling back
    // to the built-in sound.
    EXPECT_TRUE(std::holds_alternative<project::Kit>(rig.fake.audio.core.lock()->sources[1]));
}

TEST(SoundSources, NewTracksAndRemovedTracks) {
    Rig rig;
    // A new track with the built-in source sends nothing, one with another source one command.
    EXPECT_TRUE(rig.push({project::BuiltIn{}, project::Sampler{"Nylon"}, project::BuiltIn{}}).empty());
    EXPECT_EQ(sent_tracks(rig.engine), (std::vector<std::uint16_t>{1}));
    // Removing tracks shortens the mirror and sends nothing for them.
    EXPECT_TRUE(rig.push({project::BuiltIn{}}).empty());
    EXPECT_TRUE(sent_tracks(rig.engine).empty());
    EXPECT_EQ(rig.fake.audio.core.lock()->sources.size(), 1u);
    // Coming back, the track is new again.
    EXPECT_TRUE(rig.push({project::BuiltIn{}, project::Sampler{"Nylon"}}).empty());
    // The sampler is the same as before the removal, but shortening the mirror dropped its entry,
    // so it is compared with the built-in sound and sent again.
    EXPECT_EQ(sent_tracks(rig.engine), (std::vector<std::uint16_t>{1}));
}

TEST(SoundSources, WithoutAnEngineTheListWaitsForTheNextEngine) {
    // A bare FakeAudio is used because Rig starts an engine in its constructor.
    FakeAudio fake;
    fake.audio.core.lock()->instruments_dir = fake.temp.path / "instruments";
    const std::vector<SoundSource> sources = {project::Sampler{"Nylon"}, project::BuiltIn{},
                                              project::Plugin{plugin_named("Synth"), std::nullopt}};
    EXPECT_TRUE(push_sound_sources(fake.audio, sources).empty());
    // The list is stored as it was pushed, including the sources that nothing has built yet.
    // Starting an engine later works from this copy.
    EXPECT_EQ(fake.audio.core.lock()->sources, sources);
    EXPECT_TRUE(fake.fakes.plugins->synced.empty());  // no rate to start it at
    fake.opener->answers = {audio::testing::FakeDevice{}};
    auto engine = fake.opener->open(nullptr, {});
    ASSERT_TRUE(engine);
    EXPECT_TRUE(start_engine(fake.audio, *engine).empty());
    std::vector<std::uint16_t> tracks;
    // Commands of other kinds are skipped here, where sent_tracks would report them as failures,
    // because starting an engine may queue more than sources.
    for (audio::EngineCommand& c : fake.opener->engines[0]->take_commands())
        if (auto* s = std::get_if<audio::cmd::SetSource>(&c.payload)) tracks.push_back(s->slot);
    // A new engine's slots start with the built-in sound, so slot 1 needs no command.
    EXPECT_EQ(tracks, (std::vector<std::uint16_t>{0, 2}));
    EXPECT_EQ(fake.audio.core.lock()->sources, sources);
}

TEST(SoundSources, AnAiDiTrackPlaysItsRenderOnceTheMirrorForgetsIt) {
    Rig rig;
    const std::vector<SoundSource> sources = {project::AiDi{"Tele", project::AiDiMode::Render, "b", "warm", 3}};
    EXPECT_TRUE(rig.push(sources).empty());
    auto first = rig.engine.take_commands();
    ASSERT_EQ(first.size(), 1u);
    // The raw pointer is only borrowed: the command in `first` still owns the source. The cast
    // gives null when the source isn't a SamplePlayer, which is how the test tells the sampler
    // from a render.
    EXPECT_EQ(dynamic_cast<audio::SamplePlayer*>(std::get<audio::cmd::SetSource>(first[0].payload).source.get()),
              nullptr);  // no render yet: the profile's sampler
    AidiRenderEntry entry;
    // The entry carries the source it was rendered for, here the same one the track is pushed
    // with.
    entry.source = sources[0];
    entry.audio = std::make_shared<const std::vector<float>>(48000, 0.25f);
    entry.rendered = true;
    rig.fake.fakes.aidi->store_aidi_render(0, std::move(entry));
    EXPECT_TRUE(rig.push(sources).empty());
    EXPECT_TRUE(rig.engine.take_commands().empty());  // the source itself did not change
    // Storing a render leaves the source equal to the mirrored one, so a push alone would never
    // pick it up. Forgetting the slot makes the next push build it again, and this time the render
    // is there.
    forget_track_source(rig.fake.audio, 0);
    forget_track_source(rig.fake.audio, 9);  // past the end: nothing
    EXPECT_TRUE(rig.push(sources).empty());
    auto second = rig.engine.take_commands();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(dynamic_cast<audio::SamplePlayer*>(std::get<audio::cmd::SetSource>(second[0].payload).source.get()),
              nullptr);
}

}  // namespace
}  // namespace ortle::desktop::sound_sources_test

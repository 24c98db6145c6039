// The audio side's start-up, the engine start that re-sends the mirror, and send_to_engine.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "audio/audio_settings.hpp"
#include "audio/audio_state.hpp"
#include "fake_audio.hpp"
#include "file_bytes.hpp"
#include "ortle/audio/engine/engine_command.hpp"
#include "ortle/audio/timeline/timeline.hpp"

namespace ortle::desktop::audio_state_test {
namespace {

using testing::FakeAudio;
using audio::testing::FakeDevice;

// Drives the start-up, the engine start and the sending of commands through FakeAudio, whose
// opener gives scripted answers in place of real devices. A test first writes a settings file or
// fills fields of the core, then queues the opener's answers, and only then calls the function
// under test. Results are read from the core, from the opener's record of what it was asked to
// open, and from the events and crash lines. The core is reached through a lock, which the tests
// release before calling a function that takes the whole Audio.
void write_settings(FakeAudio& fake, const std::string& text) {
    // The data folder may not exist before start-up, and an ofstream does not create missing
    // folders.
    std::filesystem::create_directories(fake.data_folder);
    std::ofstream(fake.data_folder / "audio-settings.json") << text;
}

// Holds the lock for this one statement and returns a copy. Tests call it before they lock the
// core themselves.
std::optional<std::string> message(FakeAudio& fake) { return fake.audio.core.lock()->message; }
bool has_engine(FakeAudio& fake) { return fake.audio.core.lock()->engine != nullptr; }

TEST(AudioStartup, FindsItsFoldersAndSettingsAndOpensTheChosenDevice) {
    FakeAudio fake;
    write_settings(fake, R"({"setup": {"driver": "jack", "sampleRate": 48000, "bufferFrames": 256}})");
    fake.opener->answers = {FakeDevice{.output_device_name = "JACK (default)"}};
    audio_startup(fake.app(), fake.audio);

    // The entries are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(fake.opener->opened.size(), 1u);
    EXPECT_EQ(fake.opener->opened[0].driver, audio::kDriverJack);
    EXPECT_EQ(fake.opener->opened[0].sample_rate, 48000u);
    EXPECT_EQ(fake.opener->opened[0].buffer_frames, 256u);
    // The settings name no device, and the opener must see that as unset and not as an empty name.
    EXPECT_EQ(fake.opener->opened[0].device_name, std::nullopt);
    EXPECT_TRUE(has_engine(fake));
    {
        auto core = fake.audio.core.lock();
        EXPECT_EQ(core->instruments_dir, fake.data_folder / "instruments");
        // Start-up creates the instruments folder, but for recordings it only works out the path:
        // that folder must not appear yet.
        EXPECT_TRUE(std::filesystem::is_directory(fake.data_folder / "instruments"));
        EXPECT_EQ(core->recording_dir, fake.data_folder / "Recording");
        EXPECT_FALSE(std::filesystem::exists(fake.data_folder / "Recording"));
        EXPECT_EQ(core->settings_path, fake.data_folder / "audio-settings.json");
        EXPECT_EQ(core->config.setup.driver, "jack");
        // No General MIDI font in the resources: the engine still runs, the status says why it is silent.
        EXPECT_EQ(core->message, "Built-in SoundFont not found; playback will be silent.");
        EXPECT_EQ(core->soundfont_name, std::nullopt);
    }
    // One line is left for crash reports, made of the driver word, the device name and the sample
    // rate, joined by middle dots.
    EXPECT_EQ(fake.crash.lines(), (std::vector<std::pair<std::string, std::string>>{
                                      {"audio", "jack \u00b7 JACK (default) \u00b7 48000 Hz"}}));
    ASSERT_EQ(fake.events.named("audio-status").size(), 1u);
    // The event carries no status, just a JSON null.
    EXPECT_EQ(fake.events.named("audio-status")[0].payload, "null");
}

// Each case: the saved set-up (none: no file), the opener's answers, and what start-up ends with.
struct StartupCase {
    const char* name;
    std::optional<std::string> settings;
    std::vector<testing::ScriptedOpener::Answer> answers;
    // How many times the opener is asked: once for the default device, twice when a chosen set-up
    // fails.
    std::size_t opens;
    bool engine;
    std::optional<std::string> message;
};

// A second attempt is made only when the file chose something. With "jack" saved and the first
// answer an error, the default is opened next and the message quotes the first error in brackets.
// If that fails too, as after "hw:9", only the second error is kept. An invalid file counts as no
// choice, so it leads to a single attempt even though its text names a driver.
TEST(AudioStartup, FallsBackToTheSystemsAudioWithOneMessage) {
    // No case here has a font, yet only the last one expects this text: a message about the device
    // takes its place.
    const std::string no_font = "Built-in SoundFont not found; playback will be silent.";
    const StartupCase cases[] = {
        {"default fails", std::nullopt, {std::string("No audio output device found.")}, 1, false,
         "No audio output device found."},
        {"default fails, invalid file", std::string(R"({"setup": {"driver": "jack"},})"),
         {std::string("No audio output device found.")}, 1, false, "No audio output device found."},
        {"chosen fails, default runs", std::string(R"({"setup": {"driver": "jack"}})"),
         {std::string("JACK: no JACK server is running"), FakeDevice{}}, 2, true,
         "Couldn't open the chosen audio device (JACK: no JACK server is running); using the system's audio (ALSA)."},
        {"asio takes the fallback", std::string(R"({"setup": {"driver": "asio"}})"),
         {std::string("ASIO: This system has no ASIO drivers."), FakeDevice{}}, 2, true,
         "Couldn't open the chosen audio device (ASIO: This system has no ASIO drivers.); using the system's "
         "audio (ALSA)."},
        {"both fail", std::string(R"({"setup": {"device": "hw:9"}})"),
         {std::string("Audio device \"hw:9\" was not found."), std::string("No audio output device found.")}, 2,
         false, "No audio output device found."},
        {"default runs", std::string("{}"), {FakeDevice{}}, 1, true, no_font},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAudio fake;
        if (c.settings) write_settings(fake, *c.settings);
        fake.opener->answers.assign(c.answers.begin(), c.answers.end());
        audio_startup(fake.app(), fake.audio);
        EXPECT_EQ(fake.opener->opened.size(), c.opens);
        if (c.opens == 2) {
            // The fallback drops the whole saved set-up, not just the driver that failed.
            EXPECT_EQ(fake.opener->opened[1], audio::DeviceSetup{});
        }
        EXPECT_EQ(has_engine(fake), c.engine);
        EXPECT_EQ(message(fake), c.message);
        // Two attempts still end in one event, sent for the final outcome.
        EXPECT_EQ(fake.events.named("audio-status").size(), 1u);
        // Without an engine every engine command fails with the message.
        auto core = fake.audio.core.lock();
        if (!c.engine) {
            // send_to_engine works on the locked core, so the lock taken above stays held during
            // the call.
            auto sent = send_to_engine(*core, audio::cmd::Stop{});
            ASSERT_FALSE(sent);
            EXPECT_EQ(sent.error(), c.message);
        }
    }
}

// Nothing has run yet, so there is neither an engine nor a message. That state has its own text,
// which differs from the one after a failed start-up.
TEST(AudioStartup, CommandsBeforeTheEngineIsThereHearThatAudioIsStarting) {
    FakeAudio fake;
    {
        auto core = fake.audio.core.lock();
        auto sent = send_to_engine(*core, audio::cmd::Play{});
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error(), "Audio is still starting.");
    }
    // With no timeline in place the variant is 2, which is distinct from the 0 and 1 given when
    // there is one.
    EXPECT_EQ(shared_timeline(fake.audio).second, 2);
}

TEST(AudioStartup, LoadsTheGeneralMidiFontAndNamesItWhenTheEngineHoldsIt) {
    if (!std::filesystem::exists("/usr/share/sounds/sf2/FluidR3_GM.sf2"))
        GTEST_SKIP() << "fluid-soundfont-gm is not installed";
    FakeAudio fake(true);
    fake.opener->answers = {FakeDevice{}};
    audio_startup(fake.app(), fake.audio);
    ASSERT_EQ(fake.opener->with_soundfont.size(), 1u);
    // The opener was handed the font, so it must be loaded before the device is opened.
    EXPECT_TRUE(fake.opener->with_soundfont[0]);
    auto core = fake.audio.core.lock();
    EXPECT_NE(core->soundfont, nullptr);
    EXPECT_EQ(core->message, std::nullopt);
    // The fake engine holds no font, so none is named.
    EXPECT_EQ(core->soundfont_name, std::nullopt);
}

TEST(AudioStartup, WhatWaitsForTheStartUpFindsTheFontItLoaded) {
    if (!std::filesystem::exists("/usr/share/sounds/sf2/FluidR3_GM.sf2"))
        GTEST_SKIP() << "fluid-soundfont-gm is not installed";
    FakeAudio fake(true);
    fake.opener->answers = {FakeDevice{}};
    // No start-up running: nothing to wait for.
    wait_for_audio_startup(fake.audio);
    {
        std::lock_guard lock(fake.audio.loops.mutex);
        // The flag is set before the thread exists. Otherwise the wait below could run before the
        // thread does and return at once, as the call above did.
        fake.audio.loops.started = true;
    }
    std::thread startup([&] { audio_startup(fake.app(), fake.audio); });
    // Loading the font takes far longer than reaching this line: without the wait the font is
    // not there yet, and a device opened or a render made now would be silent.
    wait_for_audio_startup(fake.audio);
    // This must not be an ASSERT: leaving the test before the join would destroy a running thread,
    // which ends the whole program.
    EXPECT_NE(fake.audio.core.lock()->soundfont, nullptr);
    startup.join();
}

TEST(AudioStartup, AFontThatDoesNotLoadIsReported) {
    FakeAudio fake;
    // The file has the right name but the wrong content, so this takes the path of a failed load
    // and not that of a missing font.
    std::ofstream(fake.resource_folder / "soundfonts" / kGeneralMidiFontName) << "not a SoundFont";
    fake.opener->answers = {FakeDevice{}};
    audio_startup(fake.app(), fake.audio);
    const auto text = message(fake);
    ASSERT_TRUE(text);
    // rfind with position 0 tests for a prefix; the rest of the text is the loader's own and is
    // left open.
    EXPECT_EQ(text->rfind("SoundFont: ", 0), 0u) << *text;
    // A bad font does not stop the device from being opened; it is opened without one.
    EXPECT_FALSE(fake.opener->with_soundfont[0]);
}

TEST(StartEngine, SendsTheMirrorInItsOrderAndEmptiesWhatIsRebuilt) {
    FakeAudio fake;
    {
        auto core = fake.audio.core.lock();
        // Track 2 comes before track 0 on purpose, to show that mixes are sent in list order and
        // not sorted by track.
        core->track_mixes = {{2, true, false, 90, std::nullopt}, {0, false, true, 100, 20}};
        core->track_levels = {-3.0f, 0.0f};
        core->transport.speed = 0.5;
        core->transport.loop = std::pair(240.0, 960.0);
        // These fields stand for what an earlier engine was given. They are filled so that the
        // checks at the end can tell a rebuilt or emptied field from one that was never set.
        core->sources.resize(2);
        core->track_chains.resize(2);
        core->chain_meters.resize(2);
        core->master_chain = project::EffectChain{};
        core->launch_quantise_sent = 3;
    }
    fake.opener->answers = {FakeDevice{}};
    // The engine is opened directly, without audio_startup, so the commands recorded are those of
    // start_engine alone.
    auto engine = fake.opener->open(nullptr, {});
    ASSERT_TRUE(engine);
    // The returned list holds the problems met on the way; empty means there were none.
    EXPECT_TRUE(start_engine(fake.audio, *engine).empty());
    auto& sent = *fake.opener->engines[0];
    auto commands = sent.take_commands();
    std::vector<std::string> names;
    for (const auto& c : commands) names.emplace_back(audio::engine_command_name(c));
    // The indexes used below depend on this order: commands 1 and 2 are the two mixes, and command
    // 4 carries the session's ring.
    EXPECT_EQ(names, (std::vector<std::string>{"SetTransport", "SetTrackMix", "SetTrackMix", "SetTrackLevels",
                                               "SessionCommand", "SetMidiClock"}));
    const auto& transport = std::get<audio::cmd::SetTransport>(commands[0].payload);
    // The single loop pair (240, 960) of the mirror becomes a switch and two bounds in the
    // command.
    EXPECT_TRUE(transport.loop_on);
    EXPECT_EQ(transport.loop_start, 240.0);
    EXPECT_EQ(transport.loop_end, 960.0);
    EXPECT_EQ(transport.speed, 0.5);
    EXPECT_EQ(std::get<audio::cmd::SetTrackMix>(commands[1].payload).track, 2);
    EXPECT_EQ(std::get<audio::cmd::SetTrackMix>(commands[2].payload).pan, 20);
    EXPECT_EQ(std::get<audio::cmd::SetTrackLevels>(commands[3].payload).level_offsets_db,
              (std::vector<float>{-3.0f, 0.0f}));
    auto core = fake.audio.core.lock();
    // The sources and chains were pushed again: built-in sources and empty chains send nothing.
    EXPECT_EQ(core->sources.size(), 2u);
    // Two chains remain, both empty, so the list keeps one place for each track.
    EXPECT_EQ(core->track_chains, (std::vector<project::EffectChain>(2)));
    EXPECT_TRUE(core->chain_meters.empty());
    EXPECT_FALSE(core->master_chain.has_value());
    // The 3 noted for the earlier engine must not survive, since the new engine has not been sent
    // it.
    EXPECT_EQ(core->launch_quantise_sent, 255);
    EXPECT_EQ(core->track_mixes.size(), 2u);  // the mirror itself survives
    // The session reports into the ring whose receiving end the state kept.
    auto& events = std::get<audio::cmd::SetSessionEvents>(std::get<audio::cmd::SessionCommand>(commands[4].payload).command);
    ASSERT_TRUE(events.ring);
    audio::SessionEvent event;
    event.kind = audio::SessionEventKind::RecordingStarted;
    // An event pushed at the engine's end has to be counted at the end kept in the state, which
    // shows that both belong to the same ring.
    ASSERT_TRUE(events.ring->push(std::move(event)));
    ASSERT_TRUE(core->session_players.session_events);
    EXPECT_EQ(core->session_players.session_events->item_count(), 1u);
}

TEST(StartEngine, AClockPortThatIsGoneIsReportedWhileAudioRuns) {
    FakeAudio fake;
    {
        auto core = fake.audio.core.lock();
        core->config.midi_clock = "Gone";
    }
    fake.opener->answers = {FakeDevice{}};
    auto engine = fake.opener->open(nullptr, {});
    ASSERT_TRUE(engine);
    // The missing port comes back as text in the returned list, along with the ports that do
    // exist, and the engine is kept all the same.
    EXPECT_EQ(start_engine(fake.audio, *engine),
              (std::vector<std::string>{"MIDI clock: MIDI port \"Gone\" isn't connected. Available: USB MIDI 1, Loop."}));
    EXPECT_TRUE(has_engine(fake));
}

TEST(SendToEngine, TheSixteenthQueuedCommandAfterAFullRingIsRefused) {
    FakeAudio fake;
    fake.opener->answers = {FakeDevice{}};
    auto engine = fake.opener->open(nullptr, {});
    ASSERT_TRUE(engine);
    auto core = fake.audio.core.lock();
    // The engine is put in place by hand because start_engine would send commands of its own and
    // use up places in the ring.
    core->engine = *engine;
    // Nothing empties the ring meanwhile, so exactly kCommandRingCapacity commands fit and the
    // next one is refused with an error instead of waiting.
    for (std::uint64_t i = 0; i < audio::kCommandRingCapacity; ++i) ASSERT_TRUE(send_to_engine(*core, audio::cmd::Stop{}));
    auto refused = send_to_engine(*core, audio::cmd::Stop{});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "audio queue full");
}

TEST(SharedTimeline, TheVariantFollowsLoopAndRepeats) {
    FakeAudio fake;
    auto timeline = std::make_shared<const audio::TimelinePair>();
    // Either setting alone is enough for variant 1: a loop from 0 to 240, or ignored repeats
    // without a loop. Variant 0 needs both to be off.
    const std::pair<TransportSettings, std::uint8_t> cases[] = {
        {TransportSettings{}, 0},
        {TransportSettings{.loop = std::pair(0.0, 240.0)}, 1},
        {TransportSettings{.ignore_repeats = true}, 1},
    };
    for (const auto& [transport, code] : cases) {
        {
            auto core = fake.audio.core.lock();
            core->timeline = timeline;
            core->transport = transport;
        }
        const auto [shared, variant] = shared_timeline(fake.audio);
        // Shared pointers compare by address, so this demands the very timeline that was stored
        // and not an equal copy.
        EXPECT_EQ(shared, timeline);
        EXPECT_EQ(variant, code);
    }
}

}  // namespace
}  // namespace ortle::desktop::audio_state_test

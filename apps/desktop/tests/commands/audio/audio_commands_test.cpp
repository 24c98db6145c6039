// The audio commands through the dispatcher, on a scripted engine opener: the status, devices
// and inputs, the device choice, the MIDI clock, the transport, the practice mixer, input levels,
// note previews and Link.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "program/program.hpp"
#include "audio/audio_settings.hpp"
#include "dispatch/call.hpp"
#include "dispatch/task_pool.hpp"
#include "fake_audio.hpp"
#include "file_bytes.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "song_builder.hpp"

namespace ortle::desktop::audio_commands_test {
namespace {

using audio::testing::FakeDevice;

// A real Link instance joins every other one on the machine and may take its tempo, so the tests
// that enable one hold a lock on a shared file while they run: test runs from other build folders
// on the same machine then wait for each other (CTest's resource lock covers one run only).
class LinkMachineLock {
public:
    // Opening creates the file when it does not exist yet. O_CLOEXEC keeps the descriptor out of
    // programs started with exec, which would otherwise hold the lock for as long as they run.
    LinkMachineLock() : fd_(::open("/tmp/tunvale-live-link-tests.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
        // LOCK_EX blocks until the present holder lets go, so a test can wait here for another
        // test run to finish. When the file could not be opened the test goes on without the lock.
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    // The lock belongs to the open file, so closing its only descriptor releases it. The file
    // itself stays on disk for the next holder.
    ~LinkMachineLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would share the descriptor, and the first of the two to be destroyed would release
    // the lock while the other still counts on it.
    LinkMachineLock(const LinkMachineLock&) = delete;
    LinkMachineLock& operator=(const LinkMachineLock&) = delete;

private:
    // Negative when the open failed, which both the constructor and the destructor test for.
    int fd_;
};

// Link resets its session on its own thread once enabled, from the tempo it was made with: a
// tempo committed before that reset runs is replaced by the starting one. The tests that set a
// tempo right after enabling give the reset time to run first.
void let_link_settle() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }

// The program's commands over an Audio state on the scripted opener and the fake MIDI ports.
struct CommandRig {
    // Members are built from top to bottom and destroyed in reverse, and later ones refer to
    // earlier ones, so their order matters. The folder comes first and therefore outlives
    // everything that writes into it.
    base::testing::TempFolder temp{"audio-commands"};
    testing::RecordingEmitter events;
    // Shared with the Audio services, so a test can queue answers and device lists here after the
    // Audio state has been made.
    std::shared_ptr<testing::ScriptedOpener> opener = std::make_shared<testing::ScriptedOpener>();
    std::shared_ptr<audio::testing::FakeMidiPorts> midi = testing::kept_midi_ports();
    TaskPool pool{2, 2, "test"};
    App app{events};
    // Refers to the state that app's state store holds, so it has to be declared after app and is
    // valid only while app lives.
    Audio& audio;
    CommandSet commands{app};
    Dispatcher dispatcher{commands, pool};

    // The Audio state has to be managed before the subsystems are installed, because the
    // installation keeps one that is already there; that is how the scripted opener and fake ports
    // end up behind the commands.
    CommandRig() : audio(app.states().manage<Audio>(testing::fake_audio_services(temp.path, opener, midi, nullptr))) {
        install_subsystems(app, commands);  // keeps the Audio state made above
        // Commands that save settings write to this path, so it is set before any test can make a
        // call.
        audio.core.lock()->settings_path = settings_path();
    }
    // The destructor's body runs before any member is destroyed, so the pool's tasks are over
    // while the dispatcher, commands and app they use still exist.
    ~CommandRig() { pool.shut_down(); }

    std::filesystem::path settings_path() const { return temp.path / "audio-settings.json"; }
    // Runs one command the way the program does, through the dispatcher and the pool, and waits
    // for its outcome, so a test can look at the state and the engine's commands straight after.
    // The arguments have to be valid JSON text.
    Outcome call(std::string_view name, std::string_view args = "{}") {
        auto payload = json::parse_text(args);
        EXPECT_TRUE(payload) << args;
        return call_and_wait(dispatcher, name, std::move(*payload));
    }
    // Opens a fake engine and installs it as start-up does.
    audio::testing::FakeEngine& run_engine(FakeDevice device = {}, audio::DeviceSetup setup = {}) {
        return testing::run_fake_engine(*opener, audio, std::move(device), setup);
    }
    // Puts a timeline straight into the Audio state under its lock, without a command or an open
    // document. A second call replaces the first song, which the Link test uses to change the
    // tempo while Link is running.
    void song(std::uint16_t tempo = 120) {
        core::testing::SongBuilder builder;
        builder.tempo(tempo);
        auto built = builder.build();
        auto timeline = std::make_shared<audio::TimelinePair>(audio::build_timeline(3, built));
        auto core = audio.core.lock();
        core->timeline = timeline;
        // One track with six strings, given as the notes they sound when open. The last is as high
        // as 100 so that a fret on it can pass note 127.
        core->open_strings = {{40, 45, 50, 55, 59, 100}};
    }
};

// The JSON is compared as exact text, so key order and number format (1.0, not 1) count.
Outcome ok(std::string json) { return {true, std::move(json)}; }
// The sentence is written as a JSON string, so quotes and backslashes inside it are escaped just
// as in a real reply.
Outcome refused(const std::string& sentence) { return {false, json::write_compact(sentence)}; }

TEST(AudioCommands, StatusAndDeviceLists) {
    CommandRig rig;
    const auto status = rig.call("audio_status");
    ASSERT_TRUE(status.ok);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix and leaves the rest of the status open.
    EXPECT_EQ(status.json.rfind(R"x({"ready":false,"reconnecting":false,)x", 0), 0u) << status.json;

    rig.opener->device_lists[audio::kDriverJack] =
        std::vector<audio::DeviceEntry>{{"JACK (default)", true, 2, 2, {48000}, std::pair(16u, 8192u)}};
    rig.opener->device_lists[audio::kDriverDefault] =
        std::vector<audio::DeviceEntry>{{"default", true, 2, 0, {44100, 48000}, std::nullopt}};
    rig.opener->device_lists[audio::kDriverAsio] = base::fail("ASIO: This system has no ASIO drivers.");
    // Driver names are matched with their case: "asio" reaches the ASIO list and its error, while
    // "ASIO" gets the default driver's list. The third expectation is itself a call made while
    // this table is built, so the lists above must be filled first; it shows that an empty name
    // and "wasapi" answer alike.
    const std::pair<const char*, Outcome> cases[] = {
        {R"x({"driver": "jack"})x",
         ok(R"x([{"name":"JACK (default)","default":true,"outputChannels":2,"inputChannels":2,"sampleRates":[48000],"bufferRange":[16,8192]}])x")},
        {R"x({"driver": "ASIO"})x",
         ok(R"x([{"name":"default","default":true,"outputChannels":2,"inputChannels":0,"sampleRates":[44100,48000],"bufferRange":null}])x")},
        {R"x({"driver": ""})x", rig.call("audio_devices", R"x({"driver": "wasapi"})x")},
        {R"x({"driver": "asio"})x", refused("ASIO: This system has no ASIO drivers.")},
    };
    for (const auto& [args, expected] : cases) EXPECT_EQ(rig.call("audio_devices", args), expected) << args;

    // The entry holds the rate before the channel count and the reply has them the other way
    // round, so 48000 and 2 change places in the expected text.
    rig.opener->input_list = std::vector<audio::InputEntry>{{"default", 48000, 2, true}, {"hw:1", 44100, 8, false}};
    EXPECT_EQ(rig.call("audio_inputs"),
              ok(R"x([{"name":"default","channels":2,"sampleRate":48000,"isDefault":true},)x"
                 R"x({"name":"hw:1","channels":8,"sampleRate":44100,"isDefault":false}])x"));
    // A failed listing is passed on as the command's refusal, not turned into an empty list.
    rig.opener->input_list = base::fail("cannot list");
    EXPECT_EQ(rig.call("audio_inputs"), refused("cannot list"));
}

// Follows a successful change of device from the request to the engine and then to the settings
// file.
TEST(AudioCommands, ChoosingADeviceRunsItAndSavesIt) {
    CommandRig rig;
    rig.run_engine({.output_device_name = "default"});
    // Queued after run_engine, so it answers the opening that the command itself asks for.
    rig.opener->answers.push_back(FakeDevice{.output_device_name = "JACK (default)"});
    const auto reply = rig.call("set_audio_setup", R"x({"setup": {"driver": "jack", "bufferFrames": 256}})x");
    ASSERT_TRUE(reply.ok) << reply.json;
    EXPECT_NE(reply.json.find(R"x("deviceName":"JACK (default)")x"), std::string::npos) << reply.json;
    EXPECT_NE(reply.json.find(R"x("driver":"jack")x"), std::string::npos) << reply.json;
    // The old engine was stopped; the new one runs and the file holds the set-up exactly as received.
    EXPECT_EQ(rig.opener->engines[0]->take_command_names(), std::vector<std::string>{"Stop"});
    // The opener records each set-up it is asked for, the latest at the back.
    EXPECT_EQ(rig.opener->opened.back().driver, audio::kDriverJack);
    AudioConfig saved;
    // The device fields the request left out stay empty in the file; the name of the device that
    // was actually opened, "JACK (default)", is not filled in.
    saved.setup = {"jack", std::nullopt, std::nullopt, 256};
    const std::string text = audio_settings_text(saved);
    EXPECT_EQ(base::testing::read_file_bytes(rig.settings_path()), std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The command stops trying the new set-up on a refusal and opens the previous one again, so each
// refused choice uses two scripted answers: one for the new device and one for the way back.
TEST(AudioCommands, ARefusedDeviceLeavesThePreviousOneRunningAndTheFileAlone) {
    CommandRig rig;
    AudioConfig before;
    before.setup.driver = "jack";
    ASSERT_TRUE(save_audio_settings(rig.settings_path(), before));
    // Memory and file start out equal, so a later difference in either can come only from the
    // refused command.
    rig.audio.core.lock()->config = before;
    // A marker: it shows that the refusal does not overwrite the message, and it comes back as the
    // refusal text at the end.
    rig.audio.core.lock()->message = "earlier";
    const auto bytes = base::testing::read_file_bytes(rig.settings_path());
    rig.run_engine();
    // A string as the answer makes the opening fail with that text, while a FakeDevice makes it
    // succeed. Answers are used in the order they were pushed.
    rig.opener->answers.push_back(std::string("ASIO: This system has no ASIO drivers."));
    rig.opener->answers.push_back(FakeDevice{.output_device_name = "JACK again"});
    EXPECT_EQ(rig.call("set_audio_setup", R"x({"setup": {"driver": "asio"}})x"),
              refused("ASIO: This system has no ASIO drivers."));
    EXPECT_EQ(rig.opener->opened.back().driver, audio::kDriverJack);  // the previous set-up again
    {
        // The block ends the lock before the next call. A command that needs the core runs on the
        // pool, and waiting for it with the lock held here would not end.
        auto core = rig.audio.core.lock();
        ASSERT_TRUE(core->engine);
        EXPECT_EQ(core->engine->output_device_name, "JACK again");
        EXPECT_EQ(core->config, before);
        EXPECT_EQ(core->message, "earlier");
    }
    EXPECT_EQ(base::testing::read_file_bytes(rig.settings_path()), bytes);

    // Both refuse: no engine, nothing reconnects, and commands hear the earlier message.
    rig.opener->answers.push_back(std::string("JACK: no JACK server is running"));
    rig.opener->answers.push_back(std::string("JACK: no JACK server is running"));
    EXPECT_EQ(rig.call("set_audio_setup", R"x({"setup": {"driver": "jack", "device": "x"}})x"),
              refused("JACK: no JACK server is running"));
    {
        // The engine is gone because a device was refused, not because a running one was lost, so
        // device_lost stays false.
        auto core = rig.audio.core.lock();
        EXPECT_FALSE(core->engine);
        EXPECT_FALSE(core->device_lost);
    }
    EXPECT_EQ(rig.call("transport_stop"), refused("earlier"));
}

// With every field left out, the opener is asked for a default DeviceSetup and the stored set-up
// is equally empty, so no driver or device name is written in for the user.
TEST(AudioCommands, AnEmptySetUpIsTheSystemsDefaultDevice) {
    CommandRig rig;
    rig.opener->answers.push_back(FakeDevice{});
    ASSERT_TRUE(rig.call("set_audio_setup", R"x({"setup": {}})x").ok);
    EXPECT_EQ(rig.opener->opened.back(), audio::DeviceSetup{});
    EXPECT_EQ(rig.audio.core.lock()->config.setup, AudioSetupJson{});
    // Only the failure is checked here, not its sentence.
    EXPECT_EQ(rig.call("set_audio_setup", R"x({"setup": {"driver": null}})x").ok, false);
}

// Each row is a request, its reply and the three settings that must be stored, whether or not the
// port was found.
TEST(AudioCommands, MidiClockTable) {
    struct Case {
        const char* args;
        Outcome reply;
        std::optional<std::string> port;
        // The setting is the reverse of the request's "beats": false in the request is stored as
        // true here, and leaving "beats" out counts as true.
        bool no_beats;
        std::optional<std::uint8_t> mtc;
    };
    // A port of blanks only is stored as no port. "USB" finds "USB MIDI 1", so part of a name is
    // enough, but " Loop " with its spaces does not find "Loop".
    const Case cases[] = {
        {R"x({"port": "Loop", "beats": true, "mtc": null})x", ok("null"), "Loop", false, std::nullopt},
        {R"x({"port": "   ", "beats": true})x", ok("null"), std::nullopt, false, std::nullopt},
        // Stored untrimmed: the port's name is not trimmed before it is looked for.
        {R"x({"port": " Loop ", "beats": false, "mtc": 25})x",
         refused("MIDI clock: MIDI port \" Loop \" isn't connected. Available: USB MIDI 1, Loop."), " Loop ", true, 25},
        {R"x({"port": "USB", "beats": false, "mtc": 25})x", ok("null"), "USB", true, 25},
        {R"x({"port": "Loop"})x", ok("null"), "Loop", false, std::nullopt},
        {R"x({"port": "Loop", "mtc": 30})x", ok("null"), "Loop", false, 30},
        {R"x({"port": "Gone", "mtc": 24})x",
         refused("MIDI clock: MIDI port \"Gone\" isn't connected. Available: USB MIDI 1, Loop."), "Gone", false, 24},
    };
    // A new rig for each row, so that settings left from one request cannot make the next one
    // pass.
    for (const auto& c : cases) {
        CommandRig rig;
        auto& engine = rig.run_engine();
        EXPECT_EQ(rig.call("set_midi_clock", c.args), c.reply) << c.args;
        // Copies the settings out; the lock is a temporary and is released at the end of this
        // statement.
        const auto config = rig.audio.core.lock()->config;
        EXPECT_EQ(config.midi_clock, c.port) << c.args;
        EXPECT_EQ(config.no_clock_beats, c.no_beats) << c.args;
        EXPECT_EQ(config.mtc_fps, c.mtc) << c.args;
        EXPECT_EQ(load_audio_settings(rig.settings_path()), config) << c.args;  // stored either way
        // The engine hears of the clock only when the port was found, although the settings are
        // stored in both cases.
        const auto names = engine.take_command_names();
        EXPECT_EQ(names, c.reply.ok ? std::vector<std::string>{"SetMidiClock"} : std::vector<std::string>{}) << c.args;
    }
    // A refused rate stores nothing.
    CommandRig rig;
    // The rate is checked before anything is stored, so neither memory nor the file takes the port
    // from this request.
    EXPECT_EQ(rig.call("set_midi_clock", R"x({"port": "Loop", "mtc": 29})x"),
              refused("Timecode runs at 24, 25 or 30 frames per second, not 29."));
    EXPECT_EQ(rig.audio.core.lock()->config, AudioConfig{});
    EXPECT_FALSE(std::filesystem::exists(rig.settings_path()));
    // Without an engine the options wait for the next start.
    EXPECT_EQ(rig.call("set_midi_clock", R"x({"port": "Gone"})x"), ok("null"));
}

TEST(AudioCommands, PlayAndStop) {
    CommandRig rig;
    // A fresh Audio state already has a message, and a command that needs an engine answers with
    // it until one runs.
    EXPECT_EQ(rig.call("transport_play", R"x({"fromSpace": 2})x"), refused("Audio is still starting."));
    auto& engine = rig.run_engine();
    // Positions are sent in units of 240 to a space, so 12.5 spaces become 12.5 * 240 = 3000. A
    // negative position starts at 0.
    const std::pair<const char*, double> cases[] = {
        {R"x({"fromSpace": -3})x", 0.0}, {R"x({"fromSpace": 12.5, "tracks": [1, 0]})x", 3000.0}, {R"x({"fromSpace": 0})x", 0.0}};
    for (const auto& [args, start] : cases) {
        EXPECT_EQ(rig.call("transport_play", args), ok("null")) << args;
        auto commands = engine.take_commands();
        // An assertion that ends the test, because the next line indexes the list.
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(std::get<audio::cmd::Play>(commands[0].payload).start, start) << args;
    }
    rig.call("transport_play", R"x({"fromSpace": 1, "tracks": [2]})x");
    EXPECT_EQ(std::get<audio::cmd::Play>(engine.take_commands()[0].payload).tracks, std::vector<std::uint16_t>{2});
    // The chosen tracks are also kept in the core, besides going out with the Play command.
    EXPECT_EQ(rig.audio.core.lock()->play_tracks, std::vector<std::uint16_t>{2});
    EXPECT_EQ(rig.call("transport_stop"), ok("null"));
    EXPECT_EQ(engine.take_command_names(), std::vector<std::string>{"Stop"});
}

// The complete reply for untouched settings. The table below lays each row's changes over it, so a
// new member in the reply has to be added here too.
constexpr const char* kDefaultReply =
    R"x({"speed":1.0,"loop":null,"metronome":false,"metronomeVolume":96,"metronomeAccent":true,)x"
    R"x("metronomeSound":"beep","countInBars":0,"ignoreRepeats":false,"stretch":"balanced"})x";

// Values outside their range are moved to the nearest limit and the call still succeeds; the reply
// tells the caller what was really set.
TEST(AudioCommands, TransportSettingsTable) {
    struct Case {
        const char* patch;
        const char* changed;  // the reply's members that differ from the defaults
    };
    // Speed is held to 0.25 to 2, the count-in to at most 8 bars and the metronome volume to at
    // most 127. A loop that ends at or before its start (8 to 4, or 4 to 4) is no loop, a negative
    // start becomes 0, and a pair in an array is read as start and end. "good" is accepted and
    // answered as "balanced".
    const Case cases[] = {
        {R"x({})x", ""},
        {R"x({"speed": 5})x", R"x("speed":2.0)x"},
        {R"x({"speed": 0.1})x", R"x("speed":0.25)x"},
        {R"x({"loop": {"start": 8, "end": 4}})x", ""},
        {R"x({"loop": {"start": -2, "end": 6}})x", R"x("loop":{"start":0.0,"end":6.0})x"},
        {R"x({"loop": {"start": 4, "end": 4}})x", ""},
        {R"x({"loop": [1.5, 3]})x", R"x("loop":{"start":1.5,"end":3.0})x"},
        {R"x({"countInBars": 12})x", R"x("countInBars":8)x"},
        {R"x({"metronomeVolume": 200})x", R"x("metronomeVolume":127)x"},
        {R"x({"stretch": "good"})x", ""},
        {R"x({"stretch": "best", "metronomeSound": "woodblock"})x", R"x("metronomeSound":"woodblock","stretch":"best")x"},
        {R"x({"metronome": true, "metronomeAccent": false, "ignoreRepeats": true})x",
         R"x("metronome":true,"metronomeAccent":false,"ignoreRepeats":true)x"},
    };
    // Patches build on the settings already there, so each row needs a fresh rig to be compared
    // with the defaults.
    for (const auto& c : cases) {
        CommandRig rig;
        const auto reply = rig.call("transport_settings", std::string(R"x({"settings": )x") + c.patch + "}");
        ASSERT_TRUE(reply.ok) << c.patch << reply.json;
        // Every member the case names has its value in the reply; the others keep the defaults.
        auto expected = json::parse_text(kDefaultReply);
        auto changed = json::parse_text(std::string("{") + c.changed + "}");
        // Every changed key already exists in the defaults, so inserting it has to replace the old
        // value.
        for (const auto& [key, value] : *changed->as_object()) expected->as_object()->insert(key, value);
        // Both sides go through the same parser and writer, which leaves spacing out of the
        // comparison.
        EXPECT_EQ(json::write_compact(*json::parse_text(reply.json)), json::write_compact(*expected)) << c.patch;
    }
}

TEST(AudioCommands, TransportSettingsReachTheEngineAndARefusedPatchChangesNothing) {
    CommandRig rig;
    auto& engine = rig.run_engine();
    ASSERT_TRUE(rig.call("transport_settings", R"x({"settings": {"speed": 0.5, "loop": {"start": 1, "end": 2}}})x").ok);
    auto sent = engine.take_commands();
    ASSERT_EQ(sent.size(), 1u);
    // A reference into sent, which therefore has to stay alive and unchanged through the checks
    // below.
    const auto& t = std::get<audio::cmd::SetTransport>(sent[0].payload);
    EXPECT_EQ(t.speed, 0.5);
    EXPECT_TRUE(t.loop_on);
    // Loop ends use the same 240 units to a space as Play: spaces 1 and 2 become 240 and 480.
    EXPECT_EQ(t.loop_start, 240.0);
    EXPECT_EQ(t.loop_end, 480.0);

    // The speed and the count-in are valid and only the sound is not. The whole patch is still
    // refused, so nothing may be applied before every member has been checked.
    EXPECT_EQ(rig.call("transport_settings", R"x({"settings": {"speed": 1.5, "metronomeSound": "cowbell", "countInBars": 2}})x"),
              refused("Unknown metronome sound \"cowbell\" (beep, sideStick or woodblock)."));
    // Quality names are matched exactly, capitals and line break included. The sentence quotes the
    // name with its line break written as a backslash and an n.
    EXPECT_EQ(rig.call("transport_settings", R"x({"settings": {"speed": 1.5, "stretch": "Best\n"}})x"),
              refused("Unknown slow-down quality \"Best\\n\" (fast, balanced or best)."));
    EXPECT_TRUE(engine.take_commands().empty());
    EXPECT_EQ(rig.audio.core.lock()->transport.speed, 0.5);  // unchanged
    EXPECT_EQ(rig.audio.core.lock()->transport.count_in_bars, 0u);
    // The loop turns off with null.
    ASSERT_TRUE(rig.call("transport_settings", R"x({"settings": {"loop": null}})x").ok);
    EXPECT_FALSE(std::get<audio::cmd::SetTransport>(engine.take_commands()[0].payload).loop_on);
}

// A mix without a pan changes the other values and leaves the pan as it was. This works before an
// engine runs, since the mixes are kept in the core.
TEST(AudioCommands, PracticeMixKeepsTheEarlierPan) {
    CommandRig rig;
    EXPECT_EQ(rig.call("transport_track_mix", R"x({"mix": {"track": 1, "mute": false, "solo": true, "volume": 200, "pan": 20}})x"),
              ok("null"));
    EXPECT_EQ(rig.call("transport_track_mix", R"x({"mix": {"track": 1, "mute": true, "solo": false, "volume": 90}})x"),
              ok("null"));
    EXPECT_EQ(rig.call("transport_track_mix", R"x({"mix": {"track": 0, "mute": false, "solo": false, "volume": 100}})x"),
              ok("null"));
    {
        auto core = rig.audio.core.lock();
        // One entry for each track, in the order the tracks were first sent. Track 1 has the
        // second call's values but still the pan of 20 from the first; track 0 was given no pan,
        // so it has none.
        EXPECT_EQ(core->track_mixes, (std::vector<MixEntry>{{1, true, false, 90, 20}, {0, false, false, 100, std::nullopt}}));
    }
    auto& engine = rig.run_engine();
    EXPECT_EQ(rig.call("transport_track_mix", R"x({"mix": {"track": 0, "mute": false, "solo": false, "volume": 100, "pan": 255}})x"),
              ok("null"));
    auto sent = engine.take_commands();
    ASSERT_EQ(sent.size(), 1u);
    // A pan above the range reaches the engine as 127.
    EXPECT_EQ(std::get<audio::cmd::SetTrackMix>(sent[0].payload).pan, 127);
}

TEST(AudioCommands, InputLevelsAndNotePreviews) {
    CommandRig rig;
    EXPECT_EQ(rig.call("input_levels"), ok("[]"));
    // There is neither a song nor an engine here, and the answer is about the track, so that check
    // comes before the one for a running engine.
    EXPECT_EQ(rig.call("preview_note", R"x({"track": 0, "string": 0, "fret": 0})x"), refused("No such track or string."));
    // The device has 64 inputs, but the reply below stops at 32 levels.
    auto& engine = rig.run_engine({.input_channels = 64});
    engine.engine->input_shared->input_peaks[1].raise(0.5f);
    const auto levels = rig.call("input_levels");
    ASSERT_TRUE(levels.ok);
    const auto list = json::parse_text(levels.json);
    ASSERT_EQ(list->as_array()->size(), 32u);
    EXPECT_EQ(levels.json.substr(0, 10), "[0.0,0.5,0");
    EXPECT_EQ(rig.call("input_levels").json.substr(0, 10), "[0.0,0.0,0");  // read and reset

    rig.song();
    // The number is the note expected at the engine, or -1 when no command may be sent. Strings
    // count from 0, so 6 is one past the last. String 5 at fret 30 would be 100 + 30 = 130 and is
    // held to 127; string 0 at fret 3 is 40 + 3 = 43.
    const std::tuple<const char*, Outcome, int> cases[] = {
        {R"x({"track": 0, "string": 6, "fret": 0})x", refused("No such track or string."), -1},
        {R"x({"track": 1, "string": 0, "fret": 0})x", refused("No such track or string."), -1},
        {R"x({"track": 0, "string": 5, "fret": 30})x", ok("null"), 127},
        {R"x({"track": 0, "string": 0, "fret": 3})x", ok("null"), 43},
    };
    for (const auto& [args, reply, pitch] : cases) {
        EXPECT_EQ(rig.call("preview_note", args), reply) << args;
        auto sent = engine.take_commands();
        if (pitch < 0) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(std::get<audio::cmd::PreviewNote>(sent[0].payload).note, pitch) << args;
        }
    }
}

TEST(LiveLinkCommands, LinkOffAndItsClamps) {
    // Declared before the rig and so destroyed after it: the Link instance is gone before another
    // test run can take the lock.
    const LinkMachineLock lock;
    CommandRig rig;
    // With Link off the tempo reads 0 and followable reads true. The same text is expected again
    // after switching off.
    constexpr const char* off =
        R"x({"enabled":false,"startStopSync":false,"peers":0,"tempo":0.0,"playing":false,"followable":true})x";
    EXPECT_EQ(rig.call("link_status"), ok(off));
    EXPECT_EQ(rig.call("link_tempo", R"x({"bpm": 100})x"), refused("Link is off."));
    auto& engine = rig.run_engine();
    const auto on = rig.call("link_set", R"x({"enabled": true, "startStopSync": true})x");
    ASSERT_TRUE(on.ok);
    let_link_settle();
    EXPECT_NE(on.json.find(R"x("enabled":true,"startStopSync":true,)x"), std::string::npos) << on.json;
    EXPECT_NE(on.json.find(R"x("tempo":120.0)x"), std::string::npos) << on.json;  // no song: 120
    EXPECT_EQ(engine.take_command_names(), std::vector<std::string>{"SetLink"});
    // A tempo is held to 20 to 999, and one in between is taken as it is. 133 comes last because
    // the checks below wait for it.
    const std::pair<const char*, const char*> clamps[] = {
        {R"x({"bpm": 10})x", R"x("tempo":20.0)x"}, {R"x({"bpm": 1500})x", R"x("tempo":999.0)x"}, {R"x({"bpm": 133})x", R"x("tempo":133.0)x"}};
    for (const auto& [args, tempo] : clamps) {
        const auto reply = rig.call("link_tempo", args);
        ASSERT_TRUE(reply.ok);
        EXPECT_NE(reply.json.find(tempo), std::string::npos) << reply.json;
    }
    // Link hands each committed tempo to its own thread as well, which applies them in order and
    // shows the earlier ones again for a moment while it catches up: that thread is given time,
    // and the session read until the last tempo has landed.
    let_link_settle();
    // Polls for at most 250 * 20 ms, or five seconds, and stops as soon as the tempo shows.
    bool landed = false;
    for (int i = 0; i < 250 && !landed; ++i) {
        landed = rig.call("link_status").json.find(R"x("tempo":133.0)x") != std::string::npos;
        if (!landed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(landed) << rig.call("link_status").json;
    // A second enable keeps the instance and its tempo; only start/stop sync follows.
    const auto again = rig.call("link_set", R"x({"enabled": true, "startStopSync": false})x");
    EXPECT_NE(again.json.find(R"x("startStopSync":false,)x"), std::string::npos) << again.json;
    EXPECT_NE(again.json.find(R"x("tempo":133.0)x"), std::string::npos) << again.json;
    // The engine was given the Link instance when it was first enabled, so changing only the sync
    // sends it nothing.
    EXPECT_TRUE(engine.take_commands().empty());
    // Asking for start/stop sync while switching off has no effect: the reply still shows it as
    // false.
    EXPECT_EQ(rig.call("link_set", R"x({"enabled": false, "startStopSync": true})x"), ok(off));
    EXPECT_EQ(engine.take_command_names(), std::vector<std::string>{"SetLink"});
    EXPECT_EQ(rig.call("link_tempo", R"x({"bpm": 100})x"), refused("Link is off."));
}

TEST(LiveLinkCommands, LinkStartsAtTheSongsTempoAndTellsWhetherItCanBeFollowed) {
    const LinkMachineLock lock;
    CommandRig rig;
    rig.song(100);
    // Link starts at the tempo that is heard, the song's times the playing speed: 100 * 0.5 = 50.
    rig.audio.core.lock()->transport.speed = 0.5;
    const auto on = rig.call("link_set", R"x({"enabled": true, "startStopSync": false})x");
    EXPECT_NE(on.json.find(R"x("tempo":50.0)x"), std::string::npos) << on.json;
    let_link_settle();
    // Changes the song under the running session, so the cases below are judged against 90 and not
    // the 100 that Link started from.
    rig.song(90);
    // A tempo can be followed when the playing speed it needs lies within 0.25 to 2. For a song at
    // 90 that is 22.5 to 180, both ends included, so 22 and 200 fall just outside.
    const std::pair<const char*, bool> cases[] = {{R"x({"bpm": 200})x", false}, {R"x({"bpm": 180})x", true},
                                                  {R"x({"bpm": 22.5})x", true}, {R"x({"bpm": 22})x", false}};
    for (const auto& [args, followable] : cases) {
        const auto reply = rig.call("link_tempo", args);
        EXPECT_NE(reply.json.find(followable ? R"x("followable":true)x" : R"x("followable":false)x"), std::string::npos)
            << args << reply.json;
    }
    rig.call("link_set", R"x({"enabled": false, "startStopSync": false})x");
}

}  // namespace
}  // namespace ortle::desktop::audio_commands_test

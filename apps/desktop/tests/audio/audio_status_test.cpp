// The audio status and the watchdog: the loss of a device, its report and its reopening.

#include <gtest/gtest.h>

#include "arrange/take_lanes.hpp"
#include "audio/audio_status.hpp"
#include "fake_audio.hpp"
#include "ortle/json/json.hpp"

namespace ortle::desktop::audio_status_test {
namespace {

using testing::FakeAudio;
using audio::testing::FakeDevice;

// Queues the device as the opener's next answer before opening, because the scripted opener hands
// out what has been queued. A failed open is recorded as a test failure and gives a null pointer
// instead of dereferencing the error. The open counts in the opener's `opened` list, so tests that
// use this start with one entry there.
std::shared_ptr<audio::Engine> open_fake(FakeAudio& fake, FakeDevice device = {}, audio::DeviceSetup setup = {}) {
    fake.opener->answers.push_back(std::move(device));
    auto engine = fake.opener->open(nullptr, setup);
    EXPECT_TRUE(engine);
    return engine ? *engine : nullptr;
}

TEST(AudioStatus, WithoutAnEngine) {
    FakeAudio fake;
    {
        auto core = fake.audio.core.lock();
        core->message = "No audio output device found.";
        core->config.midi_clock = "Port";
        // The saved flag is negative and the reported one positive: true here comes out as
        // `"midiClockBeats":false`, and the default gives true in the next test.
        core->config.no_clock_beats = true;
        core->config.mtc_fps = 25;
        // 150000 + 100000 floats of 4 bytes are 1,000,000 bytes, reported as 1.0, so the status
        // counts decimal megabytes and sums over the buffers.
        core->take_buffers = {std::make_shared<const std::vector<float>>(150000, 0.0f),
                              std::make_shared<const std::vector<float>>(100000, 0.0f)};
    }
    fake.opener->driver_list = {0, 2};
    const AudioStatus s = current_audio_status(fake.audio);
    // Comparing the whole text pins the key names, their order and the rule that a missing value
    // is written as null, not left out. With no driver saved the status still names "wasapi".
    EXPECT_EQ(json::write_compact(s),
              R"({"ready":false,"reconnecting":false,"takeMemoryMb":1.0,"playbackWarnings":[],"deviceName":null,)"
              R"("sampleRate":null,"soundfont":null,"error":"No audio output device found.","driver":"wasapi",)"
              R"("bufferFrames":null,"bufferMs":null,"bufferNote":null,"outputLatencyMs":null,"inputChannels":0,)"
              R"("inputNames":[],"inputDevice":null,"roundTripMs":null,"loopbackInput":null,"asioAvailable":false,)"
              R"("jackAvailable":true,"inputDropouts":0,"outputDropouts":0,"pdcMs":0.0,"midiClock":"Port",)"
              R"("midiClockBeats":false,"mtcFps":25,"outputChannels":0})");
    // The value form sorts the keys.
    const std::string value = json::write_compact(json::to_value(s));
    // `rfind` with position 0 can match only at the start, so this is a prefix test that leaves
    // the later keys open.
    EXPECT_EQ(value.rfind(R"({"asioAvailable":false,"bufferFrames":null,"bufferMs":null,"bufferNote":null,"deviceName":null)", 0), 0u)
        << value;
}

TEST(AudioStatus, WithARunningEngine) {
    FakeAudio fake;
    auto engine = open_fake(fake,
                            {.output_device_name = "JACK (default)", .sample_rate = 48000, .input_channels = 2,
                             .input_note = std::nullopt, .input_channel_names = {"in 1", "in 2"},
                             .input_device_name = "JACK (default)"},
                            {.driver = audio::kDriverJack});
    // The numbers the status converts with the 48000 Hz rate: 256 frames are 5.333 ms of buffer
    // and 96 samples of total latency are 2.0 ms. The output latency is already a time, 5333 µs,
    // and needs only the change of unit.
    engine->device_status->block_frames.store(256);
    engine->device_status->output_latency_us.store(5333);
    engine->device_status->input_dropouts.store(3);
    engine->device_status->output_dropouts.store(4);
    engine->device_status->output_channels.store(2);
    engine->player_status->total_latency.store(96);
    {
        auto core = fake.audio.core.lock();
        core->engine = engine;
        core->soundfont_name = "FluidR3_GM.sf2";
        // A measured latency is found by driver, device name, sample rate and block size, so this
        // key has to agree with the device opened above and the 256 frames stored in its status.
        // 0.0125 s becomes a round trip of 12.5 ms, and the last value is reported as the loopback
        // input.
        core->config.latencies = {{"jack|JACK (default)|48000|256", 0.0125, 1}};
        core->playback_warnings = {"Track 1: x"};
    }
    const AudioStatus s = current_audio_status(fake.audio);
    EXPECT_TRUE(s.ready);
    EXPECT_EQ(s.device_name, "JACK (default)");
    EXPECT_EQ(s.sample_rate, 48000u);
    EXPECT_EQ(s.driver, Driver::Jack);
    EXPECT_EQ(s.buffer_frames, 256u);
    EXPECT_DOUBLE_EQ(*s.buffer_ms, 256.0 * 1000.0 / 48000.0);
    EXPECT_DOUBLE_EQ(*s.output_latency_ms, 5.333);
    EXPECT_EQ(s.input_channels, 2);
    EXPECT_EQ(s.input_names, (std::vector<std::string>{"in 1", "in 2"}));
    EXPECT_EQ(s.input_device, "JACK (default)");
    EXPECT_DOUBLE_EQ(*s.round_trip_ms, 12.5);
    EXPECT_EQ(s.loopback_input, 1);
    EXPECT_EQ(s.input_dropouts, 3u);
    EXPECT_EQ(s.output_dropouts, 4u);
    EXPECT_DOUBLE_EQ(s.pdc_ms, 2.0);
    EXPECT_EQ(s.output_channels, 2u);
    EXPECT_EQ(s.soundfont, "FluidR3_GM.sf2");
    EXPECT_EQ(s.playback_warnings, (std::vector<std::string>{"Track 1: x"}));
    EXPECT_TRUE(s.midi_clock_beats);
}

// For the system's audio the note appears even when the running size is 0. For ASIO it needs a
// running size that is known and differs from the saved one: 512 against 256 gives a note, 256 or
// 0 gives none. Without a saved size there is nothing to compare, as the last case shows.
TEST(AudioStatus, BufferNoteFollowsTheSavedDriver) {
    struct Case {
        const char* driver;
        std::optional<std::uint32_t> saved;
        std::uint32_t running;
        std::optional<std::string> note;
    };
    const Case cases[] = {
        {"wasapi", 256, 480, "The system's audio (ALSA) chooses its own buffer size; pick JACK to set it."},
        {"", 256, 0, "The system's audio (ALSA) chooses its own buffer size; pick JACK to set it."},
        {"jack", 128, 256, "JACK runs at its server's buffer size; set it in JACK (or PipeWire) itself."},
        {"asio", 256, 512, "The driver uses 512 frames, not 256; set the size in the interface's own control panel."},
        {"asio", 256, 256, std::nullopt},
        {"asio", 256, 0, std::nullopt},
        {"jack", std::nullopt, 256, std::nullopt},
    };
    for (const auto& c : cases) {
        FakeAudio fake;
        auto engine = open_fake(fake);
        engine->device_status->block_frames.store(c.running);
        // The guard is declared after `fake`, so it is released before the Audio it locks is
        // destroyed.
        auto core = fake.audio.core.lock();
        core->engine = engine;
        // The engine was opened with a default setup, so the note can come only from the driver
        // saved here.
        core->config.setup.driver = c.driver;
        core->config.setup.buffer_frames = c.saved;
        // Takes the core that is already locked here, together with the list of drivers, where
        // `current_audio_status` takes the whole Audio.
        EXPECT_EQ(build_audio_status(*core, {0}).buffer_note, c.note) << c.driver << " " << c.running;
    }
}

// A fake engine running, callbacks last seen at t0.
struct WatchdogRig {
    FakeAudio fake;
    Watchdog watchdog;
    // A reference of the rig's own, so the device status stays reachable after the watchdog has
    // dropped the engine from the core.
    std::shared_ptr<audio::Engine> engine;
    // Milliseconds. It must not be 0, since a last callback of 0 means that the engine has never
    // run.
    static constexpr std::uint64_t t0 = 1'700'000'000'000;

    WatchdogRig() {
        engine = open_fake(fake, {.output_device_name = "USB Audio"});
        engine->device_status->last_callback_ms.store(t0);
        auto core = fake.audio.core.lock();
        core->engine = engine;
        // The saved choice, in the order driver, device, sample rate, buffer size. A reopen is
        // built from this and not from the setup the engine was opened with.
        core->config.setup = {"jack", "USB Audio", 48000, 256};
    }
    // The time is passed in, so the tests step through seconds without sleeping. The same Watchdog
    // serves all ticks of a test, which the spacing of the retries depends on.
    void tick(std::uint64_t at) { watchdog_tick(fake.app(), fake.audio, watchdog, at); }
    bool running() { return fake.audio.core.lock()->engine != nullptr; }
    // The text is copied out before the temporary guard is released at the end of the statement,
    // so the caller holds no lock.
    std::optional<std::string> message() { return fake.audio.core.lock()->message; }
    bool lost() { return fake.audio.core.lock()->device_lost; }
};

TEST(Watchdog, SilentCallbacksAreALossAfterOneAndAHalfSeconds) {
    WatchdogRig rig;
    // 1400 ms of silence is still under the limit, while the 1620 ms below is over it and is
    // rounded to "1.6 s" in the message.
    rig.tick(WatchdogRig::t0 + 1400);
    EXPECT_TRUE(rig.running());
    EXPECT_TRUE(rig.fake.events.named("audio-status").empty());
    rig.tick(WatchdogRig::t0 + 1620);
    EXPECT_FALSE(rig.running());
    EXPECT_TRUE(rig.lost());
    EXPECT_EQ(rig.message(), "Lost the audio device \"USB Audio\" (no audio for 1.6 s). Reconnecting when it's back; "
                             "or choose another device in Preferences.");
    EXPECT_EQ(rig.fake.events.named("audio-status").size(), 1u);
    // The lost engine was told to stop.
    EXPECT_EQ(rig.fake.opener->engines[0]->take_command_names(), std::vector<std::string>{"Stop"});
    // A lost device shows as not ready but reconnecting, which tells it apart from having no
    // device at all.
    const AudioStatus s = current_audio_status(rig.fake.audio);
    EXPECT_FALSE(s.ready);
    EXPECT_TRUE(s.reconnecting);
}

TEST(Watchdog, AnEngineThatNeverRanIsNotLost) {
    WatchdogRig rig;
    // Without the exception for 0, the time since the last callback would be enormous and the
    // first tick would report a loss.
    rig.engine->device_status->last_callback_ms.store(0);
    rig.tick(WatchdogRig::t0 + 60'000);
    EXPECT_TRUE(rig.running());
}

TEST(Watchdog, AStreamErrorIsADisconnectionAndTheDeviceIsReopenedEveryTwoSeconds) {
    WatchdogRig rig;
    rig.engine->device_status->device_lost.store(1);
    // Only 500 ms after the last callback, too soon for the silence rule, so the loss must come
    // from the error flag, and the message says "disconnected" instead of giving a time.
    const std::uint64_t lost_at = WatchdogRig::t0 + 500;
    rig.tick(lost_at);
    EXPECT_EQ(rig.message(), "Lost the audio device \"USB Audio\" (disconnected). Reconnecting when it's back; or "
                             "choose another device in Preferences.");
    // The device is still gone: nothing is tried before two seconds, then once.
    rig.tick(lost_at + 500);
    rig.tick(lost_at + 1500);
    // The one entry is the rig's own open.
    EXPECT_EQ(rig.fake.opener->opened.size(), 1u);
    // No answer is queued, so this attempt fails, yet the opener records it.
    rig.tick(lost_at + 2000);
    ASSERT_EQ(rig.fake.opener->opened.size(), 2u);
    // The saved driver name "jack" has become the driver's number, and the other saved values are
    // passed on as they are.
    EXPECT_EQ(rig.fake.opener->opened[1],
              (audio::DeviceSetup{.device_name = "USB Audio", .sample_rate = 48000, .buffer_frames = 256,
                                  .driver = audio::kDriverJack}));
    EXPECT_FALSE(rig.running());
    EXPECT_EQ(rig.fake.events.named("audio-status").size(), 1u);  // a failed reopen is not reported
    // The two seconds count from the last attempt, not from the loss: 3500 is 1500 ms after the
    // try at 2000, so the next one is due at 4000.
    rig.tick(lost_at + 3500);
    EXPECT_EQ(rig.fake.opener->opened.size(), 2u);
    // The device is back at 5 s: the first attempt from then on reopens it.
    rig.fake.opener->answers.push_back(FakeDevice{.output_device_name = "USB Audio"});
    rig.tick(lost_at + 4000);
    EXPECT_EQ(rig.fake.opener->opened.size(), 3u);
    EXPECT_TRUE(rig.running());
    EXPECT_FALSE(rig.lost());
    EXPECT_EQ(rig.message(), std::nullopt);
    // One event for the loss and one for the return; the failed attempt between them added none.
    EXPECT_EQ(rig.fake.events.named("audio-status").size(), 2u);
    EXPECT_FALSE(current_audio_status(rig.fake.audio).reconnecting);
}

TEST(Watchdog, ADevicePickedWhileLostStopsTheRetries) {
    WatchdogRig rig;
    rig.engine->device_status->device_lost.store(1);
    rig.tick(WatchdogRig::t0);
    {
        auto core = rig.fake.audio.core.lock();
        core->device_lost = false;  // what set_audio_setup does
    }
    // 2500 ms is past the retry interval, so the cleared flag alone holds the attempt back.
    rig.tick(WatchdogRig::t0 + 2500);
    EXPECT_EQ(rig.fake.opener->opened.size(), 1u);
}

// A reopen that succeeds after the user chose a device drops its engine.
class PickingOpener final : public EngineOpener {
public:
    explicit PickingOpener(std::shared_ptr<testing::ScriptedOpener> inner) : inner_(std::move(inner)) {}
    // Set after construction, because the Audio is itself built from services that hold this
    // opener. It must be set before the first `open`, which dereferences it.
    Audio* audio = nullptr;
    base::Result<std::shared_ptr<audio::Engine>> open(std::shared_ptr<const audio::SoundFont> font,
                                                     const audio::DeviceSetup& setup) override {
        auto engine = inner_->open(std::move(font), setup);
        // Clears the flag after the device has opened but before the caller has the engine, which
        // is the moment a user's choice would overtake the reopen. It locks the core, so the
        // watchdog must not hold that lock while it opens.
        audio->core.lock()->device_lost = false;
        return engine;
    }
    base::Result<std::vector<audio::DeviceEntry>> devices(std::uint8_t d) override { return inner_->devices(d); }
    base::Result<std::vector<audio::InputEntry>> inputs() override { return inner_->inputs(); }
    std::vector<std::uint8_t> drivers() override { return inner_->drivers(); }

private:
    std::shared_ptr<testing::ScriptedOpener> inner_;
};

TEST(Watchdog, AReopenUnderWayWhenADeviceIsPickedIsDropped) {
    base::testing::TempFolder temp("watchdog");
    testing::RecordingEmitter events;
    App app(events);
    auto scripted = std::make_shared<testing::ScriptedOpener>();
    auto picking = std::make_shared<PickingOpener>(scripted);
    AudioServices services;
    services.opener = picking;
    Audio audio(with_take_lanes(services));
    picking->audio = &audio;
    // Starts in the lost state with no engine, so a single tick goes straight to a reopen attempt.
    audio.core.lock()->device_lost = true;
    scripted->answers.push_back(FakeDevice{});
    Watchdog watchdog;
    watchdog_tick(app, audio, watchdog, 5000);
    // The reopen did succeed; the checks below show that its engine was neither installed nor
    // reported.
    EXPECT_EQ(scripted->engines.size(), 1u);
    EXPECT_EQ(audio.core.lock()->engine, nullptr);
    EXPECT_TRUE(events.named("audio-status").empty());
}

}  // namespace
}  // namespace ortle::desktop::audio_status_test

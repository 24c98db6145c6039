// The audio side on real JACK streams: a JACK server on the dummy backend (no sound card) is
// chosen, saved, killed (the device is lost and reported) and started again (the device is
// reopened and reported again). Where the machine's JACK server registry is full or busy, the
// fixture runs the test again in a private mount namespace with a /dev/shm of its own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "program/program.hpp"
#include "audio/audio_settings.hpp"
#include "audio/audio_status.hpp"
#include "dispatch/call.hpp"
#include "dispatch/task_pool.hpp"
#include "fake_audio.hpp"
#include "file_bytes.hpp"
#include "jack_server.hpp"
#include "ortle/audio/engine/device_choice.hpp"
#include "ortle/json/read/text_reader.hpp"

namespace ortle::desktop::audio_jack_test {
namespace {

// Records the set-ups it is asked to open and opens them on the real devices.
class LoggingOpener final : public EngineOpener {
public:
    base::Result<std::shared_ptr<audio::Engine>> open(std::shared_ptr<const audio::SoundFont> font,
                                                     const audio::DeviceSetup& setup) override {
        opened.push_back(setup);
        return real_->open(std::move(font), setup);
    }
    base::Result<std::vector<audio::DeviceEntry>> devices(std::uint8_t d) override { return real_->devices(d); }
    base::Result<std::vector<audio::InputEntry>> inputs() override { return real_->inputs(); }
    std::vector<std::uint8_t> drivers() override { return real_->drivers(); }
    std::vector<audio::DeviceSetup> opened;

private:
    std::shared_ptr<EngineOpener> real_ = system_engine_opener();
};

// How long a wait for the engine or the watchdog may take before the test fails: far beyond what
// a quiet machine needs, so that only a wait that never ends fails, not a slow one.
constexpr std::chrono::seconds kWaitLimit{60};

std::uint64_t wait_for_callbacks(audio::Engine& engine) {
    const auto end = std::chrono::steady_clock::now() + kWaitLimit;
    while (std::chrono::steady_clock::now() < end) {
        if (const auto last = engine.device_status->last_callback_ms.load(); last != 0) return last;
        usleep(10'000);
    }
    return 0;
}

TEST(AudioOnJack, ChosenLostAndReconnected) {
    auto server = audio::testing::jack_server_for_test();
    if (!server) return;
    base::testing::TempFolder temp("audio-jack");
    testing::RecordingEmitter events;
    auto opener = std::make_shared<LoggingOpener>();
    TaskPool pool(2, 2, "test");
    App app(events);
    Audio& audio = app.states().manage<Audio>(testing::fake_audio_services(temp.path, opener, nullptr, nullptr));
    CommandSet commands(app);
    install_subsystems(app, commands);
    Dispatcher dispatcher(commands, pool);
    const auto settings = temp.path / "audio-settings.json";
    audio.core.lock()->settings_path = settings;
    auto call = [&](std::string_view name, std::string_view args) {
        return call_and_wait(dispatcher, name, *json::parse_text(args));
    };

    // Chosen: it runs on JACK and is saved.
    const auto chosen = call("set_audio_setup", R"({"setup": {"driver": "jack"}})");
    ASSERT_TRUE(chosen.ok) << chosen.json;
    EXPECT_NE(chosen.json.find(R"("driver":"jack")"), std::string::npos) << chosen.json;
    EXPECT_EQ(load_audio_settings(settings).setup.driver, "jack");
    std::shared_ptr<audio::Engine> engine = audio.core.lock()->engine;
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->output_device_name, "JACK (" + server->name() + ")");
    ASSERT_NE(wait_for_callbacks(*engine), 0u);
    engine.reset();

    // "asio" is refused; the file keeps the JACK choice and the previous set-up is opened again.
    const auto saved = base::testing::read_file_bytes(settings);
    EXPECT_EQ(call("set_audio_setup", R"({"setup": {"driver": "asio"}})"),
              (Outcome{false, json::write_compact(std::string(audio::kAsioRefused))}));
    EXPECT_EQ(base::testing::read_file_bytes(settings), saved);
    ASSERT_GE(opener->opened.size(), 3u);
    EXPECT_EQ(opener->opened.back().driver, audio::kDriverJack);

    // Make sure something runs on the server before it is killed.
    if (!audio.core.lock()->engine) {
        ASSERT_TRUE(call("set_audio_setup", R"({"setup": {"driver": "jack"}})").ok);
    }
    engine = audio.core.lock()->engine;
    ASSERT_NE(wait_for_callbacks(*engine), 0u);
    engine.reset();
    events.clear();
    server->kill();
    Watchdog watchdog;
    bool lost = false;
    for (const auto end = std::chrono::steady_clock::now() + kWaitLimit; !lost && std::chrono::steady_clock::now() < end;) {
        usleep(10'000);
        watchdog_tick(app, audio, watchdog, audio::now_millis());
        lost = audio.core.lock()->device_lost;
    }
    ASSERT_TRUE(lost);
    const std::string name = "JACK (" + server->name() + ")";
    EXPECT_EQ(audio.core.lock()->message, lost_device_text(name, "disconnected"));
    EXPECT_EQ(events.named("audio-status").size(), 1u);

    // The server comes back (under a new name, which the default device follows): reopened.
    server.reset();
    server = std::make_unique<audio::testing::JackServer>();
    // Outside a /dev/shm of its own the new server waits its turn on the machine's JACK lock like
    // every test's server, and one that does not get it is no fault of the program.
    if (!server->running()) GTEST_SKIP() << "no JACK server to reconnect to: " << server->problem();
    bool back = false;
    for (int i = 0; i < 20 && !back; ++i) {
        watchdog_tick(app, audio, watchdog, watchdog.next_retry);
        back = audio.core.lock()->engine != nullptr;
    }
    ASSERT_TRUE(back);
    const AudioStatus status = current_audio_status(audio);
    EXPECT_TRUE(status.ready);
    EXPECT_FALSE(status.reconnecting);
    EXPECT_EQ(status.driver, Driver::Jack);
    EXPECT_EQ(events.named("audio-status").size(), 2u);
    pool.shut_down();
}

}  // namespace
}  // namespace ortle::desktop::audio_jack_test

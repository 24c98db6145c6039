// A controller press reaching a real engine: the audio side runs on a JACK server on the dummy
// backend, the controller's input is the fake port layer (its messages delivered from a thread of
// its own into the real input callback and ring), and the dispatcher, states and controller thread
// are the program's. playStop starts the transport, and the `transport` event shows it playing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/program.hpp"
#include "audio/transport_snapshot.hpp"
#include "controllers/controllers_state.hpp"
#include "dispatch/call.hpp"
#include "dispatch/task_pool.hpp"
#include "document/install.hpp"
#include "fake_audio.hpp"
#include "jack_server.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "song_builder.hpp"

namespace ortle::desktop {
namespace {

TEST(ControllerOnJack, APlayStopPressStartsTheEngine) {
    auto server = audio::testing::jack_server_for_test();
    if (!server) return;
    base::testing::TempFolder temp("controller-jack");
    testing::RecordingEmitter events;
    auto ports = std::make_shared<audio::testing::FakeMidiPorts>(audio::testing::FakeMidiPortsSpec{.inputs = {"Pads"}});
    TaskPool pool(2, 2, "test");
    App app(events);
    Audio& audio =
        app.states().manage<Audio>(testing::fake_audio_services(temp.path, system_engine_opener(), ports, nullptr));
    CommandSet commands(app);
    install_subsystems(app, commands);
    Dispatcher dispatcher(commands, pool);
    audio.core.lock()->settings_path = temp.path / "audio-settings.json";
    auto call = [&](std::string_view name, std::string_view args) {
        return call_and_wait(dispatcher, name, *json::parse_text(args));
    };
    ASSERT_TRUE(call("set_audio_setup", R"({"setup": {"driver": "jack"}})").ok);
    ASSERT_TRUE(audio.core.lock()->engine);

    core::testing::SongBuilder builder;
    builder.bars(64, 16).tempo(120).guitar();
    Docs& docs = *app.states().find<Docs>();
    (void)install_document(docs, new_document_state(core::edit_session_from_song(builder.build()), {}, {}, {}), {});

    ASSERT_TRUE(call("controller_bind",
                     R"({"target":{"type":"playStop"},"control":{"type":"cc","channel":0,"number":20}})").ok);
    ASSERT_TRUE(call("controller_set_port", R"({"port":"Pads"})").ok);
    std::thread layer([&] {
        const std::uint8_t press[] = {0xB0, 20, 127};
        EXPECT_TRUE(ports->deliver(press));
    });
    layer.join();

    TransportEmitter emitter;
    bool playing = false;
    for (int i = 0; i < 500 && !playing; ++i) {
        usleep(10'000);
        transport_tick(app, audio, emitter, std::chrono::steady_clock::now().time_since_epoch().count());
        for (const auto& e : events.named("transport"))
            playing = playing || e.payload.find(R"("playing":true)") != std::string::npos;
    }
    EXPECT_TRUE(playing);
    EXPECT_FALSE(events.named("controller-moved").empty());
    app.states().find<Controllers>()->stop_threads();
    pool.shut_down();
}

}  // namespace
}  // namespace ortle::desktop

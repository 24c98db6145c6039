// A controller press reaching a real engine: the audio side runs on a JACK server on the dummy
// backend, the controller's input is the fake port layer (its messages delivered from a thread of
// its own into the real input callback and ring), and the dispatcher, states and controller thread
// are the program's. playStop starts the transport, and the `transport` event shows it playing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/document_names.hpp"
#include "audio/transport_snapshot.hpp"
#include "controllers/controllers_state.hpp"
#include "dispatch/call.hpp"
#include "dispatch/task_pool.hpp"
#include "jack_program.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/install.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "program/program.hpp"
#include "song_builder.hpp"

namespace ortle::desktop::controller_jack_test {
namespace {

TEST(ControllerOnJack, APlayStopPressStartsTheEngine) {
    auto program = testing::jack_program_for_test("controller-jack", "Pads");
    if (!program) return;
    App& app = program->app;
    Audio& audio = program->audio;
    auto& events = program->events;
    auto& ports = program->ports;
    auto call = [&](std::string_view name, std::string_view args) { return program->call(name, args); };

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
    program->pool.shut_down();
}

}  // namespace
}  // namespace ortle::desktop::controller_jack_test

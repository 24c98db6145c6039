#pragma once
// The program's states, commands and dispatcher on a real engine: the audio side on a JACK server
// on the dummy backend (set with set_audio_setup), and the fake port layer with one MIDI input,
// whose messages reach the real input callback from a thread of the test's own. Nothing where this
// machine has no JACK server for tests (the test then returns).

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/app.hpp"
#include "audio/audio_state.hpp"
#include "dispatch/call.hpp"
#include "dispatch/commands.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/task_pool.hpp"
#include "fake_midi_ports.hpp"
#include "jack_server.hpp"
#include "recording_emitter.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop::testing {

// Delivers one MIDI message through the fake port layer from a thread of its own, as a device's
// input thread would, and waits until it is taken.
void play(audio::testing::FakeMidiPorts& ports, std::initializer_list<std::uint8_t> bytes);

// Polls `pred` every 2 ms until it holds or `limit` has passed; whether it held at the end.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
}

struct JackProgram {
    JackProgram(std::unique_ptr<audio::testing::JackServer> server, const std::string& folder, std::string input);

    // Calls a command with JSON arguments and waits for its answer.
    Outcome call(std::string_view name, std::string_view args);

    std::unique_ptr<audio::testing::JackServer> server;
    base::testing::TempFolder temp;
    RecordingEmitter events;
    std::shared_ptr<audio::testing::FakeMidiPorts> ports;
    TaskPool pool{2, 2, "test"};
    App app{events};
    Audio& audio;
    CommandSet commands{app};
    std::optional<Dispatcher> dispatcher;
};

// Starts the program with the subsystems installed and the JACK driver chosen; null (after a
// failed expectation where the driver did not open) when there is no such engine here.
std::unique_ptr<JackProgram> jack_program_for_test(const std::string& folder, std::string input);

}  // namespace ortle::desktop::testing

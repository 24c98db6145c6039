#pragma once
// The program's states, commands and dispatcher on a real engine: the audio side on a JACK server
// on the dummy backend (set with set_audio_setup), and the fake port layer with one MIDI input,
// whose messages reach the real input callback from a thread of the test's own. Nothing where this
// machine has no JACK server for tests (the test then returns).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

/*
 * Runs the program's commands against an engine on a JACK server. The factory gets a server,
 * builds the program around it and selects the JACK driver by command, handing the program out
 * only once an engine is there. MIDI input comes in through play(), from a thread that is joined
 * before it returns.
 */
#include "jack_program.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "program/program.hpp"
#include "audio/engine_opener.hpp"
#include "fake_audio.hpp"
#include "ortle/json/read/text_reader.hpp"

namespace ortle::desktop::testing {

void play(audio::testing::FakeMidiPorts& ports, std::initializer_list<std::uint8_t> bytes) {
    const std::vector<std::uint8_t> message(bytes);
    std::thread layer([&] { EXPECT_TRUE(ports.deliver(message)); });
    layer.join();
}

// The server is the first member and so destroyed last, after the App that holds the audio state.
// That state is managed before install_subsystems runs, with services that use this rig's folder
// and ports.
JackProgram::JackProgram(std::unique_ptr<audio::testing::JackServer> server_, const std::string& folder,
                         std::string input)
    : server(std::move(server_)),
      temp(folder),
      ports(std::make_shared<audio::testing::FakeMidiPorts>(
          audio::testing::FakeMidiPortsSpec{.inputs = {std::move(input)}})),
      audio(app.states().manage<Audio>(fake_audio_services(temp.path, system_engine_opener(), ports, nullptr))) {
    install_subsystems(app, commands);
    dispatcher.emplace(commands, pool);
    // Set before the first command can run, so that the settings path already lies in the
    // temporary folder.
    audio.core.lock()->settings_path = temp.path / "audio-settings.json";
}

Outcome JackProgram::call(std::string_view name, std::string_view args) {
    return call_and_wait(*dispatcher, name, *json::parse_text(args));
}

std::unique_ptr<JackProgram> jack_program_for_test(const std::string& folder, std::string input) {
    auto server = audio::testing::jack_server_for_test();
    if (!server) return nullptr;
    auto program = std::make_unique<JackProgram>(std::move(server), folder, std::move(input));
    const Outcome chosen = program->call("set_audio_setup", R"({"setup": {"driver": "jack"}})");
    // An ok reply is not enough: the engine itself must also be present in the core.
    if (!chosen.ok || !program->audio.core.lock()->engine) {
        ADD_FAILURE() << "the JACK engine did not open: " << chosen.json;
        return nullptr;
    }
    return program;
}

}  // namespace ortle::desktop::testing

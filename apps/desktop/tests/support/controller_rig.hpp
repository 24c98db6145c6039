#pragma once
// A controller's world for tests: the Audio state on a fake engine, Docs with a document of two
// tab tracks ("t-1" guitar at volume 80 with an "eq.test" effect "fx-1" and a plug-in "fx-2";
// "t-2" bass at 70), two audio tracks ("a-1"; "a-2" in a group of -6 dB) with a lane description
// of two lanes, and two MIDI tracks ("m-1" at volume 90; "m-2" with effects "fx-9" of a kind
// without parameters, "fx-8" of a kind the catalogue lacks and "fx-7" of "eq.test"), marked
// saved; a test catalogue ("eq.test": "gain" -12..12 and "freq" 20..20020); FocusedDevice; and
// Controllers on fake MIDI inputs "Pads" and "Faders" with controllers.json in a temporary folder.
// The controller commands are registered on the rig's dispatcher. The engine's and the
// emitter's records start empty.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "controllers/controller_match.hpp"
#include "controllers/controllers_state.hpp"
#include "dispatch/call.hpp"
#include "dispatch/commands.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/task_pool.hpp"
#include "fake_audio.hpp"
#include "fake_midi_ports.hpp"
#include "ortle/audio/graph/audio_tracks.hpp"
#include "ortle/document/docs.hpp"
#include "recording_slots.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop::testing {

project::EffectSpec controller_effect(std::string id, std::string kind, std::map<std::string, float> params = {});
std::vector<EffectInfo> controller_test_catalogue();

struct ControllerRig {
    ControllerRig();
    ~ControllerRig();

    // Calls a command registered with the controller commands (`args` a JSON text).
    Outcome call(std::string_view name, std::string_view args = "{}");
    base::Result<void> act(Target target, std::optional<float> value = std::nullopt);
    std::vector<MixEntry> mixes();
    audio::AudioTrackEntry lane(std::size_t j);
    template <class F>
    auto with(F&& f) {
        auto guard = docs.lock();
        return f(**guard);
    }

    // The Audio state managed by the application, as the program has it.
    struct World {
        World();
        App& app() { return app_; }
        base::testing::TempFolder temp{"controller-audio"};
        RecordingEmitter events;
        std::shared_ptr<ScriptedOpener> opener = std::make_shared<ScriptedOpener>();
        App app_{events};
        Audio& audio;
    };
    World fake;
    RecordingSlots slots;
    RecordingCrashContext crash;
    Docs& docs;
    audio::testing::FakeEngine& engine;
    base::testing::TempFolder folder{"controllers"};
    std::shared_ptr<audio::testing::FakeMidiPorts> ports;
    Controllers& controllers;
    FocusedDevice& focused;
    TaskPool pool{1, 1, "controllers"};
    CommandSet commands{fake.app()};
    Dispatcher dispatcher{commands, pool};
};

}  // namespace ortle::desktop::testing

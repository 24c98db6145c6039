#pragma once
// The program's command side over a real Audio state (on a scripted engine opener), with the
// open document's Docs made by the program's own start-up, a recording emitter and a real task
// pool: for commands that take both Docs and Audio.
//
//   MixerRig rig;
//   rig.open(small_song(), small_project());
//   rig.call("get_routing_grid");
//   rig.run_engine(FakeDevice{.output_channels = 4});

#include <cstddef>
#include <functional>
#include <string>
#include <vector>
#include <memory>
#include <string_view>

#include "app/app.hpp"
#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "dispatch/call.hpp"
#include "dispatch/commands.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/task_pool.hpp"
#include "fake_audio.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/project/root/project.hpp"
#include "recording_emitter.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop::testing {

struct MixerRig {
    // `opener` none: the scripted one below.
    explicit MixerRig(std::shared_ptr<EngineOpener> opener = nullptr);
    ~MixerRig();
    MixerRig(const MixerRig&) = delete;
    MixerRig& operator=(const MixerRig&) = delete;

    // Installs a new document of the song and project.
    void open(core::Song song, project::Project project);
    // Calls `name` with the JSON text `args` (a text that does not parse fails the test).
    Outcome call(std::string_view name, std::string_view args = "{}");
    // Opens a fake engine on the scripted opener and installs it as start-up does.
    audio::testing::FakeEngine& run_engine(audio::testing::FakeDevice device = {});

    Docs& docs();
    project::Project project();
    std::size_t undo_steps();
    std::size_t changed_events() const;

    base::testing::TempFolder temp{"mixer-rig"};
    RecordingEmitter events;
    std::shared_ptr<ScriptedOpener> scripted = std::make_shared<ScriptedOpener>();
    std::shared_ptr<audio::testing::FakeMidiPorts> midi = kept_midi_ports();
    TaskPool pool{2, 2, "test"};
    // Its own TMPDIR: local data without a home (the unsaved audio) is one folder per process for
    // each environment, so each rig gets a folder of its own inside its temp folder.
    App app{events, AppPlatform{{}, Environment::of({{"TMPDIR", temp.path.string()}})}};
    Audio& audio;
    CommandSet commands{app};
    Dispatcher dispatcher{commands, pool};
};

// A table of mixer commands, each on a new rig with mixer_project() changed by `given`: the
// reply (a refusal's sentence, and a project left as it was), one undo step and one
// `document-changed` for a change (and undo taking it all back), none otherwise.
enum class Did { Changed, Unchanged, Refused };

struct MixerCase {
    const char* name;
    std::function<void(project::Project&)> given;
    const char* command;
    std::string args;
    Did did;
    std::string reply;  // the refusal sentence
    std::function<void(const project::Project&)> check;
};

void run_mixer_cases(const std::vector<MixerCase>& cases);

// Builders of the mixer's records.
project::Bus test_bus(std::string id, std::string name = "Bus", project::BusKind kind = project::BusKind::Group);
project::AudioTrack test_audio_track(std::string id, std::string name = "Take");
project::MidiTrack test_midi_track(std::string id, std::string name = "Keys");
project::BusSend test_send(std::string to, float level = 0, std::vector<project::AudioAutomationPoint> points = {});
project::TrackGroup test_group(std::string id, std::vector<std::string> members, bool volume = true, bool mute = true,
                               bool solo = true);

// small_project's tab tracks t-1..t-3, buses b-1 "Drums" (group) and b-2 "Verb" (return),
// audio track a-1 "Take" and MIDI track m-1 "Keys".
project::Project mixer_project();

}  // namespace ortle::desktop::testing

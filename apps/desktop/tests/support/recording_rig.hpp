#pragma once
// The program's commands for the recording tests: an App whose HOME and XDG folders lie in a
// temporary folder (no PATH, so Documents is "<home>/Documents"), the Audio state on the
// scripted engine opener, and the dispatcher on a small task pool.
//
//   RecordingRig rig;
//   rig.call("stop_recording", R"({"label":"Low E"})");

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "audio/audio_state.hpp"
#include "audio/recording_state.hpp"
#include "dispatch/call.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/task_pool.hpp"
#include "fake_audio.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::desktop::testing {

struct RecordingRig {
    // `lanes`: the audio lanes the Audio state builds with (the stand-in by default).
    explicit RecordingRig(std::shared_ptr<AudioLaneBuilder> lanes = nullptr);
    ~RecordingRig();

    base::testing::TempFolder temp{"recording"};
    std::filesystem::path home;
    std::filesystem::path data;       // the application data folder
    std::filesystem::path documents;  // the user's Documents folder
    RecordingEmitter events;
    std::shared_ptr<ScriptedOpener> opener = std::make_shared<ScriptedOpener>();
    TaskPool pool{2, 2, "test"};
    App app;
    Audio& audio;
    Recording& recording;
    CommandSet commands{app};
    Dispatcher dispatcher{commands, pool};

    // The call's outcome; the arguments are JSON text.
    Outcome call(std::string_view name, std::string_view args = "{}");
    // Opens a fake engine and installs it as start-up does; its queued commands are dropped.
    audio::testing::FakeEngine& run_engine(audio::testing::FakeDevice device = {}, audio::DeviceSetup setup = {});
};

Outcome ok_outcome(std::string json);
Outcome refused_outcome(const std::string& sentence);

}  // namespace ortle::desktop::testing

namespace ortle::desktop::testing {

// What soxi says of a WAV file: channels, rate, bits, encoding and samples ("-c -r -b -e -s");
// none when soxi is not installed.
struct SoxiReport {
    std::string channels, rate, bits, encoding, samples;
};
std::optional<SoxiReport> soxi_report(const std::filesystem::path& wav);

// A member of a reply object: its text ("" when it is no text) or number (NaN when none).
std::string text_at(const json::Value& object, std::string_view key);
double number_at(const json::Value& object, std::string_view key);

}  // namespace ortle::desktop::testing

/*
 * Builds a whole command side on scratch folders and a scripted audio opener, then sends commands
 * through the dispatcher and waits for each answer. The constructor makes the audio and recording
 * states first, installs the subsystems around them, then points the audio core's files into the
 * scratch data folder. The free functions build expected outcomes and read WAV facts or reply
 * members to compare with.
 */
#include "recording_rig.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "program/program.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/record/io.hpp"
#include "programs.hpp"
#include "scratch_platform.hpp"

namespace ortle::desktop::testing {

namespace {

AudioServices services_in(const std::filesystem::path& temp, std::shared_ptr<ScriptedOpener> opener,
                          std::shared_ptr<AudioLaneBuilder> lanes) {
    AudioServices services = fake_audio_services(temp, std::move(opener), kept_midi_ports(), nullptr);
    // Null lanes leave in place what fake_audio_services chose.
    if (lanes) services.lanes = std::move(lanes);
    return services;
}

}  // namespace

// The initialisers rely on the member order in the class: temp comes before the paths, and opener
// and app before audio, which refers to a state the app holds.
RecordingRig::RecordingRig(std::shared_ptr<AudioLaneBuilder> lanes)
    : home(temp.path / "home"),
      data(temp.path / "data" / "com.nadrel.tunvale"),
      documents(temp.path / "home" / "Documents"),
      app(events, scratch_platform(temp.path)),
      audio(app.states().manage<Audio>(services_in(temp.path, opener, std::move(lanes)))),
      recording(app.states().manage<Recording>()) {
    install_subsystems(app, commands);  // keeps the two states made above
    std::filesystem::create_directories(data);
    auto core = audio.core.lock();
    core->settings_path = data / "audio-settings.json";
    core->recording_dir = data / "Recording";
}

// Members go in reverse order, so dispatcher, commands and app would be destroyed before the pool;
// shutting it down first keeps tasks from outliving what they use.
RecordingRig::~RecordingRig() { pool.shut_down(); }

Outcome RecordingRig::call(std::string_view name, std::string_view args) {
    auto payload = json::parse_text(args);
    EXPECT_TRUE(payload) << args;
    return call_and_wait(dispatcher, name, std::move(*payload));
}

audio::testing::FakeEngine& RecordingRig::run_engine(audio::testing::FakeDevice device, audio::DeviceSetup setup) {
    return run_fake_engine(*opener, audio, std::move(device), setup);
}

Outcome ok_outcome(std::string json) { return {true, std::move(json)}; }
// The refusal is JSON too: the sentence No becomes "No" with its quotes.
Outcome refused_outcome(const std::string& sentence) { return {false, json::write_compact(sentence)}; }

}  // namespace ortle::desktop::testing

namespace ortle::desktop::testing {

std::optional<SoxiReport> soxi_report(const std::filesystem::path& wav) {
    const auto soxi = base::testing::find_program("soxi");
    if (!soxi) return std::nullopt;
    auto ask = [&](const char* flag) {
        auto out = base::testing::program_output(*soxi, {flag, wav});
        // soxi runs once per flag; a run without output to read gives "?", so one failed field
        // doesn't lose the others.
        std::string text = out ? *out : "?";
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    };
    return SoxiReport{ask("-c"), ask("-r"), ask("-b"), ask("-e"), ask("-s")};
}

std::string text_at(const json::Value& object, std::string_view key) {
    const json::Value* v = object.get(key);
    const std::string* text = v ? v->as_string() : nullptr;
    return text ? *text : std::string();
}

double number_at(const json::Value& object, std::string_view key) {
    const json::Value* v = object.get(key);
    // NaN equals nothing, itself included, so an equality check on a missing number fails.
    double out = std::numeric_limits<double>::quiet_NaN();
    if (v) (void)v->number_as_f64(out);
    return out;
}

}  // namespace ortle::desktop::testing

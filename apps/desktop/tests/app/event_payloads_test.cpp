// The back end's events sent through their declarations: the bytes each typed emit writes are
// those the sites wrote by hand before (the page reads them), and the declarations' names are of
// the form the page's listeners take.
#include "app/app.hpp"
#include "app/document_events.hpp"
#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "commands/packs/pack_commands.hpp"
#include "commands/session/slot_recordings.hpp"
#include "commands/shell/second_start.hpp"
#include "controllers/controller_thread.hpp"
#include "dispatch/event_table.hpp"
#include "program/event_table.hpp"
#include "dispatch/invocation.hpp"
#include "ortle/document/status.hpp"
#include "packs/packs_view.hpp"
#include "plugins/listings/preset_cache.hpp"
#include "plugins/plugin_bodies.hpp"
#include "plugins/slots/slot_table.hpp"
#include "recording_emitter.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace event_payloads_test {

using namespace ortle;
using namespace ortle::desktop;
namespace dt = ortle::desktop::testing;

namespace {

struct Case {
    const char* what;
    std::function<void(const App&)> send;
    dt::RecordedEvent before;  // as the site wrote it by hand
};

}  // namespace

TEST(EventPayloads, TypedEmitsWriteTheBytesTheSitesWroteByHand) {
    const base::Result<void> refused = base::fail(std::string("The slot \"A\" is busy.\n"));
    const Case cases[] = {
        {"document-changed",
         [](const App& app) { app.emit(kDocumentChanged, DocumentChanged{7, "7:0:3:1:0:0:0:", true}); },
         {"document-changed", R"({"docId":7,"stamp":"7:0:3:1:0:0:0:","shared":true})"}},
        {"a null payload", [](const App& app) { app.emit(kAudioStatus); }, {"audio-status", "null"}},
        {"an empty object", [](const App& app) { app.emit(kPluginStatusChanged, PluginStatusChanged{}); },
         {"plugin-status-changed", "{}"}},
        {"a practice action without a block",
         [](const App& app) { app.emit(kControllerPractice, practice_request(Target{RestartSectionTarget{}})); },
         {"controller-practice", R"({"action":"restartSection"})"}},
        {"a practice action with its block",
         [](const App& app) { app.emit(kControllerPractice, practice_request(Target{RigBlockTarget{255}})); },
         {"controller-practice", R"({"action":"rigBlock","block":255})"}},
        {"a sentence, as json_string wrote it",
         [](const App& app) { app.emit(kOpenFileError, std::string("No \"file\"\u2028 \x01here.")); },
         {"open-file-error", json_string("No \"file\"\u2028 \x01here.")}},
        {"a path", [](const App& app) { app.emit(kOpenFile, std::string("/songs/ä b.tnv")); },
         {"open-file", json_string("/songs/ä b.tnv")}},
        {"an imported preset's summary",
         [](const App& app) { app.emit(kPresetImported, ImportedPreset{"chain", "A", "", {"Fuzz"}}); },
         {"preset-imported", R"({"kind":"chain","name":"A","of":"","missing":["Fuzz"]})"}},
        {"a committed recording",
         [](const App& app) { app.emit(kSessionRecorded, session_recorded("t1", 3, {}, true)); },
         {"session-recorded", R"({"track":"t1","row":3,"cut":true})"}},
        {"a refused recording",
         [&](const App& app) { app.emit(kSessionRecorded, session_recorded("t1", 0, refused, false)); },
         {"session-recorded", R"({"track":"t1","row":0,"error":"The slot \"A\" is busy.\n"})"}},
        {"presets listed", [](const App& app) { app.emit(kPluginPresetsReady, PresetsReady{"k", std::nullopt}); },
         {"plugin-presets-ready", R"({"key":"k","error":null})"}},
        {"presets not listed", [](const App& app) { app.emit(kPluginPresetsReady, PresetsReady{"k", "Timed out."}); },
         {"plugin-presets-ready", R"({"key":"k","error":"Timed out."})"}},
        {"a scan step", [](const App& app) { app.emit(kPluginsScan, ScanProgress{2, 9, "/p/a.clap"}); },
         {"plugins-scan", R"({"done":2,"total":9,"file":"/p/a.clap"})"}},
        {"a pack step",
         [](const App& app) { app.emit(kPluginPackProgress, PackProgress{"lsp", "download", 10, 20}); },
         {"plugin-pack-progress", R"({"pack":"lsp","phase":"download","done":10,"total":20})"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dt::RecordingEmitter events;
        App app(events);
        c.send(app);
        EXPECT_EQ(events.events(), std::vector<dt::RecordedEvent>{c.before});
    }
}

TEST(EventPayloads, EveryDeclaredNameIsOfTheEventForm) {
    for (const EventEntry& e : declared_events()) {
        SCOPED_TRACE(std::string(e.name));
        EXPECT_TRUE(is_event_name(e.name));
        EXPECT_NE(e.payload, nullptr);
    }
    struct NameCase {
        std::string_view name;
        bool valid;
    };
    const NameCase names[] = {
        {"document-changed", true}, {"a", true},          {"midi-2", true},         {"", false},
        {"Transport", false},       {"shell:moved", false}, {"-audio", false},      {"2-step", false},
        {"open_file", false},       {std::string_view("abcdefghijabcdefghijabcdefghijabcdefghij"), true},
        {std::string_view("abcdefghijabcdefghijabcdefghijabcdefghijk"), false},
    };
    for (const NameCase& n : names) EXPECT_EQ(is_event_name(n.name), n.valid) << n.name;
}

}  // namespace event_payloads_test

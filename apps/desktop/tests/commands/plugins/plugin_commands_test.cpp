// The plug-in list commands through the dispatcher over a scratch home, and the start-up
// hand-over: the built-in plug-ins to the slots, the first rescan as a task, the scanned
// classes after a rescan, and the scan's progress events.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/document_names.hpp"
#include "commands/plugins/plugin_commands.hpp"
#include "dispatch/call.hpp"
#include "dispatch/commands.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/task_pool.hpp"
#include "manual_runtime.hpp"
#include "ortle/document/no_engine.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "plugins/plugin_bodies.hpp"
#include "programs.hpp"
#include "recording_emitter.hpp"
#include "scratch_platform.hpp"
#include "temp_folder.hpp"
#include "text_file.hpp"

namespace ortle::desktop::plugin_commands_test {
namespace {

namespace fs = std::filesystem;
using base::testing::TempFolder;

using testing::write_text_file;

// One program's command side over `temp`, with its resource folder at temp/resources.
struct PluginRig {
    // The registration runs in the body, when all members below exist. The lambda holds its own
    // copy of the folder rather than a reference into the rig.
    explicit PluginRig(const fs::path& temp) : resources(temp / "resources"), app(events, testing::scratch_platform(temp)) {
        register_plugin_commands(app, commands, [folder = resources] { return std::optional<fs::path>(folder); });
    }
    // Shutting the pool down here, before any member is destroyed, matters: app, commands and
    // dispatcher are declared after the pool and so would be gone before its own destructor ran,
    // while a task might still be using them.
    ~PluginRig() { pool.shut_down(); }

    // Waits for the reply, so tests can read the outcome straight away even though the dispatcher
    // has a pool behind it. The arguments must be valid JSON, since the parsed value is taken out
    // right after the check.
    Outcome call(std::string_view name, std::string_view args = "{}") {
        auto payload = json::parse_text(args);
        EXPECT_TRUE(payload) << args;
        return call_and_wait(dispatcher, name, std::move(*payload));
    }

    // The order of the members is the order of construction: app needs events, commands needs app,
    // and dispatcher needs commands and pool.
    fs::path resources;
    testing::RecordingEmitter events;
    TaskPool pool{2, 1, "test"};
    App app;
    CommandSet commands{app};
    Dispatcher dispatcher{commands, pool};
};

// Uses EXPECT because gtest's ASSERT can't be used in a function that returns a value. On a bad
// reply the caller gets an empty list and goes on to its own checks.
PluginList list_of(const Outcome& outcome) {
    EXPECT_TRUE(outcome.ok) << outcome.json;
    auto list = json::read_text<PluginList>(outcome.json);
    EXPECT_TRUE(list) << outcome.json;
    return list ? *list : PluginList{};
}

// Leaves out the standard folders, so that the tests compare just what the user has set.
std::vector<std::string> user_folders(const PluginList& list) {
    std::vector<std::string> out;
    for (const PluginFolder& f : list.folders)
        if (!f.standard) out.push_back(f.path);
    return out;
}

// The restart is played by two rigs over the same temporary folder. The first lives in an inner
// block, so it is shut down completely before the second one is made.
TEST(PluginCommands, TheUsersFoldersAreSavedAndSurviveARestart) {
    TempFolder temp("plugin_commands");
    const fs::path mine = temp.path / "My Plugins";
    fs::create_directories(mine);
    write_text_file(temp.path / "a file", "x");
    {
        PluginRig rig(temp.path);
        const PluginList empty = list_of(rig.call("plugin_list"));
        EXPECT_TRUE(empty.plugins.empty());
        EXPECT_TRUE(user_folders(empty).empty());
        EXPECT_FALSE(empty.scanning);

        // The same folder is given twice, once with a space at the end. One entry must come back,
        // so paths are trimmed before duplicates are dropped. write_compact adds the quotes and
        // escapes that a path needs inside JSON.
        const std::string args = R"({"folders":[)" + json::write_compact(mine.string() + " ") + "," +
                                 json::write_compact(mine.string()) + "]}";
        EXPECT_EQ(user_folders(list_of(rig.call("set_plugin_folders", args))), std::vector<std::string>{mine.string()});

        // This path exists but is a regular file, so existence alone is not enough to be accepted.
        const std::string file = (temp.path / "a file").string();
        const Outcome refused = rig.call("set_plugin_folders", R"({"folders":[)" + json::write_compact(file) + "]}");
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.json, json::write_compact(file + " isn't a folder."));
        EXPECT_FALSE(rig.call("set_plugin_folders", R"({"folders":"x"})").ok);
    }
    const fs::path cache = temp.path / "data" / "com.nadrel.tunvale" / "plugin-cache.json";
    ASSERT_TRUE(fs::is_regular_file(cache));
    PluginRig restarted(temp.path);
    // Finding the folder here also shows that the two refused calls before the restart didn't
    // disturb the saved list.
    EXPECT_EQ(user_folders(list_of(restarted.call("plugin_list"))), std::vector<std::string>{mine.string()});
    EXPECT_TRUE(user_folders(list_of(restarted.call("set_plugin_folders", R"({"folders":[]})"))).empty());
}

TEST(PluginCommands, TheListMarksBuiltInAndShippedPluginsFromTheirFiles) {
    TempFolder temp("plugin_marks");
    const fs::path builtin = temp.path / "resources" / "builtin-plugins";
    const fs::path shipped = temp.path / "resources" / "plugins";
    write_text_file(builtin / "builtin.json", R"({"plugins":[{"id":"fh","name":"Fernhollow","bundle":"Fernhollow.vst3"}]})");
    write_text_file(shipped / "bundled.json",
               R"({"plugins":[{"id":"tap","name":"TAP","kind":"effect","authors":[],"licence":"GPL-2.0",)"
               R"("licenceFile":"L","version":"1","website":"","source":"","files":[{"path":"tap/","sha256":""}],)"
               R"("plugins":["Echo"]}]})");
    // The cache is filled by hand and written before the rig is made, so the list can be tested
    // without scanning anything. The plug-ins lie in other places than the "/x" entry that holds
    // them, so the marks have to come from each plug-in's own path.
    StoredPlugins stored;
    const auto info = [](fs::path path, std::string name) {
        return PluginInfo{"vst3", path.string(), "", std::move(name), "V", "1", "effect", {}};
    };
    stored.cache.files.push_back(
        {"/x", 1, 1,
         {info("/usr/lib/vst3/Amp.vst3", "amp"), info(shipped / "tap" / "echo.so", "Echo"),
          info(builtin / "Fernhollow.vst3", "Fernhollow")},
         std::nullopt});
    // An entry with an error and no plug-ins belongs in the skipped files, together with its
    // reason, and adds nothing to the plug-in list.
    stored.cache.files.push_back({"/usr/lib/vst3/Broken.vst3", 1, 1, {}, "Not a plugin."});
    ASSERT_TRUE(write_plugin_cache(temp.path / "data" / "com.nadrel.tunvale" / "plugin-cache.json", stored));

    PluginRig rig(temp.path);
    const PluginList list = list_of(rig.call("plugin_list"));
    ASSERT_EQ(list.plugins.size(), 3u);
    // The built-in plug-in comes first although it was last in the cache. Echo gets its mark from
    // lying under tap/, the path its catalogue entry lists, while amp lies outside both resource
    // folders.
    EXPECT_EQ(list.plugins[0].builtin, "fh");
    EXPECT_EQ(list.plugins[1].name, "amp");
    EXPECT_EQ(list.plugins[2].included, "tap");
    EXPECT_EQ(list.skipped, (std::vector<SkippedFile>{{"/usr/lib/vst3/Broken.vst3", "Not a plugin."}}));
}

TEST(PluginStartUp, BuiltInPluginsGoToTheSlotsAndTheRescanRunsInTheBackground) {
    TempFolder temp("plugin_start");
    const fs::path builtin = temp.path / "resources" / "builtin-plugins";
    // Five entries, of which two may reach the slots. "none" names no bundle, "gone" names one
    // that isn't on disk, and the bundle of "up" leads out of the folder with "../". The two that
    // remain cover both forms of a bundle: A.vst3 is a folder and B.so a plain file.
    write_text_file(builtin / "builtin.json",
               R"({"plugins":[{"id":"a","name":"A","bundle":"A.vst3","classIds":["C"]},{"id":"none","name":"N"},)"
               R"({"id":"gone","name":"G","bundle":"Gone.vst3"},{"id":"up","name":"U","bundle":"../A.vst3"},)"
               R"({"id":"b","name":"B","bundle":"B.so","formerBundles":["OldB.so"]}]})");
    fs::create_directories(builtin / "A.vst3");
    write_text_file(builtin / "B.so", "b");
    const Environment env = Environment::of({});
    NoEnginePluginSlots slots;
    testing::ManualRuntime runtime;
    int rescans = 0;
    // The rescan only counts its runs and then fails, so the test can tell when it ran and where
    // its error goes. It holds a reference to rescans, which must therefore live until
    // run_blocking below.
    init_plugins(PluginPlaces{env, temp.path / "resources"}, slots, runtime, [&rescans]() -> base::Result<PluginList> {
        ++rescans;
        return base::fail("The plugin helper is missing (/opt/ortle-plughost).");
    });
    EXPECT_EQ(slots.shipped_plugins(),
              (std::vector<ShippedPluginEntry>{{"a", "A", (builtin / "A.vst3").string(), {"C"}, "A.vst3", {}},
                                               {"b", "B", (builtin / "B.so").string(), {}, "B.so", {"OldB.so"}}}));
    EXPECT_EQ(rescans, 0) << "init_plugins does not wait for the rescan";
    EXPECT_EQ(runtime.pending(), 0u) << "the rescan holds no pool worker";
    ::testing::internal::CaptureStderr();
    // The held task runs only now, between the start and the end of the capture, so the captured
    // text is exactly what this rescan wrote. Its failure shows up as one line on stderr.
    EXPECT_TRUE(runtime.run_blocking());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "plugin scan: The plugin helper is missing (/opt/ortle-plughost).\n");
    EXPECT_EQ(rescans, 1);

    // Without a catalogue the slots get an empty list; without a rescan no task starts.
    slots.set_shipped_plugins({{"x", "X", "/x", {}, "X", {}}});
    init_plugins(PluginPlaces{env, std::nullopt}, slots, runtime, nullptr);
    EXPECT_TRUE(slots.shipped_plugins().empty());
    EXPECT_EQ(runtime.pending(), 0u);
    EXPECT_EQ(runtime.pending_blocking(), 0u);
}

TEST(PluginStartUp, ScannedClassesAndScanProgress) {
    PluginsData state;
    state.entries.push_back({"/p/two.vst3", 1, 1,
                             {{"vst3", "/p/two.vst3", "C1", "One", "", "", "effect", {}},
                              {"vst3", "/p/two.vst3", "C2", "Two", "", "", "instrument", {}}},
                             std::nullopt});
    // A file that failed to scan has no classes and so must not appear among the known plug-ins.
    state.entries.push_back({"/p/bad.so", 1, 1, {}, "Not a plugin."});
    state.entries.push_back({"/p/x.lv2", 1, 1, {{"lv2", "/p/x.lv2", "urn:x", "X", "", "", "effect", {}}}, std::nullopt});
    NoEnginePluginSlots slots;
    // The old entry is there to show that publishing replaces the list instead of adding to it. A
    // file with two classes gives two entries with the same path, told apart by class id.
    slots.set_known_plugins({{"clap", "old", "/old.clap"}});
    publish_scanned_plugins(state, slots);
    EXPECT_EQ(slots.known_plugins(), (std::vector<KnownPlugin>{{"vst3", "C1", "/p/two.vst3"},
                                                               {"vst3", "C2", "/p/two.vst3"},
                                                               {"lv2", "urn:x", "/p/x.lv2"}}));

    testing::RecordingEmitter events;
    const App app(events);
    // A file name may hold bytes that aren't valid UTF-8, such as 0xff here, but the event has to
    // be valid JSON text. The byte is replaced by U+FFFD, which is EF BF BD in UTF-8, and the rest
    // of the path stays as it is.
    emit_scan_progress(app, 2, 5, fs::path(std::string("/p/b\xff.so")));
    EXPECT_EQ(events.events(),
              (std::vector<testing::RecordedEvent>{{"plugins-scan", "{\"done\":2,\"total\":5,\"file\":\"/p/b\xEF\xBF\xBD.so\"}"}}));
}

// Debian's lv2-examples and x42-plugins bundles, rescanned: every class lv2ls lists from them is
// in the list under its URI with the name lv2ls gives it.
TEST(PluginCommands, ARescanOfRealBundlesAgreesWithLilv) {
    TempFolder temp("plugin_rescan");
    PluginRig rig(temp.path);
    // The test needs both the command and the lv2ls program. Lacking either, it is skipped with
    // the reason instead of failing.
    if (!rig.commands.find("rescan_plugins")) GTEST_SKIP() << "rescan_plugins is not registered: the scan isn't built yet";
    const auto lv2ls = base::testing::find_program("lv2ls");
    if (!lv2ls) GTEST_SKIP() << "lv2ls (lilv-utils) is not installed";
    // One run prints the URIs and the other, with -n, the names. Line i of both is taken to mean
    // the same plug-in, which is why the line counts must agree.
    const auto uris = base::testing::program_output(*lv2ls, {});
    const auto names = base::testing::program_output(*lv2ls, {"-n"});
    ASSERT_TRUE(uris && names);
    const auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        std::size_t start = 0;
        // Takes only lines that end in a newline, so "a\nb\n" gives a and b without an empty third
        // entry, and empty output gives no lines.
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            out.push_back(text.substr(start, end - start));
        return out;
    };
    const auto uri_lines = lines(*uris);
    const auto name_lines = lines(*names);
    ASSERT_EQ(uri_lines.size(), name_lines.size());
    const PluginList list = list_of(rig.call("rescan_plugins", "{}"));
    std::size_t compared = 0;
    for (std::size_t i = 0; i < uri_lines.size(); ++i) {
        const std::string& uri = uri_lines[i];
        // rfind with position 0 can match only at the very start, which makes it a test for a
        // prefix. Plug-ins from other bundles on the machine are passed over.
        if (uri.rfind("http://lv2plug.in/plugins/eg-", 0) != 0 && uri.rfind("http://gareus.org/oss/lv2/", 0) != 0) continue;
        SCOPED_TRACE(uri);
        const auto found = std::find_if(list.plugins.begin(), list.plugins.end(),
                                        [&](const PluginListEntry& e) { return e.format == "lv2" && e.cid == uri; });
        ASSERT_NE(found, list.plugins.end());
        EXPECT_EQ(found->name, name_lines[i]);
        ++compared;
    }
    // Without this, a machine with neither bundle would report a pass although nothing had been
    // compared.
    if (compared == 0) GTEST_SKIP() << "neither lv2-examples nor x42-plugins is installed";
}

}  // namespace
}  // namespace ortle::desktop::plugin_commands_test

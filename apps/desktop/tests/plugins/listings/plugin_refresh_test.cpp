// The plug-in list refresh: the walk, the reuse of cached entries by stamp, one refresh at a
// time, and rescan_plugins through the dispatcher with real scan children over links to
// Debian's plug-ins.
#include "plugins/listings/plugin_refresh.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "app/app.hpp"
#include "app/document_names.hpp"
#include "commands/plugins/plugin_commands.hpp"
#include "dispatch/call.hpp"
#include "dispatch/commands.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/task_pool.hpp"
#include "ortle/document/no_engine.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/record/io.hpp"
#include "recording_emitter.hpp"
#include "scratch_platform.hpp"
#include "temp_folder.hpp"
#include "text_file.hpp"

namespace ortle::desktop::plugin_refresh_test {
namespace {

namespace fs = std::filesystem;
using base::testing::TempFolder;
using testing::write_text_file;
using namespace std::chrono_literals;

fs::path nested(const fs::path& root, int levels) {
    fs::path folder = root;
    for (int i = 0; i < levels; ++i) folder /= "d" + std::to_string(i);
    return folder;
}

TEST(PluginRefresh, TheWalkFindsPluginsEightLevelsDown) {
    TempFolder temp("plugin_walk");
    const fs::path root = temp.path / "root";
    fs::create_directories(nested(root, 8) / "Deep.vst3");
    fs::create_directories(nested(root / "other", 8) / "TooDeep.vst3");  // 9 below the root
    fs::create_directories(root / "Foo.LV2" / "inner.lv2");               // a bundle is not entered
    write_text_file(root / "x.clap", "c");
    write_text_file(root / "sub" / "effect.so", "e");
    write_text_file(root / "sub" / "readme.txt", "t");
    fs::create_directories(root / "folder.so");  // a folder with a VST2 name is walked, not listed
    write_text_file(root / "folder.so" / "in.dll", "d");
    const auto found = collect_plugin_files({root, root / "sub"});
    // Sorted by bytes: upper-case letters come first.
    EXPECT_EQ(found, (std::vector<fs::path>{root / "Foo.LV2", nested(root, 8) / "Deep.vst3", root / "folder.so" / "in.dll",
                                            root / "sub" / "effect.so", root / "x.clap"}));
    EXPECT_TRUE(collect_plugin_files({temp.path / "missing"}).empty());
}

// A counting scan step: "bad" in a name fails.
struct CountingScan {
    std::vector<fs::path> scanned;
    std::vector<std::uint64_t> progress;
    PluginScanStep step() {
        return [this](const fs::path& file) -> base::Result<std::vector<PluginInfo>> {
            scanned.push_back(file);
            if (file.filename().string().find("bad") != std::string::npos) return base::fail("Crashed while loading.");
            return std::vector<PluginInfo>{{"vst2", file.string(), "C", file.stem().string(), "", "", "effect", {"Fx"}}};
        };
    }
    PluginProgressStep on_progress() {
        return [this](std::uint64_t done, std::uint64_t total, const fs::path&) { progress.push_back(done * 100 + total); };
    }
};

TEST(PluginRefresh, UnchangedEntriesAreKeptByTheirStamp) {
    TempFolder temp("plugin_reuse");
    const fs::path root = temp.path / "root";
    write_text_file(root / "a.so", "a");
    write_text_file(root / "bad.so", "b");
    write_text_file(root / "amp.lv2" / "manifest.ttl",
                    "<urn:amp> <http://lv2plug.in/ns/lv2core#binary> <amp.so> .\n");
    write_text_file(root / "amp.lv2" / "amp.so", "binary");
    write_text_file(root / "nobinary.lv2" / "manifest.ttl", "");  // no stamp: left out
    const auto files = collect_plugin_files({root});

    CountingScan first;
    const auto cache = refresh_scan_cache({}, files, false, first.step(), first.on_progress());
    EXPECT_EQ(first.scanned.size(), 3u);
    EXPECT_EQ(first.progress, (std::vector<std::uint64_t>{3, 103, 203}));
    ASSERT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache[0].path, (root / "a.so").string());
    EXPECT_EQ(cache[1].path, (root / "amp.lv2").string());
    EXPECT_EQ(cache[2].error, "Crashed while loading.");
    EXPECT_TRUE(cache[2].plugins.empty());

    CountingScan second;
    EXPECT_EQ(refresh_scan_cache(cache, files, false, second.step(), second.on_progress()), cache);
    EXPECT_TRUE(second.scanned.empty());
    EXPECT_TRUE(second.progress.empty());

    // A touched binary is scanned again; a touched manifest is not (the stamp is the binary's).
    const auto later = fs::last_write_time(root / "a.so") + 10s;
    fs::last_write_time(root / "a.so", later);
    fs::last_write_time(root / "amp.lv2" / "manifest.ttl", later);
    CountingScan touched;
    const auto retouched = refresh_scan_cache(cache, files, false, touched.step(), touched.on_progress());
    EXPECT_EQ(touched.scanned, (std::vector<fs::path>{root / "a.so"}));
    EXPECT_EQ(retouched.size(), 3u);

    CountingScan retry;
    (void)refresh_scan_cache(retouched, files, true, retry.step(), retry.on_progress());
    EXPECT_EQ(retry.scanned, (std::vector<fs::path>{root / "bad.so"}));
    EXPECT_EQ(retry.progress, (std::vector<std::uint64_t>{1}));

    // Files no longer found leave the cache.
    CountingScan gone;
    EXPECT_TRUE(refresh_scan_cache(cache, {}, false, gone.step(), gone.on_progress()).empty());

    // Raised during the first scan, the stop ends the refresh there: the kept entry and the one
    // scanned stay, the file not reached is left for the next refresh.
    std::atomic<bool> stop{false};
    CountingScan stopped;
    const PluginScanStep counting = stopped.step();
    const auto cut = refresh_scan_cache(
        {cache[1]}, files, true,
        [&](const fs::path& file) {
            stop.store(true);
            return counting(file);
        },
        stopped.on_progress(), &stop);
    EXPECT_EQ(stopped.scanned, (std::vector<fs::path>{root / "a.so"}));
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].path, (root / "a.so").string());
    EXPECT_EQ(cut[1], cache[1]);
}

TEST(PluginRefresh, KeptEntriesComeOutWholeInPathTextOrderWhateverOrderTheyCameIn) {
    TempFolder temp("plugin_keep_order");
    const fs::path root = temp.path / "root";
    // By path "a/b.so" comes before "a-b.so", by text after it: the cache is in text order.
    write_text_file(root / "a" / "b.so", "ab");
    write_text_file(root / "a-b.so", "a-b");
    write_text_file(root / "c.so", "c");
    auto files = collect_plugin_files({root});
    ASSERT_EQ(files.front(), root / "a" / "b.so");
    CountingScan first;
    const auto cache = refresh_scan_cache({}, files, false, first.step(), first.on_progress());
    ASSERT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache[0].path, (root / "a-b.so").string());
    EXPECT_EQ(cache[1].path, (root / "a" / "b.so").string());

    // A cache stored in another order, and a file listed twice: each entry is kept whole (the
    // file listed twice twice), nothing is scanned, and the result is in text order again.
    const std::vector<FileEntry> reversed(cache.rbegin(), cache.rend());
    files.push_back(root / "c.so");
    CountingScan second;
    const auto kept = refresh_scan_cache(reversed, files, false, second.step(), second.on_progress());
    EXPECT_TRUE(second.scanned.empty());
    EXPECT_EQ(kept, (std::vector<FileEntry>{cache[0], cache[1], cache[2], cache[2]}));
}

struct RefreshRig {
    explicit RefreshRig(const fs::path& temp) : app(events, testing::scratch_platform(temp)) {
        register_plugin_commands(app, commands, [] { return std::optional<fs::path>(); });
    }
    ~RefreshRig() { pool.shut_down(); }
    Outcome call(std::string_view name, std::string_view args = "{}") {
        auto payload = json::parse_text(args);
        EXPECT_TRUE(payload) << args;
        return call_and_wait(dispatcher, name, std::move(*payload));
    }
    testing::RecordingEmitter events;
    TaskPool pool{2, 1, "test"};
    App app;
    CommandSet commands{app};
    Dispatcher dispatcher{commands, pool};
};

// A refresh's state over the folder "root" of `temp`, with slots that only keep what they are told.
struct RootRefresh {
    explicit RootRefresh(const fs::path& temp) : rig(temp) { plugins.data.folders = {(temp / "root").string()}; }
    RefreshRig rig;
    Plugins plugins;
    NoEnginePluginSlots slots;
};

TEST(PluginRefresh, OneRefreshAtATime) {
    TempFolder temp("plugin_once");
    write_text_file(temp.path / "root" / "a.so", "a");
    RootRefresh root(temp.path);
    // Named references, not a structured binding: the lambdas below capture them.
    auto& rig = root.rig;
    auto& plugins = root.plugins;
    auto& slots = root.slots;
    const Environment& env = rig.app.environment();
    std::promise<void> entered, release;
    std::atomic<bool> first_call{true};
    auto released = release.get_future().share();
    auto first = std::async(std::launch::async, [&] {
        return refresh_plugins(rig.app, plugins, &slots, PluginPlaces{env, std::nullopt}, false,
                               [&](const fs::path& file) -> base::Result<std::vector<PluginInfo>> {
                                   // The standard folders are scanned too: only the first scan waits.
                                   if (first_call.exchange(false)) {
                                       entered.set_value();
                                       released.wait();
                                   }
                                   return std::vector<PluginInfo>{{"vst2", file.string(), "C", "A", "", "", "effect", {}}};
                               });
    });
    ASSERT_EQ(entered.get_future().wait_for(60s), std::future_status::ready);
    // The list answers from the old cache meanwhile and says a scan runs.
    EXPECT_TRUE(plugin_list_body(plugins, PluginPlaces{env, std::nullopt}).scanning);
    const auto second = refresh_plugins(rig.app, plugins, &slots, PluginPlaces{env, std::nullopt}, false,
                                        [](const fs::path&) -> base::Result<std::vector<PluginInfo>> { return {}; });
    EXPECT_EQ(second.error(), scan_running_text);
    release.set_value();
    const auto done = first.get();
    ASSERT_TRUE(done) << done.error();
    const auto scans = rig.events.named("plugins-scan");
    ASSERT_FALSE(scans.empty());
    EXPECT_EQ(done->plugins.size(), scans.size());
    EXPECT_FALSE(done->scanning);
    EXPECT_EQ(slots.known_plugins().size(), scans.size());
    const auto changed = rig.events.named("plugins-changed");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].payload, serialize_plugin_list(*done));
}

// Scanned by four workers at once, the cache is the one a single worker makes, in the same
// order; the progress and scanned steps are never called at the same time.
TEST(PluginRefresh, SeveralWorkersMakeTheSameCache) {
    TempFolder temp("plugin_workers");
    const fs::path root = temp.path / "root";
    for (int i = 0; i < 24; ++i) write_text_file(root / ("p" + std::to_string(i) + (i % 5 == 0 ? "bad" : "") + ".so"), "x");
    const auto files = collect_plugin_files({root});
    CountingScan one;
    const auto alone = refresh_scan_cache({}, files, false, one.step(), one.on_progress());
    std::mutex scanned_lock;
    std::set<fs::path> scanned;
    std::atomic<int> in_steps{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::string> seen;
    const auto step_guard = [&] {
        if (in_steps.fetch_add(1) != 0) overlapped = true;
        std::this_thread::sleep_for(1ms);
        in_steps.fetch_sub(1);
    };
    const auto together = refresh_scan_cache(
        {}, files, false,
        [&](const fs::path& file) -> base::Result<std::vector<PluginInfo>> {
            {
                const std::lock_guard hold(scanned_lock);
                scanned.insert(file);
            }
            if (file.filename().string().find("bad") != std::string::npos) return base::fail("Crashed while loading.");
            return std::vector<PluginInfo>{{"vst2", file.string(), "C", file.stem().string(), "", "", "effect", {"Fx"}}};
        },
        [&](std::uint64_t, std::uint64_t, const fs::path&) { step_guard(); }, nullptr, 4,
        [&](const FileEntry& entry) {
            step_guard();
            seen.push_back(entry.path);
        });
    EXPECT_EQ(together, alone);
    EXPECT_EQ(scanned.size(), files.size());
    EXPECT_EQ(seen.size(), files.size());
    EXPECT_FALSE(overlapped.load());
}

// Each scanned file's plug-ins reach the slots as soon as its scan has ended, before the
// refresh completes: a song opened during the first scan gets its plug-ins as they are found.
TEST(PluginRefresh, TheSlotsLearnEachFilesPluginsAsItIsScanned) {
    TempFolder temp("plugin_as_found");
    write_text_file(temp.path / "root" / "a.so", "a");
    write_text_file(temp.path / "root" / "b.so", "b");
    RootRefresh root(temp.path);
    // Named references, not a structured binding: the lambdas below capture them.
    auto& rig = root.rig;
    auto& plugins = root.plugins;
    auto& slots = root.slots;
    const Environment& env = rig.app.environment();
    std::vector<std::size_t> known_before;  // what the slots knew as each scan began
    const auto done = refresh_plugins(rig.app, plugins, &slots, PluginPlaces{env, std::nullopt}, false,
                                      [&](const fs::path& file) -> base::Result<std::vector<PluginInfo>> {
                                          known_before.push_back(slots.known_plugins().size());
                                          return std::vector<PluginInfo>{{"vst2", file.string(), "C", "A", "", "", "effect", {}}};
                                      });
    ASSERT_TRUE(done) << done.error();
    ASSERT_GE(known_before.size(), 2u);
    for (std::size_t i = 0; i < known_before.size(); ++i) EXPECT_EQ(known_before[i], i) << i;
    EXPECT_EQ(slots.known_plugins().size(), known_before.size());
}

// rescan_plugins with real scan children over links to Debian's plug-ins and a text file.
TEST(PluginRefresh, RescanPluginsScansRealFilesOnceAndKeepsThem) {
    const std::vector<fs::path> targets{"/usr/lib/lv2/eg-amp.lv2", "/usr/lib/vst/3BandEQ-vst.so"};
    for (const fs::path& target : targets)
        if (!fs::exists(target)) GTEST_SKIP() << target << " is not installed";
    TempFolder temp("plugin_rescan");
    const fs::path tree = temp.path / "tree";
    fs::create_directories(tree / "deep");
    fs::create_directory_symlink(targets[0], tree / "eg-amp.lv2");
    fs::create_symlink(targets[1], tree / "deep" / "3BandEQ-vst.so");
    write_text_file(tree / "text.so", "not a library\n");
    RefreshRig rig(temp.path);
    ASSERT_TRUE(rig.call("set_plugin_folders", R"({"folders":[)" + json::write_compact(tree.string()) + "]}").ok);

    const Outcome first = rig.call("rescan_plugins");
    ASSERT_TRUE(first.ok) << first.json;
    const auto list = json::read_text<PluginList>(first.json);
    ASSERT_TRUE(list) << first.json;
    // The standard folders are scanned as well; the tree's files are among them.
    std::vector<std::pair<std::string, std::string>> mine;
    for (const auto& plugin : list->plugins)
        if (plugin.path.starts_with(tree.string())) mine.emplace_back(plugin.path, plugin.name);
    std::sort(mine.begin(), mine.end());
    EXPECT_EQ(mine, (std::vector<std::pair<std::string, std::string>>{{(tree / "deep" / "3BandEQ-vst.so").string(), "3BandEQ"},
                                                                      {(tree / "eg-amp.lv2").string(), "Simple Amplifier"}}));
    const auto events = rig.events.events();
    const auto scans = rig.events.named("plugins-scan");
    ASSERT_GE(scans.size(), 3u);
    bool text_scanned = false;
    for (std::size_t i = 0; i < scans.size(); ++i) {
        auto payload = json::parse_text(scans[i].payload);
        ASSERT_TRUE(payload);
        EXPECT_EQ(json::write_compact(*payload->get("done")), std::to_string(i));
        EXPECT_EQ(json::write_compact(*payload->get("total")), std::to_string(scans.size()));
        if (*payload->get("file")->as_string() == (tree / "text.so").string()) text_scanned = true;
    }
    EXPECT_TRUE(text_scanned);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "plugins-changed");
    EXPECT_EQ(events.back().payload, first.json);

    rig.events.clear();
    const Outcome second = rig.call("rescan_plugins", R"({"retrySkipped":false})");
    ASSERT_TRUE(second.ok) << second.json;
    EXPECT_EQ(second.json, first.json);
    EXPECT_TRUE(rig.events.named("plugins-scan").empty()) << "nothing changed: no scan child starts";
    EXPECT_EQ(rig.events.named("plugins-changed").size(), 1u);
    EXPECT_FALSE(rig.call("rescan_plugins", R"({"retrySkipped":"yes"})").ok);
}

}  // namespace
}  // namespace ortle::desktop::plugin_refresh_test

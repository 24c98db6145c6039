// The plug-in preset cache: its file (both entry forms, strict reading, compact writing through a
// temporary file), the folder stamps and freshness, the preset elements, and plugin_presets with
// its background listings on "preset-index" threads (a listing stands in for the host's listing
// mode), against a slot table running the real host.

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"
#include "plugins/listings/preset_cache.hpp"
#include "ortle/plughost/client/host_link.hpp"
#include "plugin_hosts_end.hpp"
#include "plugins/slots/slot_start.hpp"
#include "plugins/slots/slot_table.hpp"
#include "temp_folder.hpp"
#include "text_file.hpp"

namespace ortle::desktop::preset_cache_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Polls every 10 ms on the calling thread. The last call after the deadline catches a condition
// that came true during the final sleep, and means pred runs at least once even with a limit of
// zero.
bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return pred();
}

// Sets access and modification time to a whole second, so that stamps can be compared with fixed
// numbers. A failed ASSERT returns only from this helper, and the calling test goes on.
void set_mtime(const fs::path& path, std::int64_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(PresetCacheFile, BothEntryFormsReadAndTheObjectFormIsWritten) {
    // The object form takes its members in any order and skips unknown ones such as "extra". The
    // array form goes by position: size, modified, dirs, presets, so [10, 20, [], ...] has size
    // 10. The presets are kept as whatever JSON value they are.
    const auto read = read_preset_cache(
        R"( {"vst3|/a.vst3|C": {"presets": [{"id": "1"}], "extra": true, "dirs": [["/p", 5]], "modified": 7, "size": 3},
             "lv2|/b.lv2|urn:b": [10, 20, [], {"any": "value"}]} )");
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->size(), 2u);
    const PresetCacheEntry& a = read->at("vst3|/a.vst3|C");
    EXPECT_EQ(a.size, 3u);
    EXPECT_EQ(a.modified, 7u);
    EXPECT_EQ(a.dirs, (std::vector<PresetFolderStamp>{{"/p", 5}}));
    EXPECT_EQ(json::write_compact(a.presets), R"([{"id":"1"}])");
    EXPECT_EQ(read->at("lv2|/b.lv2|urn:b").size, 10u);
    // Entries are written in key order, so "lv2|" comes before "vst3|" although it was read
    // second, and the members have one fixed order. The skipped "extra" is not written back.
    EXPECT_EQ(write_preset_cache(*read),
              R"({"lv2|/b.lv2|urn:b":{"size":10,"modified":20,"dirs":[],"presets":{"any":"value"}},)"
              R"("vst3|/a.vst3|C":{"size":3,"modified":7,"dirs":[["/p",5]],"presets":[{"id":"1"}]}})");
    EXPECT_EQ(read_preset_cache(write_preset_cache(*read)).value(), *read);
    EXPECT_TRUE(read_preset_cache("{}").value().empty());
}

TEST(PresetCacheFile, AnyFaultRefusesTheWholeFile) {
    const char* bad[] = {
        "[]",                                                                    // a JSON array
        R"({"k": {"size": 1, "modified": 2, "presets": []}})",                   // no "dirs"
        R"({"k": {"size": 1, "size": 1, "modified": 2, "dirs": [], "presets": []}})",  // repeated member
        R"({"k": {"size": 1, "modified": 2, "dirs": [], "presets": []}} x)",     // trailing bytes
        R"({"k": {"size": -1, "modified": 2, "dirs": [], "presets": []}})",      // negative
        R"({"k": {"size": 1.5, "modified": 2, "dirs": [], "presets": []}})",     // not whole
        R"({"k": {"size": 1, "modified": 2, "dirs": [["/p"]], "presets": []}})", // short pair
        R"({"k": {"size": 1, "modified": 2, "dirs": [[5, 5]], "presets": []}})", // path not text
        R"({"k": {"size": 1, "modified": 2, "dirs": {}, "presets": []}})",       // dirs not an array
        R"({"k": [1, 2, []]})",                                                  // short array form
        R"({"k": [1, 2, [], [], 5]})",                                           // long array form
        R"({"ok": [1, 2, [], []], "k": "entry"})",                               // one bad entry of two
        "",
    };
    // EXPECT rather than ASSERT, so one text that is wrongly accepted does not hide the ones after
    // it.
    for (const char* text : bad) EXPECT_FALSE(read_preset_cache(text)) << text;

    base::testing::TempFolder temp("preset-cache");
    const fs::path file = temp.path / "preset-cache.json";
    // This is valid JSON without "dirs". Loading gives no error to the caller: a refused file and
    // a missing one both give an empty cache, which then fills up again from new listings.
    testing::write_text_file(file, R"({"k": {"size": 1, "modified": 2, "presets": []}})");
    EXPECT_TRUE(load_preset_cache_file(file).empty());
    EXPECT_TRUE(load_preset_cache_file(temp.path / "missing.json").empty());
}

TEST(PresetCacheFile, SavingGoesThroughTheTemporaryNameAndFailuresAreIgnored) {
    base::testing::TempFolder temp("preset-cache");
    PresetCacheData data;
    // The folder "deep" does not exist yet, so saving has to create it.
    data.path = temp.path / "deep" / "preset-cache.json";
    data.entries["k"] = PresetCacheEntry{1, 2, {{"/p", 3}}, json::Array{}};
    save_preset_cache(data);
    EXPECT_EQ(testing::read_text_file(*data.path), R"({"k":{"size":1,"modified":2,"dirs":[["/p",3]],"presets":[]}})");
    EXPECT_FALSE(fs::exists(temp.path / "deep" / "preset-cache.json.tmp"));

    // A folder in the file's place: nothing is written and nothing is thrown.
    data.path = temp.path / "taken";
    fs::create_directories(*data.path);
    save_preset_cache(data);
    EXPECT_TRUE(fs::is_directory(*data.path));
    // The path is optional, and a cache without one lives in memory only; saving it must not touch
    // the empty optional.
    data.path.reset();
    save_preset_cache(data);
}

TEST(PresetCacheFile, TheCacheReloadsWhenItsPathChanges) {
    base::testing::TempFolder temp("preset-cache");
    testing::write_text_file(temp.path / "a.json", R"({"a": [1, 2, [], []]})");
    testing::write_text_file(temp.path / "b.json", R"({"b": [1, 2, [], []]})");
    PresetCache cache;
    {
        // The returned object holds the cache locked for as long as it lives, so the braces end
        // each hold before the next lock call.
        auto locked = cache.lock(temp.path / "a.json");
        EXPECT_TRUE(locked.data.entries.contains("a"));
        locked.data.pending.insert("running");
    }
    {
        auto locked = cache.lock(temp.path / "a.json");  // same path: what is in memory stays
        // Erased in memory only: a.json on disk still has "a". That the entries are empty at the
        // next lock proves the file was not read again for the same path.
        locked.data.entries.erase("a");
    }
    EXPECT_TRUE(cache.lock(temp.path / "a.json").data.entries.empty());
    {
        auto locked = cache.lock(temp.path / "b.json");
        EXPECT_TRUE(locked.data.entries.contains("b"));
        // A new path replaces the entries but not the pending keys, because a listing already
        // running has not ended just because the file changed.
        EXPECT_TRUE(locked.data.pending.contains("running"));
    }
    EXPECT_TRUE(cache.lock(std::nullopt).data.entries.empty());
}

TEST(PresetFreshness, StampsFoldersAndChanges) {
    base::testing::TempFolder temp("preset-fresh");
    const fs::path plugin = temp.path / "Synth.clap";
    const fs::path folder = temp.path / "presets";
    // Five bytes, which is the size 5 in the entry below.
    testing::write_text_file(plugin, "12345");
    fs::create_directories(folder);
    set_mtime(plugin, 1'700'000'000);
    set_mtime(folder, 1'600'000'000);

    EXPECT_EQ(stamp_preset_folder(folder), (PresetFolderStamp{folder.string(), 1'600'000'000}));
    EXPECT_EQ(stamp_preset_folder(temp.path / "gone"), std::nullopt);
    const fs::path old = temp.path / "old";
    fs::create_directories(old);
    // A time before 1970 is negative in seconds. Such a folder gets no stamp, just like one that
    // does not exist.
    set_mtime(old, -10);
    EXPECT_EQ(stamp_preset_folder(old), std::nullopt) << "before 1970";

    // An entry is fresh only while the plug-in file's size and time and each folder's stamp all
    // still match. The steps below change one of them at a time and put it back, so each refusal
    // has a single cause.
    PresetCacheEntry entry{5, 1'700'000'000, {{folder.string(), 1'600'000'000}}, json::Array{}};
    EXPECT_TRUE(preset_entry_fresh(entry, plugin));
    PresetCacheEntry zero{0, 0, {}, json::Array{}};
    EXPECT_FALSE(preset_entry_fresh(zero, plugin)) << "an entry listed without a stamp";
    set_mtime(folder, 1'600'000'001);
    EXPECT_FALSE(preset_entry_fresh(entry, plugin)) << "the preset folder changed";
    set_mtime(folder, 1'600'000'000);
    set_mtime(plugin, 1'700'000'001);
    EXPECT_FALSE(preset_entry_fresh(entry, plugin)) << "the plug-in file was touched";
    set_mtime(plugin, 1'700'000'000);
    // With the old times back the entry is fresh again: the answer depends only on the present
    // values, not on an earlier refusal.
    EXPECT_TRUE(preset_entry_fresh(entry, plugin));
    fs::remove(folder);
    EXPECT_FALSE(preset_entry_fresh(entry, plugin)) << "the preset folder was deleted";
    EXPECT_FALSE(preset_entry_fresh(PresetCacheEntry{5, 1'700'000'000, {}, {}}, temp.path / "missing.clap"));
}

TEST(PresetElements, IdMustBeTextNameTrimmedBankKept) {
    // Six elements give three presets. An id that is a number or absent, or an element that is not
    // an object, drops the element, but an empty text is still an id. A name or bank of the wrong
    // type only becomes empty, and the spaces around "Factory" stay while those around the name
    // go.
    const auto presets = json::parse_text(
        R"([{"id": "a", "name": "  Warm Pad \n", "bank": " Factory "}, {"id": 3, "name": "n"}, {"name": "x"},
            "text", {"id": "b", "name": 5, "bank": null}, {"id": ""}])");
    ASSERT_TRUE(presets);
    EXPECT_EQ(read_plugin_presets(*presets), (std::vector<PluginPreset>{
                                                 {"a", "Warm Pad", " Factory "}, {"b", "", ""}, {"", "", ""}}));
    // A single object is not taken as a list of one.
    EXPECT_TRUE(read_plugin_presets(json::Value(json::Object{{"id", "a"}})).empty());
    EXPECT_EQ(json::write_compact(PluginPresetsAnswer{{{"a", "A", ""}}, true}),
              R"({"presets":[{"id":"a","name":"A","bank":""}],"indexing":true})");
}

#ifdef TUNVALE_PLUGHOST

using testing::HostsEnd;

// Stands in for the host's listing mode: counts its runs, can be held until released, and
// answers the presets and folders it is given or fails with `error`.
struct Lister {
    // Guards the fields below against the listing threads. The tests touch those fields without it
    // only before a listing starts or after its event has arrived.
    std::mutex mutex;
    std::condition_variable changed;
    int runs = 0;
    bool hold = false;
    // The spaces in the name show where it is trimmed: the cache file keeps " One " and the answer
    // says "One".
    json::Value presets = json::Array{json::Object{{"id", "p1"}, {"name", " One "}}};
    std::vector<std::string> dirs;
    std::optional<std::string> error;
    std::vector<std::string> seen;  // "host|format|path|cid|limit"

    // The function keeps a pointer to this object, so the Lister must outlive each listing that
    // uses it.
    PresetLister fn() {
        return [this](const fs::path& host, const std::string& format, const std::string& path, const std::string& cid,
                      std::uint32_t limit) -> base::Result<PresetListing> {
            std::unique_lock lock(mutex);
            // Counted before the wait, so that a test can tell a held listing has begun.
            ++runs;
            seen.push_back(host.filename().string() + "|" + format + "|" + path + "|" + cid + "|" + std::to_string(limit));
            changed.notify_all();
            // Waiting gives up the mutex, which is what lets count and release get in while a
            // listing is held.
            changed.wait(lock, [this] { return !hold; });
            if (error) return base::fail(*error);
            return PresetListing{presets, dirs};
        };
    }
    void release() {
        // Changing hold under the mutex keeps the change from falling between the listing's check
        // and its sleep, where the wake-up would be lost.
        const std::lock_guard lock(mutex);
        hold = false;
        changed.notify_all();
    }
    int count() {
        const std::lock_guard lock(mutex);
        return runs;
    }
};

// A slot table on the real host whose slot "k" runs (the test plug-in) under the reference of a
// scanned CLAP file, so that plugin_presets sees a plug-in with a file; its cache file, listing
// and events are the test's.
struct PresetRig {
    HostsEnd hosts_end;
    // Must stay above plugin and table: both are built from temp.path, and members are initialised
    // in the order they are declared.
    base::testing::TempFolder temp{"preset-rig"};
    fs::path plugin = temp.path / "plugins" / "Synth.clap";
    PluginSlotTable table{options()};
    PresetCache cache;
    Lister lister;
    std::mutex events_mutex;
    std::vector<std::string> events;
    PresetIndexing indexing;

    // Called while the rig is still being built, so it may use only members declared before table.
    SlotTableOptions options() {
        SlotTableOptions o;
        o.host_program = [] { return base::Result<fs::path>(fs::path(TUNVALE_PLUGHOST)); };
        o.calls = real_host_calls(plughost::HostOptions{.temp_folder = temp.path});
        return o;
    }
    PresetRig() {
        // Six bytes and a fixed time, which come back as "size":6 and "modified":1700000000 in the
        // expected cache file.
        testing::write_text_file(plugin, "binary");
        set_mtime(plugin, 1'700'000'000);
        // The slot must be running before its reference is replaced, since at("k") throws for a
        // slot that is not there. It is an EXPECT because ASSERT returns a value-less result that
        // a constructor does not allow.
        EXPECT_TRUE(sync_slot_plugins(table, {"fake", "", "", "Fake", "Tunvale", "k"}, 48000));
        auto locked = table.lock();
        locked.data.running.at("k").plugin = ref();
        locked.data.known = {{"clap", "com.synth", plugin.string()}};
        // The listing threads reach the cache, the lister and the events through pointers into the
        // rig, so a test has to wait for its last event before it ends.
        indexing.cache = &cache;
        indexing.file = temp.path / "data" / "preset-cache.json";
        indexing.list = lister.fn();
        indexing.announce = [this](const PresetsReady& ready) {
            const std::lock_guard lock(events_mutex);
            events.push_back(json::write_compact(ready));
        };
    }
    project::PluginRef ref() const { return {"clap", plugin.string(), "com.synth", "Synth", "Maker", "k"}; }
    // Format, path and plug-in id joined by bars, the same text the cache uses as its key.
    std::string cache_key() const { return "clap|" + plugin.string() + "|com.synth"; }
    // Gives a copy made under the lock, so the caller can look through it while further events
    // arrive.
    std::vector<std::string> taken_events() {
        const std::lock_guard lock(events_mutex);
        return events;
    }
    // The events are never cleared, so n counts from the start of the test and not from the
    // previous wait.
    bool events_reach(std::size_t n) {
        return eventually([&] { return taken_events().size() >= n; });
    }
    // Puts a failure into the same string as an answer, so one comparison covers both outcomes.
    // The default, no refresh value, behaves like false.
    std::string answer(std::optional<bool> refresh = std::nullopt) {
        auto got = plugin_presets_body(table, "k", refresh, indexing);
        return got ? json::write_compact(*got) : "error: " + got.error();
    }
};

// The states an answer passes through: nothing stored while a listing runs, the stored presets at
// rest, and the stored presets while a newer listing runs.
const char* kIndexingNone = R"({"presets":[],"indexing":true})";
const char* kOne = R"({"presets":[{"id":"p1","name":"One","bank":""}],"indexing":false})";
const char* kOneIndexing = R"({"presets":[{"id":"p1","name":"One","bank":""}],"indexing":true})";

TEST(PluginPresets, FirstCallListsThenTheCacheServesAndAFreshStartReadsTheFile) {
    PresetRig rig;
    EXPECT_EQ(rig.answer(), kIndexingNone);
    // The event has to come after the entry is stored and the key is no longer pending, because
    // the next answer is expected to be complete without further waiting.
    ASSERT_TRUE(rig.events_reach(1));
    EXPECT_EQ(rig.taken_events()[0], R"({"key":"k","error":null})");
    EXPECT_EQ(rig.lister.seen, (std::vector<std::string>{"ortle-plughost|clap|" + rig.plugin.string() + "|com.synth|180"}));
    EXPECT_EQ(rig.answer(), kOne);
    EXPECT_EQ(rig.answer(false), kOne);
    EXPECT_EQ(rig.lister.count(), 1);
    EXPECT_EQ(testing::read_text_file(*rig.indexing.file),
              "{\"" + rig.cache_key() + R"(":{"size":6,"modified":1700000000,"dirs":[],"presets":[{"id":"p1","name":" One "}]}})");

    // The next start of the program: a new cache on the same file serves without a listing.
    PresetCache restarted;
    // The new cache has nothing in memory, so its first lock has to read the file that the first
    // listing saved.
    rig.indexing.cache = &restarted;
    EXPECT_EQ(rig.answer(), kOne);
    EXPECT_EQ(rig.lister.count(), 1);

    // Touching the plug-in file makes the entry stale: the old presets, and a new listing.
    set_mtime(rig.plugin, 1'700'000'100);
    EXPECT_EQ(rig.answer(), kOneIndexing);
    ASSERT_TRUE(rig.events_reach(2));
    EXPECT_EQ(rig.lister.count(), 2);
    EXPECT_EQ(rig.answer(), kOne);
}

TEST(PluginPresets, OneListingPerPluginWhileItRunsOnAPresetIndexThread) {
    PresetRig rig;
    // Set before the first call, so that the listing cannot finish before the checks made while it
    // runs.
    rig.lister.hold = true;
    EXPECT_EQ(rig.answer(), kIndexingNone);
    ASSERT_TRUE(eventually([&] { return rig.lister.count() == 1; }));
    EXPECT_EQ(rig.answer(), kIndexingNone);
    // Even an explicit refresh starts nothing while the key is pending; the count of 1 after the
    // release proves it.
    EXPECT_EQ(rig.answer(true), kIndexingNone);
    bool named = false;
    // Each thread of the process has a folder here whose comm file holds its name and a line
    // break. The held listing keeps its thread alive during the search.
    for (const auto& task : fs::directory_iterator("/proc/self/task"))
        if (testing::read_text_file(task.path() / "comm") == "preset-index\n") named = true;
    EXPECT_TRUE(named) << "the listing runs on a thread named preset-index";
    rig.lister.release();
    ASSERT_TRUE(rig.events_reach(1));
    EXPECT_EQ(rig.lister.count(), 1);

    // Refresh with a fresh entry: the stored presets, indexing, and a new listing.
    EXPECT_EQ(rig.answer(true), kOneIndexing);
    ASSERT_TRUE(rig.events_reach(2));
    EXPECT_EQ(rig.lister.count(), 2);
}

TEST(PluginPresets, AFailedListingKeepsTheOldEntryAndSaysWhy) {
    PresetRig rig;
    const fs::path folder = rig.temp.path / "user-presets";
    fs::create_directories(folder);
    // Only the first folder exists, and a folder that cannot be stamped is left out of the entry.
    // Had it been kept, the entry could never be fresh.
    rig.lister.dirs = {folder.string(), (rig.temp.path / "never-made").string()};
    EXPECT_EQ(rig.answer(), kIndexingNone);
    ASSERT_TRUE(rig.events_reach(1));
    {
        auto locked = rig.cache.lock(rig.indexing.file);
        ASSERT_EQ(locked.data.entries.at(rig.cache_key()).dirs.size(), 1u) << "only folders that can be dated";
    }
    // Set only after the event of the first listing, when no listing is reading it.
    rig.lister.error = "Listing its presets took longer than 180 s.";
    EXPECT_EQ(rig.answer(true), kOneIndexing);
    ASSERT_TRUE(rig.events_reach(2));
    EXPECT_EQ(rig.taken_events()[1], R"({"key":"k","error":"Listing its presets took longer than 180 s."})");
    EXPECT_EQ(rig.answer(), kOne) << "the entry from before stays, and is still fresh";

    // A deleted preset folder makes it stale; the failing listing leaves it as it was.
    fs::remove(folder);
    EXPECT_EQ(rig.answer(), kOneIndexing);
    ASSERT_TRUE(rig.events_reach(3));
    EXPECT_EQ(rig.answer(), kOneIndexing);
    ASSERT_TRUE(rig.events_reach(4));
    EXPECT_EQ(rig.lister.count(), 4);
}

TEST(PluginPresets, AThreadThatCannotStartLeavesNothingPending) {
    PresetRig rig;
    int tries = 0;
    // Drops the work it is given and reports a failure, as when the system refuses a new thread.
    // The key is marked pending for a listing that will never end it, so the failure itself has to
    // remove it; otherwise the second call would say indexing for good.
    rig.indexing.start = [&](std::function<void()>) -> base::Result<void> {
        ++tries;
        return base::fail("Resource temporarily unavailable (os error 11)");
    };
    EXPECT_EQ(rig.answer(), "error: Resource temporarily unavailable (os error 11)");
    EXPECT_EQ(rig.answer(), "error: Resource temporarily unavailable (os error 11)");
    EXPECT_EQ(tries, 2) << "the key did not stay pending";
    EXPECT_TRUE(rig.cache.lock(rig.indexing.file).data.pending.empty());
}

TEST(PluginPresets, SlotsWithoutAListing) {
    PresetRig rig;
    EXPECT_EQ(plugin_presets_body(rig.table, "other", std::nullopt, rig.indexing).error(),
              "No plugin is running in slot other.");
    {
        auto locked = rig.table.lock();
        // A plug-in without a file has nothing to list, which is an empty answer and not an error.
        locked.data.running.at("k").plugin = {"fake", "", "", "Fake", "Tunvale", "k"};
    }
    EXPECT_EQ(rig.answer(), R"({"presets":[],"indexing":false})");
    {
        auto locked = rig.table.lock();
        locked.data.running.at("k").plugin = rig.ref();
        // The reference has its file again but the plug-in list is empty, so the lookup fails
        // before a listing starts. The count of 0 below covers all three cases.
        locked.data.known.clear();
    }
    const std::string unlisted = rig.answer();
    EXPECT_EQ(unlisted.rfind("error: ", 0), 0u) << unlisted;
    EXPECT_NE(unlisted.find("isn't in the plug-in list"), std::string::npos) << unlisted;
    EXPECT_EQ(rig.lister.count(), 0);
    EXPECT_TRUE(rig.cache.lock(rig.indexing.file).data.pending.empty());
}

TEST(PluginPresets, ListingsOfTwoPluginsAtOnceKeepTheirOwnPresets) {
    PresetRig rig;
    const fs::path second = rig.temp.path / "plugins" / "Other.clap";
    testing::write_text_file(second, "other");
    ASSERT_TRUE(sync_slot_plugins(rig.table, {"fake", "", "", "Fake", "Tunvale", "k2"}, 48000));
    {
        auto locked = rig.table.lock();
        // As in the rig, the slot runs the test plug-in but is given the reference of a file, and
        // that file must also be in the known list.
        locked.data.running.at("k2").plugin = {"clap", second.string(), "com.other", "Other", "Maker", "k2"};
        locked.data.known.push_back({"clap", "com.other", second.string()});
    }
    // Each preset is named after the file it was asked for, Synth.clap giving "Synth", so presets
    // stored under the wrong key would show.
    rig.indexing.list = [](const fs::path&, const std::string&, const std::string& path, const std::string&,
                           std::uint32_t) -> base::Result<PresetListing> {
        std::this_thread::sleep_for(50ms);  // both run at once
        return PresetListing{json::Array{json::Object{{"id", fs::path(path).stem().string()}}}, {}};
    };
    EXPECT_EQ(rig.answer(), kIndexingNone);
    EXPECT_EQ(json::write_compact(plugin_presets_body(rig.table, "k2", std::nullopt, rig.indexing).value()),
              kIndexingNone);
    ASSERT_TRUE(rig.events_reach(2));
    EXPECT_EQ(rig.answer(), R"({"presets":[{"id":"Synth","name":"","bank":""}],"indexing":false})");
    EXPECT_EQ(json::write_compact(plugin_presets_body(rig.table, "k2", std::nullopt, rig.indexing).value()),
              R"({"presets":[{"id":"Other","name":"","bank":""}],"indexing":false})");
    // Both listings save the same file, so the later save must also contain the entry of the
    // earlier one.
    EXPECT_EQ(load_preset_cache_file(*rig.indexing.file).size(), 2u);
}

#endif  // TUNVALE_PLUGHOST

}  // namespace
}  // namespace ortle::desktop::preset_cache_test

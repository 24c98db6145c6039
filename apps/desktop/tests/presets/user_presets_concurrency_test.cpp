// Eight threads save presets of different names into one folder at once while another lists
// it: every file comes out whole (it reads back with its own name and settings), none is lost,
// and a listing never sees a half-written file. Imports of one preset file and saves of one
// chain preset name at once: each import gets a name of its own, the saves leave one file.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "document_commands.hpp"
#include "document_fixture.hpp"
#include "ortle/base/format.hpp"
#include "presets/chain_presets.hpp"
#include "presets/preset_files.hpp"
#include "presets/preset_folder.hpp"
#include "presets/user_presets.hpp"
#include "recording_emitter.hpp"
#include "scratch_platform.hpp"
#include "temp_folder.hpp"
#include "text_file.hpp"

namespace user_presets_concurrency_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;
namespace fs = std::filesystem;

TEST(UserPresetsConcurrency, SavesOfDifferentNamesAllComeOutWhole) {
    base::testing::TempFolder temp("presets-concurrency");
    RecordingEmitter emitter;
    const App app{emitter, scratch_platform(temp.path)};
    DocumentFixture f;
    project::Project p = small_project();
    p.tracks[0].effects = {effect("fx-1", "drive.boost", {{"gain", 6}, {"push", 0.1f}})};
    f.open(small_song(), p);
    const targets::Target target = targets::Track{0, 0};
    const fs::path folder = temp.path / "data" / "com.nadrel.tunvale" / "Presets" / "builtin drive.boost";

    constexpr int kThreads = 8;
    constexpr int kEach = 6;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread lister([&] {
        while (!done.load()) {
            // Whatever a listing finds must read again as a whole preset file.
            for (const PresetEntry& entry : list_presets(folder))
                if (!read_stored_preset(entry.path)) torn.fetch_add(1);
        }
    });
    std::vector<std::thread> savers;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t)
        savers.emplace_back([&, t] {
            for (int k = 0; k < kEach; ++k)
                if (!save_user_preset_body(app, f.docs, target, base::fill("Saver {} take {}", t, k))) failures.fetch_add(1);
        });
    for (std::thread& saver : savers) saver.join();
    done.store(true);
    lister.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    const std::vector<PresetEntry> entries = list_presets(folder);
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kThreads * kEach));
    for (const PresetEntry& entry : entries) {
        const auto preset = read_stored_preset(entry.path);
        ASSERT_TRUE(preset) << entry.path;
        EXPECT_EQ(entry.path.filename().string(), entry.name + ".json");
        EXPECT_EQ(*preset->get("kind")->as_string(), "drive.boost");
        EXPECT_EQ(preset->get("params")->get("gain")->as_f64()[0], 6.0);
    }
    for (const auto& item : fs::directory_iterator(folder))
        EXPECT_EQ(item.path().extension(), ".json") << item.path();  // no temporary file left
}

TEST(UserPresetsConcurrency, ImportsOfOneFileEachTakeAFreeName) {
    base::testing::TempFolder temp("presets-imports");
    RecordingEmitter emitter;
    const App app{emitter, scratch_platform(temp.path)};
    const fs::path file = temp.path / "Lead.tnvpreset";
    write_text_file(file, R"({"tunvalePreset": 1, "type": "chain", "preset": {"name": "Lead", "chain": []}})");

    constexpr int kThreads = 8;
    constexpr int kEach = 3;
    std::vector<std::thread> importers;
    std::vector<std::vector<std::string>> names(kThreads);
    for (int t = 0; t < kThreads; ++t)
        importers.emplace_back([&, t] {
            for (int k = 0; k < kEach; ++k) {
                auto imported = import_preset_file(app.environment(), {}, file.string());
                names[t].push_back(imported ? imported->name : imported.error());
            }
        });
    for (std::thread& importer : importers) importer.join();

    std::set<std::string> distinct;
    for (const auto& of_thread : names) distinct.insert(of_thread.begin(), of_thread.end());
    std::set<std::string> want{"Lead"};
    for (int n = 2; n <= kThreads * kEach; ++n) want.insert(base::fill("Lead ({})", n));
    EXPECT_EQ(distinct, want);
    const fs::path chains = temp.path / "data" / "com.nadrel.tunvale" / "Presets" / "chains";
    EXPECT_EQ(list_presets(chains).size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST(UserPresetsConcurrency, SavesOfOneChainPresetNameLeaveOneFile) {
    base::testing::TempFolder temp("chain-saves");
    RecordingEmitter emitter;
    const App app{emitter, scratch_platform(temp.path)};
    DocumentFixture f;
    project::Project p = small_project();
    p.tracks[0].effects = {effect("fx-1", "drive.boost", {{"gain", 6}})};
    f.open(small_song(), p);

    constexpr int kThreads = 8;
    std::vector<std::thread> savers;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t)
        savers.emplace_back([&, t] {
            // The same name in another letter case each time: one preset, saved over and over.
            const std::string name = t % 2 == 0 ? "Clean" : "CLEAN";
            for (int k = 0; k < 4; ++k)
                if (!save_chain_preset_body(app, f.docs, targets::TrackChain{0}, name)) failures.fetch_add(1);
        });
    for (std::thread& saver : savers) saver.join();
    EXPECT_EQ(failures.load(), 0);
    const fs::path chains = temp.path / "data" / "com.nadrel.tunvale" / "Presets" / "chains";
    const std::vector<PresetEntry> entries = list_presets(chains);
    ASSERT_EQ(entries.size(), 1u);
    // Named after whichever save came first.
    const std::string stored = entries[0].path.filename().string();
    EXPECT_TRUE(stored == "Clean.json" || stored == "CLEAN.json") << stored;
}

}  // namespace user_presets_concurrency_test

// Changes of library.json at the same time: eight threads adding folders beside tabarea_open,
// each a read, change and rewrite of the whole file; every folder must survive.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "commands/library/library_commands.hpp"
#include "commands/library/library_folders.hpp"
#include "library_rig.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "song_builder.hpp"
#include "zip_builder.hpp"

namespace ortle::desktop::library_concurrency_test {
namespace {

namespace fs = std::filesystem;

// Without a lock around the whole read, change and rewrite, two threads could read the same list
// and the later write would drop the other's folder.
TEST(LibraryConcurrency, EveryAddedFolderSurvives) {
    testing::LibraryRig rig;
    core::testing::SongBuilder builder;
    builder.bars(1, 16).guitar();
    const auto song = core::write_kve_song(builder.song());
    ASSERT_TRUE(song);
    fs::create_directories(rig.collection);
    std::ofstream(rig.collection / "index.json")
        << R"({"format":1,"credit":"c","archive":"a","folders":[["F"]],"tabs":[{"f":0,"n":"T","e":"tabs/1.kve"}]})";
    const std::vector<core::testing::ZipEntry> entries = {{"tabs/1.kve", std::string(song->begin(), song->end())}};
    // The temporary vector behind the view lives until the end of this statement, so its bytes are
    // still there while the stream writes them.
    std::ofstream(rig.collection / "tabarea.zip", std::ios::binary)
        << std::string_view(reinterpret_cast<const char*>(core::testing::build_zip(entries).data()),
                            core::testing::build_zip(entries).size());

    constexpr int kThreads = 8, kEach = 6;
    std::vector<std::string> expected;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i) {
            // The folders are siblings, such as 2-3 and 2-4. None covers another, so each add has
            // to store a new entry.
            const fs::path folder = rig.temp.path / "f" / (std::to_string(t) + "-" + std::to_string(i));
            fs::create_directories(folder);
            expected.push_back(folder.string());
        }
    TabArea& tabarea = *rig.app.states().find<TabArea>();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Every thread works through its own slice: thread 2 at step 3 takes index 2 * 6 + 3 =
            // 15.
            for (int i = 0; i < kEach; ++i)
                EXPECT_TRUE(library_add_folder_body(rig.app, expected[static_cast<std::size_t>(t * kEach + i)]));
        });
    threads.emplace_back([&] {
        // The same tab is opened six times, but its folder may enter the list once.
        for (int i = 0; i < kEach; ++i) EXPECT_TRUE(tabarea_open_body(rig.app, tabarea, 0));
    });
    // All writers must be done before the file is read. The threads also hold references to locals
    // of this test.
    for (auto& thread : threads) thread.join();

    auto file = library_file(rig.app.environment());
    ASSERT_TRUE(file);
    std::vector<std::string> stored = read_library_folders(*file);
    expected.push_back((rig.documents / "Tunvale" / "TabArea").string());
    std::sort(stored.begin(), stored.end());
    std::sort(expected.begin(), expected.end());
    // The order of the writes is open, so both lists are sorted. Equality covers lost and doubled
    // entries alike: 48 added folders and the one from TabArea make 49.
    EXPECT_EQ(stored, expected);
}

}  // namespace
}  // namespace ortle::desktop::library_concurrency_test

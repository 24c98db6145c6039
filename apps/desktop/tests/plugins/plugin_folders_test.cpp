/*
 * Tests how set_user_plugin_folders replaces the user's folder list: it cleans the given texts,
 * checks that each is a folder, and saves. The tests compare the list in memory with the one read
 * back from the cache file, since a refused change must leave both as they were.
 */
#include "plugins/plugin_folders.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_bytes.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop::plugin_folders_test {
namespace {

namespace fs = std::filesystem;
using base::testing::TempFolder;

// The order of the members matters: the paths are built from temp, so temp has to be declared, and
// thereby constructed, before them.
struct PluginUserFolders : ::testing::Test {
    TempFolder temp{"plugin_folders"};
    fs::path a = temp.path / "a";
    fs::path b = temp.path / "b";
    fs::path file = temp.path / "file.txt";
    fs::path link = temp.path / "link";
    PluginsData state;

    void SetUp() override {
        fs::create_directories(a);
        fs::create_directories(b);
        const std::string text = "x";
        ASSERT_TRUE(base::testing::write_file_bytes(file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                                    text.size())));
        fs::create_directory_symlink(b, link);
        state.loaded = true;
        // The "data" folder is not made here; the first save has to create it.
        state.cache_path = temp.path / "data" / "plugin-cache.json";
    }

    // Needs cache_path to be set. A file that cannot be parsed gives a marker text instead of an
    // empty list, so it can't pass for a list that was saved empty.
    std::vector<std::string> stored_folders() const {
        const auto bytes = base::testing::read_file_bytes(*state.cache_path);
        const auto stored = read_plugin_cache(std::string(bytes.begin(), bytes.end()));
        return stored ? stored->folders : std::vector<std::string>{"<unreadable>"};
    }
};

TEST_F(PluginUserFolders, TrimsDropsEmptyAndRepeatedTextsAndSavesTheRest) {
    // Of the seven texts four remain: the second is the first again once its spaces are trimmed,
    // the blank and the empty one go, and the Unicode spaces U+3000 and U+00A0 around b are
    // trimmed like plain ones.
    const std::vector<std::string> given = {
        a.string() + "  ", a.string(), " ", "", "\u3000" + b.string() + "\u00a0", link.string(), b.string() + "/"};
    ASSERT_TRUE(set_user_plugin_folders(state, given).has_value());
    // Exact texts: a trailing "/" or a link to the same folder is another text and is kept.
    const std::vector<std::string> want = {a.string(), b.string(), link.string(), b.string() + "/"};
    EXPECT_EQ(state.folders, want);
    EXPECT_EQ(stored_folders(), want);

    ASSERT_TRUE(set_user_plugin_folders(state, {}).has_value());
    EXPECT_TRUE(state.folders.empty());
    EXPECT_TRUE(stored_folders().empty());
}

TEST_F(PluginUserFolders, RefusesATextThatIsNotAFolderAndChangesNothing) {
    ASSERT_TRUE(set_user_plugin_folders(state, {a.string()}).has_value());
    for (const std::string& bad : {file.string(), (temp.path / "missing").string()}) {
        SCOPED_TRACE(bad);
        // The valid folder b comes first, so a version that took texts one by one would show b in
        // the state. The message names the text without its outer spaces.
        const auto refused = set_user_plugin_folders(state, {b.string(), " " + bad + " "});
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), bad + " isn't a folder.");
        EXPECT_EQ(state.folders, std::vector<std::string>{a.string()});
        EXPECT_EQ(stored_folders(), std::vector<std::string>{a.string()});
    }
}

TEST_F(PluginUserFolders, AFailedSaveIsReportedAndKeepsTheOldFolders) {
    ASSERT_TRUE(set_user_plugin_folders(state, {a.string()}).has_value());
    // The file's folder cannot be made: a file stands in its place.
    state.cache_path = file / "plugin-cache.json";
    const auto refused = set_user_plugin_folders(state, {b.string()});
    ASSERT_FALSE(refused.has_value());
    // rfind with position 0 tests for a prefix; the size check after it makes sure that a reason
    // follows.
    EXPECT_EQ(refused.error().rfind("Could not save the plug-in folders: ", 0), 0u) << refused.error();
    EXPECT_GT(refused.error().size(), std::string("Could not save the plug-in folders: ").size());
    EXPECT_EQ(state.folders, std::vector<std::string>{a.string()});
}

}  // namespace
}  // namespace ortle::desktop::plugin_folders_test

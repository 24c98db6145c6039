/*
 * Tests the plug-in cache file at two levels. The lower one parses text with read_plugin_cache,
 * makes text with plugin_cache_text and puts it on disk with write_plugin_cache. The last test
 * works one level up, where load_plugin_cache and save_plugin_cache move the same data between a
 * PluginsData state and its file. sample_stored feeds several tests, and one of them compares
 * exact text, so a change to it needs a change to that text.
 */
#include "plugins/plugin_cache.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_bytes.hpp"
#include "file_size_limit.hpp"
#include "plugins/plugins_state.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop::plugin_cache_test {
namespace {

namespace fs = std::filesystem;
using base::testing::TempFolder;

// The quotes, the non-ASCII letter and the newline are there for the writer: quotes and newline
// must be escaped in JSON, while the letter is expected to stay as plain UTF-8.
PluginInfo amp_info() {
    return {"vst3", "/p/Amp.vst3", "C1", "Amp \"Ü\"", "Acme", "1.0", "effect", {"Fx", "Dist\n"}};
}

// One entry has a plug-in and no error, the other an error and no plug-ins, so the error key is
// written both as null and as a text.
StoredPlugins sample_stored() {
    StoredPlugins s;
    s.cache.files.push_back({"/p/Amp.vst3", 120, 1700000000, {amp_info()}, std::nullopt});
    s.cache.files.push_back({"/p/Bad.so", 4, 5, {}, "It crashed."});
    s.folders = {"/home/u/plugins", "/opt/ö"};
    return s;
}

// The eight values stand in the order of the object keys: format, path, cid, name, vendor,
// version, kind, categories. An array carries no key names, so position alone gives the meaning.
const std::string kInfoArray = R"(["vst3","/a","c","N","V","1","effect",[]])";

struct ReadCase {
    const char* what;
    std::string text;
    bool valid;
    std::size_t files;
    std::vector<std::string> folders;
};

TEST(PluginCacheFile, ReaderAcceptsTheObjectAndArrayFormsAndRefusesTheRest) {
    // The top array and the cache array may stop early and then read as empty, but a file entry
    // needs all five values and a plug-in all eight. The "array forms" text nests top, cache,
    // files and entry: one file "/f" with size 1, modified 2, one plug-in and a null error,
    // followed by the folder list.
    const std::vector<ReadCase> cases = {
        {"empty object", "{}", true, 0, {}},
        {"only folders", R"({"folders":["/x"]})", true, 0, {"/x"}},
        {"keys in any order, unknown ignored",
         R"({"other":1,"folders":[],"cache":{"zz":true,"files":[{"error":null,"plugins":[],"modified":2,"size":1,"path":"/f"}]}})",
         true, 1, {}},
        {"array forms", R"([[[["/f",1,2,[)" + kInfoArray + R"(],null]]],["/y"]])", true, 1, {"/y"}},
        {"short top array", R"([{"files":[]}])", true, 0, {}},
        {"empty top array", "[]", true, 0, {}},
        {"short cache array", R"({"cache":[]})", true, 0, {}},
        {"white space after", " {} \n\t", true, 0, {}},
        {"trailing text", R"({"folders":["/x"]} x)", false, 0, {}},
        {"second value", "{}{}", false, 0, {}},
        {"cache twice", R"({"cache":{},"cache":{}})", false, 0, {}},
        {"folders twice", R"({"folders":[],"folders":[]})", false, 0, {}},
        {"entry without modified", R"({"cache":{"files":[{"path":"/f","size":1,"plugins":[]}]}})", false, 0, {}},
        {"entry array of four", R"({"cache":{"files":[["/f",1,2,[]]]}})", false, 0, {}},
        {"info array of seven", R"({"cache":{"files":[["/f",1,2,[["vst3","/a","c","N","V","1","effect"]],null]]}})",
         false, 0, {}},
        {"negative size", R"({"cache":{"files":[{"path":"/f","size":-1,"modified":2,"plugins":[]}]}})", false, 0, {}},
        {"folder not text", R"({"folders":[1]})", false, 0, {}},
        {"not JSON", "plugin", false, 0, {}},
        {"empty file", "", false, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = read_plugin_cache(c.text);
        // A wrong verdict ends the whole test here, so the lines below never look into a failed
        // result. The reader's error is printed when a text that should be valid is refused.
        ASSERT_EQ(read.has_value(), c.valid) << (read ? "" : read.error());
        if (!c.valid) continue;
        EXPECT_EQ(read->cache.files.size(), c.files);
        EXPECT_EQ(read->folders, c.folders);
    }
}

TEST(PluginCacheFile, ErrorNullIsNoErrorAndTheArrayFormReadsTheSameRecord) {
    const auto object = read_plugin_cache(
        R"({"cache":{"files":[{"path":"/f","size":1,"modified":2,"plugins":[{"format":"vst3","path":"/a","cid":"c","name":"N","vendor":"V","version":"1","kind":"effect","categories":[]}],"error":null}]}})");
    // The top array holds the cache alone, so folders stays empty, just as for the object text
    // without that key; the two results can then be compared whole.
    const auto array = read_plugin_cache(R"([[[["/f",1,2,[)" + kInfoArray + "],null]]]]");
    ASSERT_TRUE(object.has_value()) << object.error();
    ASSERT_TRUE(array.has_value()) << array.error();
    EXPECT_EQ(*object, *array);
    EXPECT_FALSE(object->cache.files.at(0).error.has_value());
}

TEST(PluginCacheFile, WriterIsCompactWithEveryKeyInOrder) {
    EXPECT_EQ(plugin_cache_text({}), R"({"cache":{"files":[]},"folders":[]})");
    const std::string text = plugin_cache_text(sample_stored());
    EXPECT_EQ(text,
              R"({"cache":{"files":[{"path":"/p/Amp.vst3","size":120,"modified":1700000000,"plugins":[)"
              R"({"format":"vst3","path":"/p/Amp.vst3","cid":"C1","name":"Amp \"Ü\"","vendor":"Acme",)"
              R"("version":"1.0","kind":"effect","categories":["Fx","Dist\n"]}],"error":null},)"
              R"({"path":"/p/Bad.so","size":4,"modified":5,"plugins":[],"error":"It crashed."}]},)"
              R"("folders":["/home/u/plugins","/opt/ö"]})");
    const auto back = read_plugin_cache(text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, sample_stored());
}

// Python parses the file and dumps it again without spaces and with non-ASCII letters left as they
// are. Its dictionaries keep the key order of the input, so this checks escaping and spacing, not
// the order of keys.
TEST(PluginCacheFile, WriterBytesMatchPythonsCompactDump) {
    const auto python = base::testing::python_with_modules("json");
    if (!python) GTEST_SKIP() << "no python3 to compare with";
    TempFolder folder("plugin_cache");
    const fs::path file = folder.path / "plugin-cache.json";
    ASSERT_TRUE(write_plugin_cache(file, sample_stored()).has_value());
    const fs::path script = folder.path / "dump.py";
    const std::string code =
        "import json, sys\n"
        "raw = open(sys.argv[1], encoding='utf-8').read()\n"
        "sys.stdout.write(json.dumps(json.loads(raw), separators=(',', ':'), ensure_ascii=False))\n";
    ASSERT_TRUE(base::testing::write_file_bytes(script, std::span(reinterpret_cast<const std::uint8_t*>(code.data()),
                                                                  code.size())));
    const auto dumped = base::testing::program_output(*python, {script, file});
    ASSERT_TRUE(dumped.has_value());
    const auto bytes = base::testing::read_file_bytes(file);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), *dumped);
}

using testing::FileSizeLimit;

TEST(PluginCacheFile, AWriteCutShortLeavesTheOldFileAsItWas) {
    TempFolder folder("plugin_cache");
    const fs::path file = folder.path / "plugin-cache.json";
    const std::string old_text = R"({"cache":{"files":[]},"folders":["/kept"]})";
    ASSERT_TRUE(base::testing::write_file_bytes(
        file, std::span(reinterpret_cast<const std::uint8_t*>(old_text.data()), old_text.size())));
    StoredPlugins big = sample_stored();
    // 200 folders of 100 characters make at least 20000 bytes of text, far over the limit of 1024
    // bytes set below, so the write cannot finish.
    big.folders.assign(200, std::string(100, 'f'));
    base::Result<void> written;
    {
        FileSizeLimit limit(1024);
        written = write_plugin_cache(file, big);
    }
    ASSERT_FALSE(written.has_value());
    const auto bytes = base::testing::read_file_bytes(file);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), old_text);
    // A count of one means the old file is alone: the failed write left no partial or temporary
    // file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
}

TEST(PluginCacheFile, TheStateLoadsOnceKeepsItsListsOnAMissingFileAndDropsAnInvalidOne) {
    TempFolder home("plugin_cache");
    const Environment env = Environment::of({{"XDG_DATA_HOME", home.path.string()}});
    const fs::path data = home.path / "com.nadrel.tunvale";
    const fs::path file = data / "plugin-cache.json";

    PluginsData missing;
    missing.folders = {"/set/before"};
    load_plugin_cache(missing, env);
    EXPECT_EQ(missing.cache_path, file);
    EXPECT_EQ(missing.folders, std::vector<std::string>{"/set/before"});

    // Saving creates the folder; a second state reads what was saved.
    PluginsData first;
    first.cache_path = file;
    first.entries = sample_stored().cache.files;
    first.folders = {"/a"};
    ASSERT_TRUE(save_plugin_cache(first).has_value());
    PluginsData second;
    load_plugin_cache(second, env);
    EXPECT_EQ(second.entries, first.entries);
    EXPECT_EQ(second.folders, first.folders);

    // Loaded once: a changed file is not read again in the same run.
    const std::string bad = R"({"folders":["/b"]} trailing)";
    ASSERT_TRUE(base::testing::write_file_bytes(file, std::span(reinterpret_cast<const std::uint8_t*>(bad.data()),
                                                                bad.size())));
    // The new text is invalid, so a second read would have emptied the folders, as the third state
    // shows.
    load_plugin_cache(second, env);
    EXPECT_EQ(second.folders, first.folders);

    PluginsData third;
    third.folders = {"/old"};
    load_plugin_cache(third, env);
    EXPECT_TRUE(third.entries.empty());
    EXPECT_TRUE(third.folders.empty());

    // A file past the size limit is not read: the state keeps what it holds. The file is sparse,
    // so nothing of its size is written.
    ASSERT_TRUE(save_plugin_cache(first).has_value());
    // 64 << 20 is 67108864, and one byte more is past the limit. The folder saved in the file is
    // "/a", so finding "/kept" below shows that the content was not used.
    fs::resize_file(file, (std::uintmax_t{64} << 20) + 1);
    PluginsData huge;
    huge.folders = {"/kept"};
    load_plugin_cache(huge, env);
    EXPECT_EQ(huge.folders, std::vector<std::string>{"/kept"});

    // Without a data folder nothing is read and nothing written.
    PluginsData none;
    // The load still counts as done, and the save below reports success: having no path is not a
    // failure.
    load_plugin_cache(none, Environment::of({}));
    EXPECT_TRUE(none.loaded);
    EXPECT_FALSE(none.cache_path.has_value());
    EXPECT_TRUE(save_plugin_cache(none).has_value());
}

}  // namespace
}  // namespace ortle::desktop::plugin_cache_test

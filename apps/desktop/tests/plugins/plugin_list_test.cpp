/*
 * Tests how build_plugin_list turns the cached entries of a PluginsData state into the list shown
 * to the user, and how serialize_plugin_list writes that list as JSON. Entries give the plug-ins
 * and the skipped files, while the optional built-in and bundled marks label plug-ins by path and
 * name and move the built-in ones to the front. Paths in these tests are plain texts; the last
 * test alone makes real folders, for standard_plugin_folders.
 */
#include "plugins/plugin_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_folder.hpp"

namespace ortle::desktop::plugin_list_test {
namespace {

namespace fs = std::filesystem;

PluginInfo info(std::string path, std::string name, std::string vendor = "V") {
    return {"vst3", std::move(path), "cid", std::move(name), std::move(vendor), "1", "effect", {}};
}

std::vector<std::string> names_and_vendors(const PluginList& list) {
    std::vector<std::string> out;
    for (const auto& e : list.plugins) out.push_back(e.name + "/" + e.vendor);
    return out;
}

TEST(PluginList, SortsByLowerCasedNameThenVendorBytesAndKeepsCacheOrderOtherwise) {
    PluginsData state;
    // The four spellings of "amp" share one sort key, so their vendors decide, and "Amp" precedes
    // the last "amp" because it comes earlier in the cache. "Échos" ends up after "Zed": in UTF-8
    // its first byte is 0xC3, above every ASCII letter.
    state.entries.push_back({"/p/one", 1, 1,
                             {info("/p/one", "amp", "B"), info("/p/one", "Amp", "A"), info("/p/one", "Zed"),
                              info("/p/one", "Échos"), info("/p/one", "echo"), info("/p/one", "AMP", "a"),
                              info("/p/one", "amp", "A")},
                             std::nullopt});
    const PluginList list = build_plugin_list(state, {}, std::nullopt, std::nullopt);
    // "a" (lower) sorts after "B" (upper): vendors are compared as bytes; the two "A" keep order.
    EXPECT_EQ(names_and_vendors(list),
              (std::vector<std::string>{"Amp/A", "amp/A", "amp/B", "AMP/a", "echo/V", "Zed/V", "Échos/V"}));
}

TEST(PluginList, BuiltInsComeFirstInTheirFileOrderAndShippedSetsAreMarked) {
    const fs::path builtin_dir = "/res/builtin-plugins";
    const fs::path shipped_dir = "/data/Plugins";
    // Zither is listed before Alpha on purpose, so that file order and alphabetical order differ.
    // A bundle name matches without regard to case and also covers paths inside the bundle:
    // "Alpha.vst3" marks "alpha.VST3/Contents/x86_64-linux/Alpha.so".
    const BuiltinMarks builtin{builtin_dir,
                               {{"b-zither", "Zither", "Zither.vst3"}, {"b-alpha", "Alpha", "Alpha.vst3"},
                                {"b-empty", "Empty", ""}}};
    // Each set tries another form: a listed path with a trailing slash, a set with two plug-in
    // names, and a set that lists no names, where the plug-in carries the set's own name. A set is
    // matched by path and name together, so "Phaser" in the Mods bundle gets no mark.
    const BundledMarks bundled{shipped_dir,
                               {{"set-slash", "Delay Set", {"Delay"}, {"delays/Delay.vst3/"}},
                                {"set-plain", "Chorus Set", {"Chorus", "Flanger"}, {"mods/Mods.vst3"}},
                                {"set-named", "Reverb", {}, {"verb/Reverb.lv2/manifest.ttl"}}}};
    PluginsData state;
    // All plug-ins sit in one cache entry with the unrelated path "/x": marks follow each
    // plug-in's own path, not that of the entry.
    state.entries.push_back(
        {"/x", 1, 1,
         {info("/res/builtin-plugins/alpha.VST3/Contents/x86_64-linux/Alpha.so", "Alpha"),
          info("/data/Plugins/delays/Delay.vst3", "Delay"),
          info("/res/builtin-plugins/Zither.vst3", "Zither"),
          info("/data/Plugins/mods/Mods.vst3/Contents/x86_64-linux/Mods.so", "Flanger"),
          info("/data/Plugins/mods/Mods.vst3", "Phaser"),                  // a name the set does not list
          info("/data/Plugins/verb/Reverb.lv2", "Reverb"),                  // a folder holding a listed file
          info("/res/builtin-plugins/Zither.vst3", "Not Zither"),          // right folder, other name
          info("/res/builtin-pluginsX/Zither.vst3", "Zither"),             // not below the folder
          info("/data/Plugins/delays/Delay.vst3x", "Delay"),               // shares a prefix, not a component
          info("/res/builtin-plugins/Empty.vst3", "Empty")},                // an empty bundle never matches
         std::nullopt});
    const PluginList list = build_plugin_list(state, {}, bundled, builtin);
    struct Want {
        std::string name;
        std::string path;
        std::optional<std::string> builtin;
        std::optional<std::string> included;
    };
    // The two built-ins lead in the order of their marks; the rest follow by name. Both "Delay"
    // plug-ins have the same name and vendor, so they keep their cache order.
    const std::vector<Want> want = {
        {"Zither", "/res/builtin-plugins/Zither.vst3", "b-zither", std::nullopt},
        {"Alpha", "/res/builtin-plugins/alpha.VST3/Contents/x86_64-linux/Alpha.so", "b-alpha", std::nullopt},
        {"Delay", "/data/Plugins/delays/Delay.vst3", std::nullopt, "set-slash"},
        {"Delay", "/data/Plugins/delays/Delay.vst3x", std::nullopt, std::nullopt},
        {"Empty", "/res/builtin-plugins/Empty.vst3", std::nullopt, std::nullopt},
        {"Flanger", "/data/Plugins/mods/Mods.vst3/Contents/x86_64-linux/Mods.so", std::nullopt, "set-plain"},
        {"Not Zither", "/res/builtin-plugins/Zither.vst3", std::nullopt, std::nullopt},
        {"Phaser", "/data/Plugins/mods/Mods.vst3", std::nullopt, std::nullopt},
        {"Reverb", "/data/Plugins/verb/Reverb.lv2", std::nullopt, "set-named"},
        {"Zither", "/res/builtin-pluginsX/Zither.vst3", std::nullopt, std::nullopt},
    };
    // Stops the test on a wrong count, since the loop below indexes both lists with the same i.
    ASSERT_EQ(list.plugins.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.plugins[i].name, want[i].name);
        EXPECT_EQ(list.plugins[i].path, want[i].path);
        EXPECT_EQ(list.plugins[i].builtin, want[i].builtin);
        EXPECT_EQ(list.plugins[i].included, want[i].included);
    }
    // Without the two lists nothing is marked and names alone decide.
    const PluginList plain = build_plugin_list(state, {}, std::nullopt, std::nullopt);
    // Alpha now precedes Zither, the reverse of the order the built-in marks gave.
    EXPECT_EQ(plain.plugins.front().name, "Alpha");
    for (const auto& e : plain.plugins) EXPECT_FALSE(e.builtin || e.included);
}

TEST(PluginList, SkippedFilesFoldersAndTheReplyText) {
    PluginsData state;
    state.entries.push_back({"/p/b.so", 1, 1, {}, "Crashed."});
    // An entry can have plug-ins and an error at once; it then shows up in both the plug-in list
    // and the skipped list. The next entry has neither and appears in none of them. Skipped files
    // keep the cache order, so b comes before a.
    state.entries.push_back({"/p/a.vst3", 1, 1, {info("/p/a.vst3", "A")}, "Half read."});
    state.entries.push_back({"/p/c.vst3", 1, 1, {}, std::nullopt});
    state.folders = {"/mine", "/mine/too"};
    state.scanning = true;
    const PluginList list = build_plugin_list(state, {"/usr/lib/vst3"}, std::nullopt, std::nullopt);
    EXPECT_EQ(list.skipped, (std::vector<SkippedFile>{{"/p/b.so", "Crashed."}, {"/p/a.vst3", "Half read."}}));
    EXPECT_EQ(list.folders,
              (std::vector<PluginFolder>{{"/usr/lib/vst3", true}, {"/mine", false}, {"/mine/too", false}}));
    EXPECT_EQ(serialize_plugin_list(list),
              R"({"plugins":[{"format":"vst3","path":"/p/a.vst3","cid":"cid","name":"A","vendor":"V","version":"1",)"
              R"("kind":"effect","categories":[]}],"skipped":[{"path":"/p/b.so","reason":"Crashed."},)"
              R"({"path":"/p/a.vst3","reason":"Half read."}],"folders":[{"path":"/usr/lib/vst3","standard":true},)"
              R"({"path":"/mine","standard":false},{"path":"/mine/too","standard":false}],"scanning":true})");
    PluginList marked;
    // The ninth value is the included mark. It is written as a key because it is set, while the
    // empty built-in mark leaves no key at all, not even a null.
    marked.plugins.push_back({"lv2", "/x", "u", "N", "V", "1", "other", {"a"}, "set", std::nullopt});
    EXPECT_EQ(serialize_plugin_list(marked),
              R"({"plugins":[{"format":"lv2","path":"/x","cid":"u","name":"N","vendor":"V","version":"1",)"
              R"("kind":"other","categories":["a"],"included":"set"}],"skipped":[],"folders":[],"scanning":false})");
}

TEST(PluginList, StandardFoldersComeFromTheEnvironmentAndExistingFolders) {
    base::testing::TempFolder home("plugin_list");
    fs::create_directories(home.path / ".vst3");
    fs::create_directories(home.path / "extra");
    const auto folders = standard_plugin_folders(
        Environment::of({{"HOME", home.path.string()}, {"VST3_PATH", (home.path / "extra").string()}}));
    // At least two, not exactly two, because standard folders of the machine itself may follow.
    // The folder from VST3_PATH has to come before the one under HOME.
    ASSERT_GE(folders.size(), 2u);
    EXPECT_EQ(folders[0], home.path / "extra");
    EXPECT_EQ(folders[1], home.path / ".vst3");
}

}  // namespace
}  // namespace ortle::desktop::plugin_list_test

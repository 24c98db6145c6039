/*
 * Checks how the built-in plug-in catalogue is read, located and turned into slot records, how
 * paths are compared, and the exact JSON text of several replies. The catalogue goes from text to
 * disk: read_builtin_json_text takes a string, read_builtin_json takes the folder that holds
 * builtin.json and names that file in its errors, and known_plugins gives folder and records
 * together or nothing. builtin_slot_record then takes one record and checks its bundle against the
 * real folder. The tests share no state, and those that need files build their own temporary tree.
 * The reply tests compare whole strings, so a renamed, moved or added key makes them fail.
 */
#include "plugins/builtin_plugins.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plugins/plugin_panel.hpp"
#include "plugins/plugin_payloads.hpp"
#include "temp_folder.hpp"
#include "text_file.hpp"

namespace ortle::desktop::builtin_plugins_test {
namespace {

namespace fs = std::filesystem;
using base::testing::TempFolder;

using testing::write_text_file;

TEST(BuiltinCatalogue, ReadsObjectsArraysAndDefaultsAndRefusesTheWholeFileOnAnyFault) {
    struct Case {
        const char* text;
        int plugins;  // -1: refused
    };
    // Unknown keys are skipped at every level and every field may be absent, so {} is an empty
    // catalogue and [{}] is one blank record. A known key is strict: a wrong type, a null or a
    // repeat refuses the whole text, even deep inside components or files.
    const Case cases[] = {
        {"{}", 0},
        {R"({"plugins":[]})", 0},
        {R"({"plugins":[{}]})", 1},
        {R"({"note":1,"plugins":[{"id":"a","extra":[1,{"x":null}],"components":[{"name":"c","what":2}]}]})", 1},
        {R"([[{"id":"a"},{"id":"b"}]])", 2},                   // the list as a one-element array
        {R"({"plugins":[["a",[],"Name"]]})", 1},               // a record as its values, stopping early
        {" {\"plugins\":[{}]} \n\t", 1},
        {R"({"plugins":[{"guide":null}]})", -1},               // null where a text belongs
        {R"({"plugins":[{"classIds":"x"}]})", -1},             // a text where a list belongs
        {R"({"plugins":[{"id":"a","id":"b"}]})", -1},          // a repeated key
        {R"({"plugins":[],"plugins":[]})", -1},
        {R"({"plugins":[{"components":[{"url":7}]}]})", -1},
        {R"({"plugins":[{"files":[{"path":"a"}]}]})", 1},               // a file without its digest
        {R"({"plugins":[{"files":[{"path":"a","path":"b"}]}]})", -1},  // a file's key repeated
        {R"({"plugins":[{}]} x)", -1},                         // text after the value
        {"", -1},
        {"[", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto list = read_builtin_json_text(c.text);
        if (c.plugins < 0) {
            EXPECT_FALSE(list.has_value());
        } else {
            // ASSERT leaves the whole test rather than this row, because a refused text has no
            // list whose size could be read.
            ASSERT_TRUE(list.has_value()) << list.error();
            EXPECT_EQ(static_cast<int>(list->size()), c.plugins);
        }
    }
    // A key that was misspelt in the reader would be skipped as unknown and the counts above would
    // still hold. Here the values are checked, so classIds must land in class_ids and licenceName
    // in licence_name.
    const auto one = read_builtin_json_text(R"({"plugins":[{"id":"fh","formerIds":["old"],"name":"Fernhollow",
        "classIds":["ABCD"],"bundle":"Fernhollow.vst3","formerBundles":["Gorsebox.vst3"],
        "components":[{"name":"JUCE","licenceName":"GPL"}],"files":[{"path":"a","sha256":"00"}]}]})");
    ASSERT_TRUE(one.has_value()) << one.error();
    const BuiltinPlugin& p = one->front();
    EXPECT_EQ(p.name, "Fernhollow");
    EXPECT_EQ(p.class_ids, std::vector<std::string>{"ABCD"});
    EXPECT_EQ(p.former_bundles, std::vector<std::string>{"Gorsebox.vst3"});
    EXPECT_EQ(p.components.at(0).licence_name, "GPL");
    EXPECT_EQ(p.files.at(0).sha256, "00");
}

TEST(BuiltinCatalogue, IsFoundOnlyWhereBuiltinJsonIsAReadableGoodFile) {
    TempFolder temp("builtin_dir");
    const fs::path resources = temp.path / "resources";
    const fs::path folder = resources / "builtin-plugins";
    EXPECT_FALSE(builtin_plugins_dir(std::nullopt));
    fs::create_directories(folder);
    EXPECT_FALSE(builtin_plugins_dir(resources)) << "the folder without builtin.json";
    // Something named builtin.json now exists, so a plain existence check would accept it; it has
    // to be a file.
    fs::create_directories(folder / "builtin.json");
    EXPECT_FALSE(builtin_plugins_dir(resources)) << "builtin.json as a folder";
    // The empty folder must go before a file of the same name can be written.
    fs::remove(folder / "builtin.json");

    // The comma before the last brace makes this invalid JSON. The folder is still found, because
    // finding it does not parse the file; only reading the list fails.
    write_text_file(folder / "builtin.json", R"({"plugins":[{"id":"x"}],})");
    EXPECT_EQ(builtin_plugins_dir(resources), folder);
    EXPECT_FALSE(known_plugins(resources)) << "a bad file reads as none";
    // temp.path itself holds no builtin.json, so this is the failure to open, while the next read
    // is the failure to parse. rfind with position 0 matches only at the start, which makes it a
    // prefix test.
    const auto missing = read_builtin_json(temp.path);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().rfind("builtin.json: ", 0), 0u) << missing.error();
    const auto bad = read_builtin_json(folder);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().rfind("builtin.json: ", 0), 0u) << bad.error();

    // The same resources folder gave nothing a moment ago, so a failed read must not be
    // remembered.
    write_text_file(folder / "builtin.json", R"({"plugins":[{"id":"x","name":"X"},{"id":"y","name":"Y"}]})");
    const auto list = known_plugins(resources);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->folder, folder);
    ASSERT_EQ(list->plugins.size(), 2u);
    EXPECT_EQ(list->plugins[1].id, "y");
}

TEST(BuiltinCatalogue, SlotRecordsOnlyForPlainBundlesThatArePresent) {
    TempFolder temp("builtin_slots");
    const fs::path folder = temp.path / "builtin-plugins";
    // One bundle is a folder and the other a single file; both forms count as present.
    fs::create_directories(folder / "Synth.vst3" / "Contents");
    write_text_file(folder / "Tool.so", "x");
    // This file really exists, so "../outside.so" is refused for its form and not because nothing
    // is there.
    write_text_file(temp.path / "outside.so", "x");
    // Presence is judged through links: the link to Synth.vst3 is kept, the one whose target is
    // missing is not.
    fs::create_symlink(folder / "Synth.vst3", folder / "Linked.vst3");
    fs::create_symlink(folder / "gone", folder / "Dangling.vst3");

    BuiltinPlugin plugin{};
    plugin.id = "synth";
    plugin.name = "Synth";
    plugin.class_ids = {"C1", "C2"};
    plugin.former_bundles = {"Old.vst3"};
    // Several refused names would lead to something that exists: the empty one joins to the folder
    // itself, and "Synth.vst3/../Tool.so" leads to Tool.so. Their form alone rules them out.
    const std::pair<const char*, bool> cases[] = {
        {"Synth.vst3", true},      {"Tool.so", true},           {"Linked.vst3", true},
        {"Synth.vst3/Contents", true}, {"", false},              {"/abs/Synth.vst3", false},
        {"../outside.so", false},  {"Synth.vst3/../Tool.so", false}, {"./Synth.vst3", false},
        {"Missing.vst3", false},   {"Dangling.vst3", false},
    };
    for (const auto& [bundle, kept] : cases) {
        SCOPED_TRACE(bundle);
        plugin.bundle = bundle;
        const auto record = builtin_slot_record(folder, plugin);
        ASSERT_EQ(record.has_value(), kept);
        if (!kept) continue;
        // The path is the folder joined with the bundle name as given, so Linked.vst3 keeps the
        // link's own path and not that of its target.
        EXPECT_EQ(*record, (ShippedPluginEntry{"synth", "Synth", (folder / bundle).string(), {"C1", "C2"}, bundle,
                                               {"Old.vst3"}}));
    }
}

TEST(BuiltinCatalogue, PathComparisonForms) {
    // The work is on text alone: doubled and trailing slashes and "." parts go, while ".." stays,
    // since dropping it could name another place when a part is a link. A path of slashes only
    // keeps one, and "./" becomes "." rather than nothing.
    const std::pair<const char*, const char*> normal[] = {
        {"/usr/lib/vst3/Synth.vst3", "/usr/lib/vst3/Synth.vst3"},
        {"/usr/lib/vst3/Synth.vst3/", "/usr/lib/vst3/Synth.vst3"},
        {"//usr//lib/./vst3/Synth.vst3//", "/usr/lib/vst3/Synth.vst3"},
        {"/usr/lib/../lib/Synth.VST3", "/usr/lib/../lib/Synth.VST3"},  // case and ".." kept
        {"rel/./Synth.vst3/", "rel/Synth.vst3"},
        {"/", "/"},
        {"///", "/"},
        {"./", "."},
        {"", ""},
    };
    for (const auto& [given, want] : normal) EXPECT_EQ(normalize_path(given), want) << given;
    EXPECT_EQ(normalize_path("/opt/t/builtin-plugins/Synth.vst3/"), normalize_path("/opt/t/builtin-plugins//Synth.vst3"));

    // Trailing slashes are dropped before the last part is taken, so "Synth.vst3///" still has a
    // name while "/" has none. Letters come back in the case they were given.
    const std::pair<const char*, const char*> names[] = {
        {"/opt/t/builtin-plugins/Synth.VST3/", "Synth.VST3"},
        {"/opt/t/Synth.vst3", "Synth.vst3"},
        {"Synth.vst3///", "Synth.vst3"},
        {"Synth.vst3", "Synth.vst3"},
        {"/", ""},
        {"", ""},
    };
    for (const auto& [given, want] : names) EXPECT_EQ(file_name_lower(given), want) << given;
}

TEST(BuiltinCatalogue, PlainRelativePaths) {
    // Backslash counts as a separator too, so "a\..\b" is refused like "a/../b". A "." part is
    // accepted in the middle but not at the start. The empty path passes here although
    // builtin_slot_record refuses an empty bundle, so this check cannot replace that one.
    const std::pair<const char*, bool> cases[] = {
        {"", true},          {"a", true},         {"a/b.pdf", true},   {"a//b", true},   {"a/./b", true},
        {"a\\b", true},      {"./a", false},      {".", false},        {"../a", false},  {"a/../b", false},
        {"a\\..\\b", false}, {"/a", false},       {"\\a", false},      {"a/..", false},
    };
    for (const auto& [path, plain] : cases) EXPECT_EQ(is_plain_relative_path(path), plain) << path;
}

TEST(BuiltinCatalogue, PanelReplyText) {
    PluginPanel panel;
    panel.plugin = "Tape \"Echo\"";
    panel.designed = true;
    panel.sections.push_back(
        {"Main", {PanelControl{json::Value("p1"), "Time", ControlKind::Knob, "large", "ms", 0, 0.25, 0.5, "50 ms"}}});
    // A default json::Value is null and is written as "id":null. The whole numbers 1 and 2 come
    // out as 1.0 and 2.0 because default and value are fractional fields, while steps stays 3.
    panel.more.push_back(PanelControl{json::Value(), "Mix", ControlKind::Selector, "medium", "", 3, 1, 2, ""});
    panel.missing = {"Feedback"};
    EXPECT_EQ(serialize_plugin_panel(panel),
              R"({"plugin":"Tape \"Echo\"","designed":true,"sections":[{"title":"Main","controls":[{"id":"p1",)"
              R"("label":"Time","kind":"knob","size":"large","units":"ms","steps":0,"default":0.25,"value":0.5,)"
              R"("display":"50 ms"}]}],"more":[{"id":null,"label":"Mix","kind":"selector","size":"medium",)"
              R"("units":"","steps":3,"default":1.0,"value":2.0,"display":""}],"missing":["Feedback"],"credit":null})");

    BundledCredit credit;
    credit.id = "set";
    credit.plugins = {{"P", "Effects", "Other", "", ""}};
    // Starting from a blank panel keeps the sections above out of the second text, and shows that
    // empty lists are written as [] and not left out.
    panel = PluginPanel{};
    panel.credit = credit;
    EXPECT_EQ(serialize_plugin_panel(panel),
              R"({"plugin":"","designed":false,"sections":[],"more":[],"missing":[],"credit":{"id":"set","name":"",)"
              R"("kind":"","by":"","licence":"","licenceText":"","version":"","website":"","source":"","donate":null,)"
              R"("standsFor":"","section":"","group":"","blurb":"","description":"","plugins":[{"name":"P",)"
              R"("section":"Effects","group":"Other","blurb":"","description":""}]}})");
}

TEST(PluginPayloads, RepliesInTheirKeyOrders) {
    BuiltinPluginsReply builtin;
    // The values are given by position, so a field added in the middle of the struct shifts all
    // those after it; the expected text below shows which value belongs to which key.
    builtin.plugins.push_back(BuiltinPluginEntry{"fh", "Fernhollow", "instrument", "Nadrel", "A and B", "(c) N", "GPL-3.0",
                                                 "text", "1.0", "https://s", true, "b", "d", false,
                                                 {ComponentCredit{"JUCE", "7.0.5", "GPL-3.0", "u", "n", "t"}}});
    builtin.problems = {"Fernhollow: a is missing"};
    EXPECT_EQ(json::write_compact(builtin),
              R"({"plugins":[{"id":"fh","name":"Fernhollow","kind":"instrument","vendor":"Nadrel","by":"A and B",)"
              R"("copyright":"(c) N","licence":"GPL-3.0","licenceText":"text","version":"1.0","source":"https://s",)"
              R"("sourcePublished":true,"blurb":"b","description":"d","hasGuide":false,"components":[{"name":"JUCE",)"
              R"("version":"7.0.5","licence":"GPL-3.0","url":"u","note":"n","licenceText":"t"}]}],)"
              R"("problems":["Fernhollow: a is missing"]})");
    EXPECT_EQ(json::write_compact(BundledCreditsReply{}), R"({"plugins":[],"problems":[]})");
    EXPECT_EQ(json::write_compact(ParamReading{0.5, "50 %"}), R"({"value":0.5,"display":"50 %"})");
}

}  // namespace
}  // namespace ortle::desktop::builtin_plugins_test

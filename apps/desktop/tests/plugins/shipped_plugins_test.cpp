// The shipped plug-ins' manifest (bundled.json), the folder whose manifest is in force, and the
// start-up copy of the shipped files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/environment.hpp"
#include "file_bytes.hpp"
#include "plugins/shipped_files.hpp"
#include "plugins/shipped_manifest.hpp"
#include "recording_slots.hpp"
#include "temp_folder.hpp"
#include "text_file.hpp"

namespace ortle::desktop::shipped_plugins_test {
namespace {

namespace fs = std::filesystem;
using base::testing::TempFolder;

using testing::write_text_file;

std::string text_of(const fs::path& file) {
    const auto bytes = base::testing::read_file_bytes(file);
    return std::string(bytes.begin(), bytes.end());
}

// One set with the required keys, `extra` (",…" or empty) added to its object.
std::string manifest_with(std::string_view extra, std::string_view files = R"([{"path":"a.so","sha256":""}])") {
    // `extra` lands after `files`, just before the set's closing brace, so a key it repeats comes
    // second: `,"id":"again"` gives the set two ids.
    return std::string(R"({"plugins":[{"id":"s","name":"Set","kind":"effect","authors":["A"],"licence":"MIT",)") +
           R"("licenceFile":"L","version":"1","website":"w","source":"src","files":)" + std::string(files) +
           std::string(extra) + "}]}";
}

TEST(ShippedManifest, RequiredKeysDefaultsAndRefusals) {
    struct Case {
        std::string text;
        bool good;
    };
    // `extra` sits inside the set, so `"plugins":"x"` here is the set's own list of names given as
    // a string, not the manifest's top-level list. An explicit null passes for `donate` but not
    // for `standsFor`, and an empty `files` list passes where a missing one is refused. The last
    // text is a complete manifest with more JSON after it.
    const Case cases[] = {
        {manifest_with(""), true},
        {manifest_with(R"(,"donate":null,"note":"kept out")"), true},
        {manifest_with(R"(,"standsFor":null)"), false},
        {manifest_with(R"(,"id":"again")"), false},
        {manifest_with(R"(,"plugins":"x")"), false},
        {manifest_with("", "[]"), true},
        {manifest_with("", R"([{"path":"a"}])"), false},  // a file without its digest
        {R"({"plugins":[{"id":"s","name":"Set","kind":"effect","authors":[],"licence":"MIT","licenceFile":"L",)"
         R"("version":"1","website":"w","source":"src"}]})",
         false},  // no files
        {"{}", false},
        {R"({"plugins":[]} [])", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto manifest = read_bundled_json_text(c.text);
        EXPECT_EQ(manifest.has_value(), c.good) << (manifest ? "" : manifest.error());
    }

    const auto defaults = read_bundled_json_text(manifest_with(""));
    ASSERT_TRUE(defaults.has_value());
    const BundledPlugin& d = defaults->plugins.front();
    // An absent `donate` reads as no value, while an absent `standsFor` reads as empty text, so
    // only the first can be told from a key given as "".
    EXPECT_FALSE(d.donate);
    EXPECT_EQ(d.stands_for, "");
    EXPECT_TRUE(d.plugins.empty() && d.app_data.empty() && d.layouts.empty());

    const auto full = read_bundled_json_text(manifest_with(
        R"(,"donate":"https://d","standsFor":"X, Y","plugins":["P1","P2"],"appData":[{"from":"f","to":"t"}],)"
        R"("layouts":{"P1":"one.json","P1":"two.json"})"));
    ASSERT_TRUE(full.has_value()) << full.error();
    const BundledPlugin& f = full->plugins.front();
    EXPECT_EQ(f.donate, "https://d");
    EXPECT_EQ(f.plugins, (std::vector<std::string>{"P1", "P2"}));
    EXPECT_EQ(f.app_data, (std::vector<AppDataCopy>{{"f", "t"}}));
    // This differs from the keys of the set itself, where a second `id` refuses the whole
    // manifest.
    EXPECT_EQ(f.layouts.at("P1"), "two.json") << "a name given twice keeps the later path";
}

TEST(ShippedManifest, NestingIsLimitedInKeysItDoesNotKnowToo) {
    // deep(2) is `[[]]`: each level is one array inside the one before, so the text grows by two
    // characters a level.
    const auto deep = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    // The manifest, its list and the set are three levels: 124 more in a set's unknown key make
    // 127, the most the reader takes; 125 or a million are refused. At the top, 126 more.
    struct Case {
        std::string text;
        bool good;
    };
    // The last case puts the unknown key ahead of `plugins`, so the limit has to hold before the
    // list has been reached.
    const Case cases[] = {
        {manifest_with(",\"note\":" + deep(124)), true},
        {manifest_with(",\"note\":" + deep(125)), false},
        {manifest_with(",\"note\":" + deep(1000000)), false},
        {"{\"plugins\":[],\"x\":" + deep(126) + "}", true},
        {"{\"plugins\":[],\"x\":" + deep(127) + "}", false},
        {"{\"x\":" + deep(1000000) + ",\"plugins\":[]}", false},
    };
    for (const Case& c : cases) {
        // The longest texts hold two million brackets, so the trace shows just their start.
        SCOPED_TRACE(c.text.substr(0, 120));
        const auto manifest = read_bundled_json_text(c.text);
        EXPECT_EQ(manifest.has_value(), c.good) << (manifest ? "" : manifest.error());
        // The EXPECT above does not end the test, so a text wrongly accepted still gets here and
        // has no error to read.
        if (!c.good && !manifest) {
            // rfind with position 0 can match at the start alone, which makes this a prefix check.
            // The column is left open because it depends on the case.
            EXPECT_EQ(manifest.error().rfind("recursion limit exceeded at line 1 column ", 0), 0u) << manifest.error();
        }
    }
}

TEST(ShippedManifest, TheDataFolderComesBeforeTheResourceFolder) {
    TempFolder temp("bundled_dir");
    // Both variables are set, and the folder expected below lies under XDG_STATE_HOME, not under
    // HOME.
    const Environment env = Environment::of({{"HOME", (temp.path / "home").string()},
                                             {"XDG_STATE_HOME", (temp.path / "state").string()}});
    const fs::path data = temp.path / "state" / "com.nadrel.tunvale" / "Plugins";
    const fs::path resources = temp.path / "resources";
    const fs::path shipped = resources / "plugins";
    EXPECT_EQ(plugins_data_folder(env), data);
    EXPECT_FALSE(bundled_plugins_dir(env, resources));
    fs::create_directories(data / "bundled.json");  // a folder of that name does not count
    EXPECT_FALSE(bundled_plugins_dir(env, resources));
    // `{}` is no valid manifest, yet it is enough here: the folder is chosen by the file being
    // there, not by what it holds.
    write_text_file(shipped / "bundled.json", "{}");
    EXPECT_EQ(bundled_plugins_dir(env, resources), shipped);
    EXPECT_FALSE(bundled_plugins_dir(env, std::nullopt));
    // The folder made above has to go first, since a file cannot be written under a name that a
    // folder holds.
    fs::remove(data / "bundled.json");
    write_text_file(data / "bundled.json", "{}");
    EXPECT_EQ(bundled_plugins_dir(env, resources), data);

    // The chosen folder's `{}` lacks `plugins`, so choosing a folder does not promise that its
    // manifest can be read. Unreadable content and a missing file both give an error that starts
    // with the file's name.
    const auto bad = read_bundled_json(data);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().rfind("bundled.json: ", 0), 0u) << bad.error();
    const auto missing = read_bundled_json(temp.path);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().rfind("bundled.json: ", 0), 0u) << missing.error();
}

// `temp` must stay the first member: members are initialised in order of declaration, and the two
// paths are built from it. `destination` is only named, not created, so a test can tell whether an
// install made it.
struct ShippedFiles : ::testing::Test {
    TempFolder temp{"shipped_files"};
    fs::path shipped = temp.path / "shipped";
    fs::path destination = temp.path / "destination";
    testing::RecordingCrashContext crash;

    void write_manifest(std::string_view files) {
        write_text_file(shipped / "bundled.json", manifest_with("", files));
    }
};

TEST_F(ShippedFiles, MissingFilesAreCopiedInAndPresentOnesLeftAlone) {
    write_text_file(shipped / "lib" / "a.so", "new a");
    write_text_file(shipped / "Set.lv2" / "manifest.ttl", "ttl");
    write_text_file(shipped / "Set.lv2" / "bin" / "set.so", "so");
    write_text_file(shipped / "b.so", "new b");
    write_text_file(destination / "b.so", "old b");
    // Each entry is a different case: a file in a subfolder, a whole folder under one entry, a
    // file the destination already has, and one that was never put in `shipped`.
    write_manifest(R"([{"path":"lib/a.so","sha256":""},{"path":"Set.lv2","sha256":""},{"path":"b.so","sha256":""},)"
                   R"({"path":"absent.so","sha256":""}])");
    const auto manifest = read_bundled_json(shipped);
    ASSERT_TRUE(manifest.has_value()) << manifest.error();

    const ShippedInstall first = install_shipped_plugin_files(shipped, *manifest, destination);
    // There is one line per copied entry, in manifest order, so Set.lv2 counts once although it
    // holds two files. "Set" is the name manifest_with gives the set.
    EXPECT_EQ(first.installed, (std::vector<std::string>{"Set: " + (destination / "lib" / "a.so").string(),
                                                         "Set: " + (destination / "Set.lv2").string()}));
    // absent.so is in neither list: a listed file that is not shipped is passed over, not reported
    // as a failure.
    EXPECT_TRUE(first.failed.empty());
    EXPECT_EQ(text_of(destination / "lib" / "a.so"), "new a");
    EXPECT_EQ(text_of(destination / "Set.lv2" / "bin" / "set.so"), "so");
    // The shipped file says "new b", so being present is what counts; different content does not
    // cause a copy.
    EXPECT_EQ(text_of(destination / "b.so"), "old b");
    EXPECT_FALSE(fs::exists(destination / "absent.so"));
    EXPECT_FALSE(fs::exists(destination / "lib" / "a.so.tunvale-copying"));

    // Everything present: nothing is copied again and no crash line is set.
    const ShippedInstall second = install_shipped_plugin_files(shipped, *manifest, destination);
    EXPECT_TRUE(second.installed.empty());
    EXPECT_TRUE(second.failed.empty());
    // This call is given no manifest and returns nothing: it reads the one in `shipped` itself,
    // and `crash` is where its failures show.
    install_shipped_files_thread(shipped, destination, crash);
    EXPECT_TRUE(crash.lines().empty());
}

TEST_F(ShippedFiles, EachFailureBecomesTheBundledCrashLineSoTheLastRemains) {
    write_text_file(shipped / "one" / "a.so", "a");
    write_text_file(shipped / "two" / "b.so", "b");
    // Files stand where the targets' folders belong, so neither copy can be made.
    write_text_file(destination / "one", "file");
    write_text_file(destination / "two", "file");
    write_manifest(R"([{"path":"one/a.so","sha256":""},{"path":"two/b.so","sha256":""}])");
    install_shipped_files_thread(shipped, destination, crash);
    const auto lines = crash.lines();
    // Two lines mean that the first failure did not stop the second copy from being tried. The
    // recorder keeps both, while a context holding one line per name would be left with the
    // second.
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& [name, text] : lines) {
        EXPECT_EQ(name, "bundled");
        EXPECT_EQ(text.rfind("Set: ", 0), 0u) << text;
        // Some reason must follow the prefix, but its wording is left open.
        EXPECT_GT(text.size(), std::string("Set: ").size());
    }
    // The file in the way is neither removed nor replaced by a folder.
    EXPECT_EQ(text_of(destination / "one"), "file");
}

TEST_F(ShippedFiles, PathsLeavingTheFoldersAreRefusedAndABadManifestEndsTheThread) {
    // This file really exists where `../secret.so` leads from `shipped`. Were it missing, the
    // entry could be passed over like absent.so above, and the test would not show that the path
    // itself is refused.
    write_text_file(temp.path / "secret.so", "s");
    write_manifest(R"([{"path":"../secret.so","sha256":""},{"path":"/etc/hostname","sha256":""}])");
    const auto manifest = read_bundled_json(shipped);
    ASSERT_TRUE(manifest.has_value());
    const ShippedInstall done = install_shipped_plugin_files(shipped, *manifest, destination);
    // Both entries are reported, each with its path as the manifest wrote it, so one refusal does
    // not end the run.
    EXPECT_EQ(done.failed, (std::vector<std::string>{"Set: ../secret.so is outside the folder",
                                                     "Set: /etc/hostname is outside the folder"}));
    // A refused path leaves no trace, not even an empty destination folder.
    EXPECT_FALSE(fs::exists(destination));

    // First a manifest cut off in the middle, then none at all. Either way the run ends without a
    // crash line, unlike a failed copy, which sets one.
    write_text_file(shipped / "bundled.json", "{\"plugins\":");
    install_shipped_files_thread(shipped, destination, crash);
    fs::remove(shipped / "bundled.json");
    install_shipped_files_thread(shipped, destination, crash);
    EXPECT_TRUE(crash.lines().empty());
    EXPECT_FALSE(fs::exists(destination));
}

}  // namespace
}  // namespace ortle::desktop::shipped_plugins_test

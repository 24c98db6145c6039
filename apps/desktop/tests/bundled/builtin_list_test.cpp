// The program's own plug-ins as the front end lists them (their entries and file checks, on
// fixtures and on the catalogue the build lays out for Fernhollow), their guides opened through
// a recording xdg-open, and the notices text.

#include "bundled/builtin_list.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fake_opener.hpp"
#include "ortle/base/sha256.hpp"
#include "ortle/json/write/writer.hpp"
#include "plugins/builtin_plugins.hpp"
#include "temp_folder.hpp"
#include "test_program.hpp"
#include "text_file.hpp"

namespace ortle::desktop::builtin_list_test {
namespace {

namespace fs = std::filesystem;
using base::testing::TempFolder;
using testing::read_text_file;
using testing::write_text_file;

// A resource folder whose builtin-plugins holds `catalogue` and the given files.
struct Resources {
    TempFolder temp{"builtin-list"};
    // The functions under test take the resource folder itself and look for this subfolder in it,
    // so the tests pass `temp.path`, not `builtin()`.
    fs::path builtin() const { return temp.path / "builtin-plugins"; }
    void catalogue(std::string_view text) const { write_text_file(builtin() / "builtin.json", text); }
    void file(std::string_view path, std::string_view text) const { write_text_file(builtin() / path, text); }
};

// Nine entries go in and seven problems come out, in catalogue order, each led by the plug-in's
// name. The first two entries of One pass: a digest in capitals, and a path with a backslash,
// which is taken as a separator.
TEST(BuiltinPluginsList, ChecksEveryListedFileByThePathAndDigestRules) {
    Resources r;
    // The two files differ in content, so the digest of "abc" is right for a.so and wrong for
    // b.dat.
    r.file("fh/a.so", "abc");
    r.file("fh/b.dat", "data");
    fs::create_directories(r.builtin() / "fh/folder");
    const std::string abc = base::sha256_hex(std::string_view("abc"));
    std::string upper = abc;
    // std::toupper is undefined for negative values, hence the cast to unsigned char before the
    // call.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    r.catalogue(R"({"plugins":[{"name":"One","files":[
        {"path":"fh/a.so","sha256":")" + upper + R"("},
        {"path":"fh\\a.so","sha256":")" + abc + R"("},
        {"path":"../outside.so","sha256":")" + abc + R"("},
        {"path":"/etc/passwd","sha256":""},
        {"path":"fh/gone.so","sha256":")" + abc + R"("},
        {"path":"fh/b.dat","sha256":""},
        {"path":"fh/b.dat","sha256":")" + abc + R"("},
        {"path":"fh/folder","sha256":")" + abc + R"("}]},
      {"name":"Two","files":[{"path":"fh/a.so","sha256":")" + abc.substr(1) + R"("}]}]})");
    const BuiltinPluginsReply reply = builtin_plugins_body(r.temp.path);
    EXPECT_EQ(reply.problems, (std::vector<std::string>{
                                  "One: ../outside.so is outside the folder",
                                  "One: /etc/passwd is outside the folder",
                                  "One: fh/gone.so is missing",
                                  "One: fh/b.dat doesn't match its checksum",  // an empty digest never matches
                                  "One: fh/b.dat doesn't match its checksum",
                                  "One: fh/folder is missing",
                                  "Two: fh/a.so doesn't match its checksum",  // one digit short
                              }));
    // Reported problems are advice beside the list: One has six of them and Two has one, and
    // neither is dropped.
    ASSERT_EQ(reply.plugins.size(), 2u);  // problems keep every plug-in in the list
    EXPECT_EQ(reply.plugins[1].name, "Two");
}

TEST(BuiltinPluginsList, EntriesCarryTheCreditsLicenceTextsAndGuideFlag) {
    Resources r;
    r.file("licences/gpl.txt", "GPL text");
    r.file("licences/juce.txt", "JUCE text");
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8, so this licence can be read from disk
    // but not used as text.
    r.file("licences/bad.txt", "\xff\xfe");
    r.file("guides/fh.txt", "not a pdf");
    fs::create_directories(r.builtin() / "guides/folder.pdf");
    // This file lies beside builtin-plugins, so "../outside.txt" names a file that exists. The
    // empty texts below therefore come from the path rule and not from a missing file.
    write_text_file(r.temp.path / "outside.txt", "outside");
    r.catalogue(R"js({"plugins":[
        {"id":"fh","name":"Fernhollow","kind":"instrument","vendor":"V","authors":["A","B","C"],"copyright":"(c)",
         "licence":"GPL-3.0","licenceName":"GNU GPL 3","licenceFile":"licences/gpl.txt","source":"https://src",
         "guide":"guides/fh.txt","blurb":"b","description":"d","version":"1.2.1",
         "components":[{"name":"JUCE","version":"7","licence":"GPL","url":"u","note":"n","licenceFile":"licences//juce.txt"},
                       {"name":"X","licence":"MIT","licenceName":"The MIT licence","licenceFile":"../outside.txt"}]},
        {"id":"two","licence":"MIT","licenceFile":"../outside.txt","source":"HTTPS://src","guide":"guides/folder.pdf"},
        {"id":"three","licenceFile":"licences/bad.txt","source":"http://src","guide":"../outside.txt"},
        {"id":"four","source":"https:/","authors":["Solo"]}]})js");
    const BuiltinPluginsReply reply = builtin_plugins_body(r.temp.path);
    // These plug-ins list no `files`, and only such entries are checked here: an unreadable
    // licence text or guide shows up as an empty text or a false flag, without a problem.
    EXPECT_TRUE(reply.problems.empty());
    ASSERT_EQ(reply.plugins.size(), 4u);
    const BuiltinPluginEntry& fh = reply.plugins[0];
    EXPECT_EQ(fh.by, "A, B, C");  // no "and" here
    // `licenceName` wins over the short `licence` when both are given; the second plug-in has only
    // the short form and shows "MIT".
    EXPECT_EQ(fh.licence, "GNU GPL 3");
    EXPECT_EQ(fh.licence_text, "GPL text");
    EXPECT_TRUE(fh.source_published);
    EXPECT_TRUE(fh.has_guide);  // any existing file; the ending is checked when it is opened
    ASSERT_EQ(fh.components.size(), 2u);
    // No `licenceName` here, so "GPL" stays. The doubled slash in "licences//juce.txt" still leads
    // to the file.
    EXPECT_EQ(fh.components[0], (ComponentCredit{"JUCE", "7", "GPL", "u", "n", "JUCE text"}));
    // Keys absent from the catalogue read as empty texts, and the refused licence path leaves the
    // rest of the component's record in place.
    EXPECT_EQ(fh.components[1], (ComponentCredit{"X", "", "The MIT licence", "", "", ""}));
    EXPECT_EQ(reply.plugins[1].licence, "MIT");
    EXPECT_EQ(reply.plugins[1].licence_text, "");  // climbs out of the folder
    EXPECT_FALSE(reply.plugins[1].source_published);
    EXPECT_FALSE(reply.plugins[1].has_guide);  // a folder
    EXPECT_EQ(reply.plugins[2].licence_text, "");  // not UTF-8
    EXPECT_FALSE(reply.plugins[2].source_published);
    EXPECT_FALSE(reply.plugins[2].has_guide);
    EXPECT_FALSE(reply.plugins[3].source_published);
    EXPECT_EQ(reply.plugins[3].by, "Solo");
    // Empty fields are written out and none is left out, so the front end can read each key
    // without testing for it. The string also fixes the names and the order of the keys, such as
    // `sourcePublished` for `source_published`.
    EXPECT_EQ(json::write_compact(reply.plugins[3]),
              R"({"id":"four","name":"","kind":"","vendor":"","by":"Solo","copyright":"","licence":"","licenceText":"",)"
              R"("version":"","source":"https:/","sourcePublished":false,"blurb":"","description":"","hasGuide":false,)"
              R"("components":[]})");
}

TEST(BuiltinPluginsList, WithoutACatalogueBothListsAreEmpty) {
    Resources r;
    // No resource folder, a folder without builtin-plugins and a catalogue that can't be read give
    // the same empty reply, with no problem reported in any of the three cases.
    EXPECT_EQ(builtin_plugins_body(std::nullopt), BuiltinPluginsReply{});
    EXPECT_EQ(builtin_plugins_body(r.temp.path), BuiltinPluginsReply{});
    r.catalogue(R"({"plugins":[{"guide":null}]})");  // a bad catalogue reads as none
    EXPECT_EQ(builtin_plugins_body(r.temp.path), BuiltinPluginsReply{});
    EXPECT_EQ(json::write_compact(BuiltinPluginsReply{}), R"({"plugins":[],"problems":[]})");
}

#ifdef TUNVALE_BUILT_RESOURCES
// The catalogue the build writes for the built Fernhollow bundle checks out; a flipped byte in a
// copy of the bundle is found.
TEST(BuiltinPluginsList, TheBuiltFernhollowCatalogueChecksOutAndAFlippedByteIsFound) {
    const fs::path built = TUNVALE_BUILT_RESOURCES;
    // The layout comes from a separate build target, so a build without it skips the test instead
    // of failing.
    if (!fs::is_regular_file(built / "builtin-plugins/builtin.json"))
        GTEST_SKIP() << "the built-in plug-ins are laid out by the target builtin_plugin_resources";
    const BuiltinPluginsReply reply = builtin_plugins_body(built);
    // The streamed text is evaluated only when the expectation fails, and then there is a first
    // problem to show; front() is not called on an empty list.
    EXPECT_TRUE(reply.problems.empty()) << reply.problems.front();
    ASSERT_EQ(reply.plugins.size(), 1u);
    EXPECT_EQ(reply.plugins[0].id, "fernhollow");
    EXPECT_EQ(reply.plugins[0].name, "Fernhollow");
    EXPECT_NE(reply.plugins[0].licence_text.find("GNU GENERAL PUBLIC LICENSE"), std::string::npos);
    ASSERT_FALSE(reply.plugins[0].components.empty());
    EXPECT_FALSE(reply.plugins[0].components[0].licence_text.empty());

    // The catalogue is read again in its parsed form because the reply carries no file paths, and
    // the test needs one to change.
    const auto list = known_plugins(built);
    ASSERT_TRUE(list);
    ASSERT_FALSE(list->plugins[0].files.empty());
    TempFolder copy("builtin-flip");
    // The change is made in a copy, so the build's own output stays intact for later runs.
    fs::copy(built / "builtin-plugins", copy.path / "builtin-plugins", fs::copy_options::recursive);
    const StagedFile& first = list->plugins[0].files[0];
    {
        std::fstream f(copy.path / "builtin-plugins" / first.path, std::ios::in | std::ios::out | std::ios::binary);
        // Reading and writing share one file position, and a stream must seek between the two. The
        // second seek also goes back to byte 100, which get() has moved past. The file has to be
        // longer than 100 bytes.
        f.seekg(100);
        const char c = static_cast<char>(f.get());
        f.seekp(100);
        // XOR with 1 changes exactly one bit, so the new byte differs from the old one whatever it
        // was, and the file keeps its length.
        f.put(static_cast<char>(c ^ 0x01));
    }
    // Comparing the whole list shows both that the changed file is found and that the untouched
    // files still pass.
    EXPECT_EQ(builtin_plugins_body(copy.path).problems,
              std::vector<std::string>{"Fernhollow: " + first.path + " doesn't match its checksum"});
}
#endif

// The lookup picks a plug-in first and judges its guide afterwards. A plug-in picked without a
// usable guide ends the search: the id "none" appears twice, and the guide of the second entry is
// never reached.
TEST(BuiltinGuides, TheFirstPluginForAnIdOrFormerIdOpensItsPdfGuide) {
    Resources r;
    r.file("guides/fh.pdf", "%PDF-1.4 fixture");
    // The ending is compared without regard to case, while ids are not: "caps" opens this file,
    // but "FH" below finds nothing.
    r.file("guides/CAPS.PDF", "%PDF-1.4 fixture");
    r.file("guides/notes.txt", "text");
    r.catalogue(R"({"plugins":[
        {"id":"fh","formerIds":["gorsebox"],"guide":"guides/fh.pdf"},
        {"id":"caps","guide":"guides/CAPS.PDF"},
        {"id":"txt","guide":"guides/notes.txt"},
        {"id":"none"},
        {"id":"none","guide":"guides/fh.pdf"},
        {"id":"climb","guide":"../guides/fh.pdf"},
        {"id":"gone","guide":"guides/gone.pdf"}]})");
    EXPECT_EQ(builtin_guide_path(r.temp.path, "fh").value(), r.builtin() / "guides/fh.pdf");
    EXPECT_EQ(builtin_guide_path(r.temp.path, "gorsebox").value(), r.builtin() / "guides/fh.pdf");
    EXPECT_EQ(builtin_guide_path(r.temp.path, "caps").value(), r.builtin() / "guides/CAPS.PDF");
    // One text covers every way to have no guide: a wrong ending, no guide key, a path that climbs
    // out, a file that is gone and an unknown id.
    for (const char* id : {"txt", "none", "climb", "gone", "FH", "nothing"})
        EXPECT_EQ(builtin_guide_path(r.temp.path, id).error(), kNoBuiltinGuideText) << id;
    // Having no catalogue at all is told apart from having no guide, with or without a resource
    // folder.
    EXPECT_EQ(builtin_guide_path(std::nullopt, "fh").error(), kNoBuiltinPluginsText);
    TempFolder empty("builtin-none");
    EXPECT_EQ(builtin_guide_path(empty.path, "fh").error(), kNoBuiltinPluginsText);

    // The guide's full path is the one argument of xdg-open.
    const fs::path record = r.temp.path / "argv.txt";
    // The environment passed in holds nothing but this PATH, so the recording opener is the one
    // found and the desktop's own is not started.
    const auto env = Environment::of({{"PATH", testing::fake_opener(r.temp.path / "bin", record).string()}});
    ASSERT_TRUE(open_builtin_guide_body(r.temp.path, "gorsebox", env));
    // The opener is a process of its own and may still be writing when the call returns, so the
    // test waits for its record. Opening by the former id must give the same path as the current
    // one.
    EXPECT_EQ(testing::wait_for_file(record), (r.builtin() / "guides/fh.pdf").string() + "\n");
    EXPECT_EQ(open_builtin_guide_body(r.temp.path, "txt", env).error(), kNoBuiltinGuideText);
    // With a PATH that leads nowhere the program can't be started, and the system's error for a
    // missing file becomes part of the sentence.
    const auto no_opener = Environment::of({{"PATH", (r.temp.path / "nowhere").string()}});
    EXPECT_EQ(open_builtin_guide_body(r.temp.path, "fh", no_opener).error(),
              "Could not open the browser: No such file or directory (os error 2)");
}

TEST(ThirdPartyNotices, TheResourceFoldersNoticesOrEmptyText) {
    TempFolder temp("notices");
    EXPECT_EQ(third_party_notices_body(std::nullopt), "");
    EXPECT_EQ(third_party_notices_body(temp.path), "");
    fs::create_directories(temp.path / "THIRD-PARTY-NOTICES.txt");
    EXPECT_EQ(third_party_notices_body(temp.path), "");  // a folder
    // The folder has to go before a file can be written under the same name.
    fs::remove(temp.path / "THIRD-PARTY-NOTICES.txt");
    write_text_file(temp.path / "THIRD-PARTY-NOTICES.txt", "zlib\n\xc3\xa9\n");
    EXPECT_EQ(third_party_notices_body(temp.path), "zlib\n\xc3\xa9\n");
    // 0xc3 opens a two-byte character and nothing follows it. One bad byte costs the whole text;
    // the readable part before it is not returned.
    write_text_file(temp.path / "THIRD-PARTY-NOTICES.txt", "bad \xc3");
    EXPECT_EQ(third_party_notices_body(temp.path), "");
#ifdef TUNVALE_BUILT_RESOURCES
    // The build's notices hold the copyright file of a library the program loads.
    const fs::path built = TUNVALE_BUILT_RESOURCES;
    if (fs::exists(built / "THIRD-PARTY-NOTICES.txt")) {
        const std::string notices = third_party_notices_body(built);
        // The line breaks on both sides require the name to stand on a line by itself, so a
        // mention within a sentence doesn't count.
        EXPECT_NE(notices.find("\nlibsecret-1-0\n"), std::string::npos);
        const std::string copyright = read_text_file("/usr/share/doc/libsecret-1-0/copyright");
        ASSERT_FALSE(copyright.empty());
        // Trailing line breaks are cut from the expected text, so the notices may space their
        // sections as they like. The rest must appear unbroken.
        EXPECT_NE(notices.find(copyright.substr(0, copyright.find_last_not_of("\n") + 1)), std::string::npos);
    }
#endif
}

// The five commands answer through the dispatcher as the front end calls them.
TEST(ShippedPluginCommands, AreRegisteredAndAnswerWithTheirShapes) {
    // The earlier tests call the functions directly; here the names, the arguments and the JSON of
    // the replies are what counts. The checks look at the start of each reply because its contents
    // depend on the resources the program finds.
    testing::TestProgram program;
    const Outcome listed = program.call("builtin_plugins");
    ASSERT_TRUE(listed.ok) << listed.json;
    EXPECT_TRUE(listed.json.starts_with(R"({"plugins":[)")) << listed.json;
    const Outcome credits = program.call("bundled_credits");
    ASSERT_TRUE(credits.ok) << credits.json;
    EXPECT_TRUE(credits.json.starts_with(R"({"plugins":[)")) << credits.json;
    const Outcome notices = program.call("third_party_notices");
    ASSERT_TRUE(notices.ok) << notices.json;
    EXPECT_TRUE(notices.json.starts_with("\"")) << notices.json;  // a text, empty or not
    const Outcome guide = program.call("open_builtin_guide", R"({"id":"no such plug-in"})");
    EXPECT_FALSE(guide.ok);
    // Either refusal is right, depending on whether a catalogue is found where the test runs. An
    // error arrives as a JSON string, so the expected text is encoded before the comparison.
    EXPECT_TRUE(guide.json == json::write_compact(json::Value(std::string(kNoBuiltinGuideText))) ||
                guide.json == json::write_compact(json::Value(std::string(kNoBuiltinPluginsText))))
        << guide.json;
    // A missing argument is refused with its own sentence, which names both the argument and the
    // command.
    const Outcome no_id = program.call("open_builtin_guide");
    EXPECT_FALSE(no_id.ok);
    EXPECT_NE(no_id.json.find("invalid args `id` for command `open_builtin_guide`"), std::string::npos) << no_id.json;
    // The slot key from the arguments is repeated in the error, so the whole outcome can be
    // compared.
    EXPECT_EQ(program.call("plugin_panel", R"({"key":"t-9.fx-9"})"),
              (Outcome{false, R"("No plugin is running in slot t-9.fx-9.")"}));
}

}  // namespace
}  // namespace ortle::desktop::builtin_list_test

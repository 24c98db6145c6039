// The TabArea commands over a collection made at test time: the status with and without the
// collection, a failed load kept for the process, browsing, the search limits, and opening a
// tab into Documents/Tunvale/TabArea with the library's folder list.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <stdexcept>

#include "commands/library/library_commands.hpp"
#include "file_bytes.hpp"
#include "library_rig.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "song_builder.hpp"
#include "zip_builder.hpp"

namespace ortle::desktop::tabarea_commands_test {
namespace {

namespace fs = std::filesystem;
using testing::LibraryRig;
using testing::json_string;

void write_text(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// The same song is built on each call. The test of opening a tab relies on this when it compares
// the copy on disk with a fresh call.
std::vector<std::uint8_t> a_song() {
    core::testing::SongBuilder builder;
    builder.bars(1, 16).guitar();
    auto bytes = core::write_kve_song(builder.song());
    EXPECT_TRUE(bytes);
    return *bytes;
}

// 600 tabs named "Tab <id>" in "Popular Music/Rock" (ids 0–599) and one in "Themes" (600),
// every one an entry of the archive.
void make_collection(const fs::path& folder) {
    std::string tabs;
    std::vector<core::testing::ZipEntry> entries;
    const auto bytes = a_song();
    const std::string song(bytes.begin(), bytes.end());
    // The upper bound is included, giving 601 tabs. The comma goes before each tab but the first,
    // which keeps the array valid JSON.
    for (int id = 0; id <= 600; ++id) {
        if (id > 0) tabs += ",";
        // The member f is an index into the folders array below: 0 stands for Popular Music/Rock
        // and 1 for Themes.
        tabs += R"({"f":)" + std::string(id == 600 ? "1" : "0") + R"(,"n":"Tab )" + std::to_string(id) +
                R"(","a":"Band","e":"tabs/)" + std::to_string(id) + R"(.kve"})";
        entries.push_back({"tabs/" + std::to_string(id) + ".kve", song});
    }
    // The archive member says x.zip while the file is written as tabarea.zip, so loading must not
    // depend on that member to find the archive.
    write_text(folder / "index.json", R"({"format":1,"credit":"Tabs by the community.","archive":"x.zip",)"
                                      R"("folders":[["Popular Music","Rock"],["Themes"]],"tabs":[)" + tabs + "]}");
    ASSERT_TRUE(base::testing::write_file_bytes(folder / "tabarea.zip", core::testing::build_zip(entries)));
}

std::size_t hit_count(const Outcome& reply) {
    std::size_t count = 0;
    // Each hit is counted by the opening of its tab object. The search resumes one character after
    // the last find, so no match is counted twice.
    for (std::size_t at = reply.json.find(R"("tab":{)"); at != std::string::npos; at = reply.json.find(R"("tab":{)", at + 1))
        ++count;
    return count;
}

TEST(TabAreaCommands, TheBuiltInCreditNamesTheSiteByItsAddressAndItsOwner) {
    // The expression must match the whole credit. The first group is an address without spaces or
    // brackets, the second the owner's name.
    const std::regex shape(
        R"(Tabs from TabArea \((https?://[^ ()]+)\), written and shared by the TabArea community\. )"
        R"(Included with Tunvale by kind permission of (.+) at TabArea\.)");
    // The match results point into this string, so it has to be a named variable that outlives
    // them.
    const std::string credit = tabarea_built_in_credit();
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(credit, parts, shape)) << credit;
    // The second group accepts any characters, so brackets in the name are ruled out separately.
    EXPECT_EQ(parts[2].str().find_first_of("()"), std::string::npos) << credit;
}

TEST(TabAreaCommands, WithoutTheCollectionEveryCommandSaysSo) {
    LibraryRig rig;
    const std::string missing = "The TabArea tabs are not in this build of Tunvale.";
    // The status succeeds even without the collection and reports the reason as its problem, with
    // the built-in credit. The other commands fail with that same text.
    EXPECT_EQ(rig.call("tabarea_status").json,
              R"({"available":false,"count":0,"credit":)" + json_string(tabarea_built_in_credit()) + R"(,"problem":)" +
                  json_string(missing) + "}");
    EXPECT_EQ(rig.call("tabarea_browse", R"({"path":[]})"), (Outcome{false, json_string(missing)}));
    EXPECT_EQ(rig.call("tabarea_search", R"({"query":"a"})"), (Outcome{false, json_string(missing)}));
    EXPECT_EQ(rig.call("tabarea_open", R"({"id":0})"), (Outcome{false, json_string(missing)}));
    // Found later, it stays missing for the process.
    make_collection(rig.collection);
    // The first command already settled the result, so a complete collection created afterwards
    // changes nothing.
    EXPECT_EQ(rig.call("tabarea_browse", R"({"path":[]})"), (Outcome{false, json_string(missing)}));
}

TEST(TabAreaCommands, LinksAndFoldersInPlaceOfTheFilesDoNotCount) {
    LibraryRig rig;
    make_collection(rig.temp.path / "real");
    fs::create_directories(rig.collection);
    // The link leads to a good index and a folder stands where the archive belongs, so a check
    // that merely asks whether the names exist would be satisfied.
    fs::create_symlink(rig.temp.path / "real" / "index.json", rig.collection / "index.json");
    fs::create_directories(rig.collection / "tabarea.zip");
    EXPECT_NE(rig.call("tabarea_status").json.find(R"("available":false)"), std::string::npos);
}

TEST(TabAreaCommands, AFailedLoadIsKeptEvenWhenTheFileIsMended) {
    LibraryRig rig;
    make_collection(rig.collection);
    // Replaces the index alone. The archive stays good, so the format number is what the load has
    // to stop at.
    write_text(rig.collection / "index.json", R"({"format":2,"credit":"","archive":"","folders":[],"tabs":[]})");
    const std::string text = "TabArea index format 2 (this build reads 1)";
    // The status triggers the load and shows its error. The search below must repeat this text
    // although the index is valid again by then.
    EXPECT_NE(rig.call("tabarea_status").json.find(R"("problem":)" + json_string(text)), std::string::npos);
    make_collection(rig.collection);
    EXPECT_EQ(rig.call("tabarea_search", R"({"query":"tab"})"), (Outcome{false, json_string(text)}));
}

TEST(TabAreaCommands, StatusBrowseAndSearchLimits) {
    LibraryRig rig;
    make_collection(rig.collection);
    EXPECT_EQ(rig.call("tabarea_status").json,
              R"({"available":true,"count":601,"credit":"Tabs by the community.","problem":""})");
    // A folder's count includes the tabs below it: Popular Music holds none directly but shows the
    // 600 of Rock, and the total is 601.
    EXPECT_EQ(rig.call("tabarea_browse", R"({"path":[]})").json,
              R"({"path":[],"folders":[{"name":"Popular Music","count":600},{"name":"Themes","count":1}],"tabs":[],"total":601})");
    EXPECT_EQ(rig.call("tabarea_browse", R"({"path":["Themes"]})").json,
              R"({"path":["Themes"],"folders":[],"tabs":[{"id":600,"name":"Tab 600","title":"","artist":"Band","by":"",)"
              R"("instruments":""}],"total":1})");
    // Folder names are matched with their exact capitals when browsing, unlike the search, which
    // finds Themes by the word themes.
    EXPECT_EQ(rig.call("tabarea_browse", R"({"path":["themes"]})"),
              (Outcome{false, json_string("That TabArea folder is not in this build.")}));
    struct Case {
        std::string args;
        std::size_t hits;
        bool more;
    };
    // All 601 tabs match band through their artist, so the hits show the limit: 200 by default, 0
    // raised to 1 and 10000 lowered to 500. The query themes matches through the folder name and
    // has a single hit, so nothing more is left even at the lowest limit. A blank query finds
    // nothing instead of everything.
    const Case cases[] = {
        {R"({"query":"band"})", 200, true},
        {R"({"query":"band","limit":0})", 1, true},
        {R"({"query":"band","limit":10000})", 500, true},
        {R"({"query":"themes","limit":0})", 1, false},
        {R"({"query":"tab 59","limit":20})", 16, false},  // 59, 159 … 559 and 590–599: words match anywhere
        {R"({"query":"  "})", 0, false},
    };
    for (const Case& c : cases) {
        const auto reply = rig.call("tabarea_search", c.args);
        ASSERT_TRUE(reply.ok) << reply.json;
        EXPECT_EQ(hit_count(reply), c.hits) << c.args;
        // The flag is the last member of the reply, so its value can be read from the end of the
        // text.
        EXPECT_TRUE(reply.json.ends_with(c.more ? R"("more":true})" : R"("more":false})")) << c.args;
    }
    // A negative limit is refused, not raised to 1 as 0 is.
    EXPECT_FALSE(rig.call("tabarea_search", R"({"query":"a","limit":-1})").ok);
}

TEST(TabAreaCommands, OpenCopiesOnceAndAddsTheFolderOnce) {
    LibraryRig rig;
    make_collection(rig.collection);
    const fs::path base = rig.documents / "Tunvale" / "TabArea";
    // The copy keeps the folders of the index below the base folder and is named after the tab,
    // not after its archive entry tabs/7.kve.
    const fs::path copy = base / "Popular Music" / "Rock" / "Tab 7.kve";
    EXPECT_EQ(rig.call("tabarea_open", R"({"id":7})"), (Outcome{true, json_string(copy.string())}));
    EXPECT_EQ(base::testing::read_file_bytes(copy), a_song());
    // The library gets the base folder, not Popular Music/Rock, so tabs opened later from other
    // folders are covered by the same entry.
    EXPECT_EQ(rig.call("library_folders").json, json::write_compact(std::vector<std::string>{base.string()}));
    // The second open writes neither the copy nor library.json.
    write_text(rig.library_json, R"({"folders":[)" + json_string(base.string()) + "]}");
    // The altered text acts as a marker: it would be gone if the second open copied the song
    // again.
    write_text(copy, "changed");
    EXPECT_EQ(rig.call("tabarea_open", R"({"id":7})"), (Outcome{true, json_string(copy.string())}));
    // The compact text around the path has 12 characters before it and 2 after, 14 in all. A
    // pretty-printed rewrite would be longer.
    EXPECT_EQ(base::testing::read_file_bytes(rig.library_json).size(), json_string(base.string()).size() + 14);
    const auto kept = base::testing::read_file_bytes(copy);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "changed");
    // A folder above it in the library: nothing is added.
    write_text(rig.library_json, R"({"folders":[)" + json_string(rig.documents.string()) + "]}");
    // This tab has not been opened before, so a copy is made, but Documents already covers its
    // place.
    ASSERT_TRUE(rig.call("tabarea_open", R"({"id":600})").ok);
    EXPECT_EQ(rig.call("library_folders").json, json::write_compact(std::vector<std::string>{rig.documents.string()}));
    // The ids run from 0 to 600, so 601 is the first one past the end.
    EXPECT_EQ(rig.call("tabarea_open", R"({"id":601})"), (Outcome{false, json_string("no such TabArea tab")}));
}

TEST(TabAreaState, AHolderThatFailedLeavesItBusy) {
    int calls = 0;
    // The function that supplies the folders runs inside the load, so its exception interrupts the
    // load halfway. The counter shows how often it was called.
    TabArea tabarea([&calls]() -> std::vector<fs::path> {
        ++calls;
        throw std::runtime_error("no memory");
    });
    // The first call passes the exception on to its caller. The next one must return an error
    // without calling the function again, which keeps the count at 1.
    EXPECT_THROW((void)tabarea.load(), std::runtime_error);
    auto again = tabarea.load();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "TabArea is busy");
    EXPECT_EQ(calls, 1);
}

TEST(TabAreaState, FoldersComeFromTheResourcesThenXdgDataDirs) {
    // The resource folder comes first. Of the four entries in the variable, the relative and the
    // empty one are dropped, and the trailing slash of /b/ leaves no double slash in the result.
    const auto folders = tabarea_folders(fs::path("/opt/res"),
                                         Environment::of({{"XDG_DATA_DIRS", "/a:relative::/b/"}}));
    EXPECT_EQ(folders, (std::vector<fs::path>{"/opt/res/tabarea", "/a/tunvale/tabarea", "/b/tunvale/tabarea"}));
    // Without the variable the usual defaults /usr/local/share and /usr/share apply, in that
    // order, and without a resource folder nothing stands before them.
    EXPECT_EQ(tabarea_folders(std::nullopt, Environment::of({})),
              (std::vector<fs::path>{"/usr/local/share/tunvale/tabarea", "/usr/share/tunvale/tabarea"}));
}

}  // namespace
}  // namespace ortle::desktop::tabarea_commands_test

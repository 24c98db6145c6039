// The song library commands over real folders: library.json read leniently and rewritten on
// every change, the folder rules of this system, and the scan (kinds, songs and projects read,
// dates and sizes, depth and entry limits, skipped folders and links, order, de-duplication).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "commands/library/library_folders.hpp"
#include "commands/library/library_scan.hpp"
#include "file_bytes.hpp"
#include "fixtures.hpp"
#include "library_rig.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/base/text.hpp"
#include "ortle/project/container/project_file.hpp"
#include "ortle/project/songfiles/song_imports.hpp"
#include "programs.hpp"
#include "song_builder.hpp"

namespace ortle::desktop::library_commands_test {
namespace {

namespace fs = std::filesystem;
using testing::LibraryRig;
using testing::json_string;

// Reads the raw bytes, so a missing final newline or an odd byte shows up in the comparisons
// exactly as it is on disk.
std::string text_of(const fs::path& file) {
    const auto bytes = base::testing::read_file_bytes(file);
    return std::string(bytes.begin(), bytes.end());
}

// The unnamed stream is closed at the end of its statement, so the text has been handed to the
// file before the next command reads it. Missing parent folders are made first, which lets the
// tests name nested files without preparing them.
void write_text(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Gives the compact array form. The tests use it both to fill a stored library.json and as the
// reply expected from the folder commands.
std::string folders_json(const std::vector<std::string>& folders) { return json::write_compact(folders); }

// Builds a guitar song, with a bass track on request, and sets the title and artist afterwards on
// the finished song, so untrimmed text reaches the writer as given.
std::vector<std::uint8_t> song_bytes(const std::string& title, const std::string& artist, bool bass = false) {
    core::testing::SongBuilder builder;
    builder.bars(1, 16).guitar();
    if (bass) builder.bass();
    core::Song song = builder.song();
    song.title = title;
    song.artist = artist;
    auto bytes = core::write_kve_song(song);
    EXPECT_TRUE(bytes);
    return *bytes;
}

// Nothing has written library.json in this rig, so both commands must treat an absent file as an
// empty list and not as an error. The scan still replies with its four members, each an empty
// array.
TEST(LibraryFolders, WithoutAFileTheLibraryIsEmpty) {
    LibraryRig rig;
    EXPECT_EQ(rig.call("library_folders").json, "[]");
    EXPECT_EQ(rig.call("library_scan").json, R"({"folders":[],"items":[],"missing":[],"truncated":[]})");
}

TEST(LibraryFolders, TheFileIsReadLeniently) {
    LibraryRig rig;
    const std::string songs = (rig.temp.path / "Songs").string();
    fs::create_directories(songs);
    // Each pair is the file's text and the list expected from it. Unknown members are ignored and
    // white space after the value is accepted, but other trailing text, a byte that is not UTF-8
    // or broken JSON gives an empty list, even where a readable folder comes first. Nothing here
    // creates /a or /b, yet they are expected back as stored.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"folders":3})", "[]"},
        {R"({})", "[]"},
        {R"({"folders":["/a","/b"],"other":{"x":[1]}})", R"(["/a","/b"])"},
        {R"({"folders":["/a"]} x)", "[]"},
        {R"({"folders":["/a"]}  )" "\n", R"(["/a"])"},
        {"{\"folders\":[\"/a\xff\"]}", "[]"},
        {"[1,2", "[]"},
    };
    // One rig serves all the cases, so this also requires the command to read the file again on
    // each call.
    for (const auto& [file, folders] : cases) {
        write_text(rig.library_json, file);
        EXPECT_EQ(rig.call("library_folders").json, folders) << file;
    }
    // A foreign file is overwritten with the one folder added, pretty-printed without a final newline.
    write_text(rig.library_json, R"({"folders":3})");
    // The folder was created above because adding refuses a path that is not a folder. The
    // unusable content counts as an empty list here, so the reply holds just the new folder.
    EXPECT_EQ(rig.call("library_add_folder", R"({"path":)" + json_string(songs) + "}").json, folders_json({songs}));
    EXPECT_EQ(text_of(rig.library_json), "{\n  \"folders\": [\n    " + json_string(songs) + "\n  ]\n}");
    // No file with the .saving suffix may stay beside library.json after a successful write.
    EXPECT_FALSE(fs::exists(rig.library_json.string() + ".saving"));
}

// Each case stores a list, runs one command on it and compares both the reply and the form of the
// file afterwards.
TEST(LibraryFolders, AddAndRemoveFollowThisSystemsPaths) {
    LibraryRig rig;
    const fs::path m = rig.temp.path / "m";
    // The three names probe the path comparison. Rock lies inside Songs, Songsheet begins with the
    // same letters without being inside it, and songs differs by case alone, so the test needs a
    // file system that tells the two cases apart.
    for (const char* sub : {"Songs/Rock", "Songsheet", "songs"}) fs::create_directories(m / sub);
    write_text(m / "file.kve", "x");
    const std::string songs = (m / "Songs").string(), rock = (m / "Songs" / "Rock").string();
    struct Case {
        std::vector<std::string> stored;
        std::string command;
        std::string path;
        Outcome reply;
    };
    // A successful add or remove replies with the whole resulting list, in stored order.
    const auto ok = [](const std::vector<std::string>& folders) { return Outcome{true, folders_json(folders)}; };
    // A refusal carries the path as the caller gave it, so the relative m/Songs comes back
    // unchanged in the message.
    const auto refused = [](const std::string& path) {
        return Outcome{false, json_string(path + " is not a folder.")};
    };
    // Adding a folder already covered by a stored one changes nothing: with Songs stored, Songs/
    // and Songs/Rock both leave the list as it is, and a stored / covers everything. The reverse
    // does not collapse: with Rock stored, adding Songs gives Rock, then Songs. Removal ignores a
    // trailing slash and drops every spelling of the folder, so Songs and Songs/ stored together
    // both go, while removing songs leaves Songs alone.
    const Case cases[] = {
        {{songs}, "library_add_folder", songs + "/", ok({songs})},
        {{songs}, "library_add_folder", songs + "//", ok({songs})},
        {{songs}, "library_add_folder", rock, ok({songs})},
        {{rock}, "library_add_folder", songs, ok({rock, songs})},
        {{songs}, "library_add_folder", (m / "Songsheet").string(), ok({songs, (m / "Songsheet").string()})},
        {{songs}, "library_add_folder", (m / "songs").string(), ok({songs, (m / "songs").string()})},
        {{}, "library_add_folder", "/", ok({"/"})},
        {{"/"}, "library_add_folder", songs, ok({"/"})},
        {{}, "library_add_folder", (m / "file.kve").string(), refused((m / "file.kve").string())},
        {{}, "library_add_folder", (m / "none").string(), refused((m / "none").string())},
        {{}, "library_add_folder", "m/Songs", refused("m/Songs")},
        {{songs, rock}, "library_remove_folder", songs + "/", ok({rock})},
        {{songs}, "library_remove_folder", (m / "songs").string(), ok({songs})},
        {{songs, songs + "/"}, "library_remove_folder", songs, ok({})},
    };
    for (const Case& c : cases) {
        // The stored text is compact on purpose. A rewritten file is pretty-printed, so its first
        // characters alone tell whether the command wrote it.
        write_text(rig.library_json, R"({"folders":)" + folders_json(c.stored) + "}");
        const auto reply = rig.call(c.command, R"({"path":)" + json_string(c.path) + "}");
        EXPECT_EQ(reply, c.reply) << c.command << " " << c.path;
        // Every change rewrites the file (pretty), a refusal leaves it as it was.
        const std::string expected_file = c.reply.ok ? "{\n  \"folders\": [" : R"({"folders":)";
        // An accepted add that leaves the list unchanged must still rewrite the file. The prefix
        // stops at the opening bracket so that it also fits the last case, whose list ends up
        // empty.
        EXPECT_TRUE(text_of(rig.library_json).starts_with(expected_file)) << c.command << " " << c.path;
    }
}

// The folder to add is real, so the command gets past its folder check and fails on the write
// itself.
TEST(LibraryFolders, WriteFailuresNameThePath) {
    LibraryRig rig;
    const fs::path songs = rig.temp.path / "Songs";
    fs::create_directories(songs);
    // The application data folder's place is taken by a file.
    write_text(rig.library_json.parent_path(), "");
    const auto reply = rig.call("library_add_folder", R"({"path":)" + json_string(songs.string()) + "}");
    EXPECT_FALSE(reply.ok);
    // The reply is one JSON string that goes on after the path, so the closing quote of the
    // expected prefix is cut off before comparing.
    const std::string prefix = json_string(rig.library_json.parent_path().string() + ": ");
    EXPECT_TRUE(reply.json.starts_with(prefix.substr(0, prefix.size() - 1))) << reply.json;
    // The text after the path includes the system's error number. The number itself is left open.
    EXPECT_NE(reply.json.find("(os error"), std::string::npos) << reply.json;
}

// Sets a file's modification time with touch -d and gives stat's milliseconds.
std::uint64_t touched(const fs::path& file, const std::string& when) {
    // The time is set and read back by separate programs, so the expected value does not come from
    // the code under test.
    const auto touch = base::testing::find_program("touch");
    const auto stat = base::testing::find_program("stat");
    EXPECT_TRUE(touch && stat);
    EXPECT_EQ(base::testing::run_program(*touch, {"-d", when, file}), 0);
    // The format prints seconds since 1970 with three decimals, such as 1709294400.250.
    auto out = base::testing::program_output(*stat, {"-c", "%.3Y", file});
    EXPECT_TRUE(out);
    std::string digits;
    // Keeping just the digits removes the decimal point and turns 1709294400.250 into
    // 1709294400250 milliseconds. A minus sign is lost too, so for a date before 1970 the result
    // is a magnitude and not a usable time.
    for (char c : *out)
        if (c >= '0' && c <= '9') digits += c;
    return std::stoull(digits);
}

// Finds the first item whose name, without its extension, matches. The reference points into the
// parsed reply, which must outlive it. An unknown name records a failure and returns a static null
// value, so the reference itself stays valid.
const json::Value& item_named(const json::Value& items, std::string_view name) {
    for (const json::Value& item : *items.as_array())
        if (*item.get("name")->as_string() == name) return item;
    ADD_FAILURE() << "no item " << name;
    static const json::Value none;
    return none;
}

TEST(LibraryScanTest, KindsTextsDatesAndSizes) {
    LibraryRig rig;
    const fs::path lib = rig.temp.path / "Lib";
    fs::create_directories(lib / "sub");
    // The padding around title and artist must be gone in the reply. The name a.b.kve has two
    // dots, and just the last part counts as the extension, which leaves a.b as the name.
    const auto kve = song_bytes("  Blues Tune ", " Me\t", true);
    ASSERT_TRUE(base::testing::write_file_bytes(lib / "a.b.kve", kve));
    // These 12 bytes are not a song. The file must still be listed, with an empty title and its
    // size of 12, so one damaged song does not drop out of the library or stop the scan.
    write_text(lib / "broken.kve", "no song here");
    // The upper-case extension must be recognised, and it is reported in lower case as gp5 while
    // the name keeps its capital.
    write_text(lib / "Song.GP5", "gp");
    write_text(lib / "tune.xml", "<x/>");
    write_text(lib / "README", "r");
    write_text(lib / ".kve", "hidden");
    write_text(lib / "sub" / "score.MusicXML", "<x/>");
    write_text(lib / "sub" / "drums.midi", "m");
    // A project from the project writer, and one made by Debian's zip without "song.kve".
    ASSERT_TRUE(project::save_project(lib / "proj.tnv", kve, project::Project{}));
    if (const auto zip = base::testing::find_program("zip")) {
        write_text(rig.temp.path / "other.txt", "other");
        // The -j option stores the file without its folders, so the archive is a valid zip whose
        // one entry is other.txt.
        ASSERT_EQ(base::testing::run_program(*zip, {"-q", "-j", lib / "empty.ortle", rig.temp.path / "other.txt"}), 0);
    }
    // A file name that is not UTF-8.
    write_text(lib / "bad\xff.mid", "m");

    // The quarter second shows that milliseconds survive: a scan that kept whole seconds would end
    // in 000.
    const std::uint64_t when = touched(lib / "a.b.kve", "2024-03-01 12:00:00.250 UTC");
    EXPECT_EQ(when, 1709294400250u);
    // A time before 1970 would be negative, and the reply must give 0 for it.
    const std::uint64_t old = touched(lib / "Song.GP5", "1969-06-01 00:00:00 UTC");
    (void)old;

    write_text(rig.library_json, R"({"folders":[)" + json_string(lib.string()) + "]}");
    const auto reply = rig.call("library_scan");
    ASSERT_TRUE(reply.ok) << reply.json;
    auto scan = json::parse_text(reply.json);
    ASSERT_TRUE(scan);
    const json::Value& items = *scan->get("items");
    ASSERT_EQ(items.as_array()->size(), 8u) << reply.json;

    // Members in their order, as the reply holds them.
    EXPECT_NE(reply.json.find(R"({"path":)" + json_string((lib / "a.b.kve").string()) +
                  R"(,"name":"a.b","ext":"kve","kind":"Kelvane song","title":"Blues Tune","artist":"Me",)"
                  R"("instrument":"Guitar · Bass","modified":1709294400250,"size":)" +
                  std::to_string(kve.size()) + R"(,"folder":)" + json_string(lib.string()) + "}"),
              std::string::npos)
        << reply.json;
    // The title of a project is read from the song stored inside it, here the same bytes as
    // a.b.kve.
    EXPECT_EQ(*item_named(items, "proj").get("title")->as_string(), "Blues Tune");
    EXPECT_EQ(*item_named(items, "proj").get("kind")->as_string(), "Tunvale project");
    const json::Value& broken = item_named(items, "broken");
    EXPECT_EQ(*broken.get("title")->as_string(), "");
    EXPECT_EQ(*broken.get("size")->as_u64(), 12u);
    EXPECT_GT(*broken.get("modified")->as_u64(), 0u);
    const json::Value& gp = item_named(items, "Song");
    EXPECT_EQ(*gp.get("ext")->as_string(), "gp5");
    EXPECT_EQ(*gp.get("kind")->as_string(), "Guitar Pro");
    EXPECT_EQ(*gp.get("modified")->as_u64(), 0u);  // before 1970
    EXPECT_EQ(*item_named(items, "score").get("path")->as_string(), (lib / "sub" / "score.MusicXML").string());
    // JSON text must be valid Unicode, so the byte 0xFF arrives as the replacement character in
    // both name and path.
    EXPECT_EQ(*item_named(items, "bad\uFFFD").get("path")->as_string(), lib.string() + "/bad\uFFFD.mid");
    // The same condition as at the creation of the archive, so the item is looked up just when it
    // was made.
    if (base::testing::find_program("zip")) {
        const json::Value& empty = item_named(items, "empty");
        // The kind follows the extension, so a project without a readable song keeps its kind and
        // gets an empty title.
        EXPECT_EQ(*empty.get("kind")->as_string(), "Tunvale project");
        EXPECT_EQ(*empty.get("title")->as_string(), "");
    }
}

// Takes a song through import, writing and scanning, and compares the scanned title with the one
// the importer produced rather than with a fixed text.
TEST(LibraryScanTest, ImportedFixtureSongsKeepTheirTitles) {
    const fs::path gp5 = base::testing::fixture("guitarpro5/Chords.gp5");
    SKIP_WITHOUT_FIXTURE(gp5);
    // What songfile convert does: the import path, then the song file writer.
    auto document = project::import_document_bytes(core::ImportFormat::GuitarPro, base::testing::read_file_bytes(gp5),
                                                   "Chords");
    ASSERT_TRUE(document) << document.error();
    auto bytes = core::write_kve_song(document->song);
    ASSERT_TRUE(bytes);
    base::testing::TempFolder temp("library-fixture");
    ASSERT_TRUE(base::testing::write_file_bytes(temp.path / "Chords.kve", *bytes));
    // Calls the reader of a single file directly, without library.json or a walk.
    auto entry = scan_song_file(temp.path / "Chords.kve", "x", "Chords.kve", temp.path.string());
    ASSERT_TRUE(entry);
    // The scan trims the title, so the imported one is trimmed in the same way before comparing.
    EXPECT_EQ(entry->title, std::string(base::trim_white_space(document->song.title)));
    EXPECT_FALSE(entry->instrument.empty());
}

// Files named "f.gp5" at depths 1 to 10 below `lib` (the folder at depth d is d levels down).
void deep_tree(const fs::path& lib) {
    fs::path at = lib;
    // Depth 0 is the library folder itself, holding d0.gp5. Each round goes one level down after
    // writing, so d1.gp5 lies in level and d9.gp5 lies nine folders deep.
    for (int depth = 0; depth <= 9; ++depth) {
        fs::create_directories(at);
        write_text(at / ("d" + std::to_string(depth) + ".gp5"), "x");
        at /= "level";
    }
}

// Stores the folder list directly, without the rules for adding, then scans. The paths are sorted
// because the scan orders its items by date, which says nothing about the walk.
std::vector<std::string> scanned_paths(LibraryRig& rig, const std::vector<std::string>& folders) {
    write_text(rig.library_json, R"({"folders":)" + folders_json(folders) + "}");
    const auto reply = rig.call("library_scan");
    EXPECT_TRUE(reply.ok);
    auto scan = json::parse_text(reply.json);
    std::vector<std::string> paths;
    for (const json::Value& item : *scan->get("items")->as_array()) paths.push_back(*item.get("path")->as_string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(LibraryScanTest, TheWalkAgreesWithFind) {
    LibraryRig rig;
    const fs::path lib = rig.temp.path / "Lib";
    deep_tree(lib);
    // The different capitals require the names to be matched without regard to case, and
    // node_modules/x requires the whole tree below a skipped folder to be left out.
    for (const char* skipped : {".git", "Node_Modules", "$Recycle.Bin", "node_modules/x"})
        write_text(lib / skipped / "in.kve", "x");
    // A leading dot excludes folders but not files, so this one is expected in the result.
    write_text(lib / "keep" / ".hidden.mid", "x");
    write_text(rig.temp.path / "outside" / "linked.gp5", "x");
    // Both links lead to a real song outside the library. Neither the linked folder nor the linked
    // file may appear in the scan.
    fs::create_directory_symlink(rig.temp.path / "outside", lib / "link");
    fs::create_symlink(rig.temp.path / "outside" / "linked.gp5", lib / "file-link.gp5");

    const auto find = base::testing::find_program("find");
    ASSERT_TRUE(find);
    // With -P links are not followed and do not count as type f. The -prune branch stops the
    // descent into skipped folders. In find's counting lib/d0.gp5 is at depth 1, so -maxdepth 9
    // reaches d8.gp5 in the folder at depth 8 and leaves out d9.gp5.
    const auto out = base::testing::program_output(
        *find, {"-P", lib, "-maxdepth", "9", "-mindepth", "1", "(", "-type", "d", "(", "-name", ".*", "-o", "-iname",
                "$recycle.bin", "-o", "-iname", "node_modules", ")", "-prune", ")", "-o", "-type", "f", "-print"});
    ASSERT_TRUE(out);
    std::vector<std::string> expected;
    std::istringstream lines(*out);
    for (std::string line; std::getline(lines, line);) expected.push_back(line);
    std::sort(expected.begin(), expected.end());

    const auto paths = scanned_paths(rig, {lib.string()});
    EXPECT_EQ(paths, expected);
    // Depth 8 is walked, 9 is not.
    EXPECT_NE(std::find(paths.begin(), paths.end(), (lib / "level/level/level/level/level/level/level/level/d8.gp5").string()),
              paths.end());
    // A fixed count beside the comparison, so that the two walks cannot agree on an empty or
    // shortened list.
    EXPECT_EQ(paths.size(), 10u);  // d0 … d8 and .hidden.mid

    // A library folder that is itself a link is walked.
    EXPECT_EQ(scanned_paths(rig, {(lib / "link").string()}),
              (std::vector<std::string>{(lib / "link" / "linked.gp5").string()}));
}

TEST(LibraryScanTest, OrderDuplicatesMissingAndTruncated) {
    LibraryRig rig;
    const fs::path songs = rig.temp.path / "Songs";
    for (const char* name : {"b.gp5", "A.gp5", "c.gp5", "Rock/r.gp5"}) write_text(songs / name, "x");
    // b and A get the same time, so their order rests on the names. c is the newest although its
    // name sorts last, and r is the oldest although its folder is listed first.
    touched(songs / "b.gp5", "2024-01-01 00:00:00 UTC");
    touched(songs / "A.gp5", "2024-01-01 00:00:00 UTC");
    touched(songs / "c.gp5", "2025-01-01 00:00:00 UTC");
    touched(songs / "Rock" / "r.gp5", "2020-01-01 00:00:00 UTC");
    const fs::path big = rig.temp.path / "Big";
    fs::create_directories(big / "sub");
    // 20,001 entries in all: the folder "sub" and 20,000 files, the last one past the limit.
    for (int i = 0; i < 20000; ++i) write_text(big / (i < 10000 ? fs::path("sub") : fs::path()) / (std::to_string(100000 + i) + ".mid"), "");
    // Rock stands before its parent Songs, so r.gp5 is met twice and must be kept once. The folder
    // named gone is never created.
    write_text(rig.library_json, R"({"folders":)" +
                                     folders_json({(songs / "Rock").string(), songs.string(),
                                                   (rig.temp.path / "gone").string(), big.string()}) +
                                     "}");
    const auto reply = rig.call("library_scan");
    ASSERT_TRUE(reply.ok);
    auto scan = json::parse_text(reply.json);
    EXPECT_EQ(json::write_compact(*scan->get("missing")), folders_json({(rig.temp.path / "gone").string()}));
    // The folder that reached the limit is reported here, while the files found up to that point
    // stay in the items.
    EXPECT_EQ(json::write_compact(*scan->get("truncated")), folders_json({big.string()}));
    const auto& items = *scan->get("items")->as_array();
    std::vector<std::string> named;
    // The files of the big folder are counted instead of named, since which one falls past the
    // limit depends on the order in which the system lists them.
    std::size_t big_items = 0;
    for (const json::Value& item : items) {
        if (*item.get("folder")->as_string() == big.string())
            ++big_items;
        else
            named.push_back(*item.get("name")->as_string() + "@" + fs::path(*item.get("folder")->as_string()).filename().string());
    }
    // Newest first, then by lower-cased names; r.gp5 once, under the folder listed first.
    EXPECT_EQ(named, (std::vector<std::string>{"c@Songs", "A@Songs", "b@Songs", "r@Rock"}));
    // The limit counts folders as well as files: of 20,000 entries taken, one is the folder sub,
    // which leaves 19,999 files.
    EXPECT_EQ(big_items, 19999u);
}

}  // namespace
}  // namespace ortle::desktop::library_commands_test

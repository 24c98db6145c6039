// Reading tabs out of archives made by outside programs (python3's zipfile and Debian's zip),
// the safe file names, and placing copies in the library.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "file_bytes.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/tabarea/archive.hpp"
#include "programs.hpp"
#include "song_builder.hpp"
#include "temp_folder.hpp"

namespace ortle::tabarea {
namespace {

namespace fs = std::filesystem;
using base::testing::find_program;
using base::testing::program_output;
using base::testing::run_program;

// Makes the song with the project's own writer, so the archive holds an entry that passes the song
// check and the tests can compare whole byte vectors.
std::vector<std::uint8_t> song_file(const std::string& title) {
    core::testing::SongBuilder builder;
    builder.bars(1, 16).guitar();
    core::Song song = builder.song();
    song.title = title;
    auto bytes = core::write_kve_song(song);
    EXPECT_TRUE(bytes) << bytes.error();
    return *bytes;
}

// The archive the tests read, written by python3's zipfile: tabs/0.kve a song (deflated),
// tabs/1.kve 4,194,304 bytes that are no song, tabs/2.kve one byte more, tabs/3.kve a song
// stored with its CRC flipped, tabs/4.kve a song stored as it is.
constexpr const char* kMakeArchive = R"(
import struct, sys, zipfile, zlib
out, song = sys.argv[1], open(sys.argv[2], 'rb').read()
with zipfile.ZipFile(out, 'w') as z:
    z.writestr('tabs/0.kve', song, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('tabs/1.kve', b'x' * 4194304, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('tabs/2.kve', b'x' * 4194305, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('tabs/3.kve', song + b'!', compress_type=zipfile.ZIP_STORED)
    z.writestr('tabs/4.kve', song, compress_type=zipfile.ZIP_STORED)
data = open(out, 'rb').read()
crc = struct.pack('<I', zlib.crc32(song + b'!'))
assert data.count(crc) == 2
open(out, 'wb').write(data.replace(crc, struct.pack('<I', zlib.crc32(song + b'!') ^ 1)))
)";

// Gives each test its own folder, archive and catalog. The member order matters: the archive path
// is built from temp, which must exist first. The catalog has ids 0 to 5, all in "Popular
// Music/S", with id and entry number equal.
struct ArchiveFixture : ::testing::Test {
    base::testing::TempFolder temp{"tabarea-archive"};
    fs::path archive = temp.path / "tabarea.zip";
    std::vector<std::uint8_t> song = song_file("Tune");
    TabAreaCatalog catalog;

    void SetUp() override {
        const auto python = find_program("python3");
        // A skip raised in SetUp also keeps the test body from running, so no test meets a missing
        // archive.
        if (!python) GTEST_SKIP() << "python3 is not installed";
        const fs::path script = temp.path / "make.py", song_path = temp.path / "song.kve";
        // The unnamed stream is closed at the end of this statement, so the script is complete on
        // disk before python3 starts.
        std::ofstream(script) << kMakeArchive;
        ASSERT_TRUE(base::testing::write_file_bytes(song_path, song));
        // The exit code also covers the script's own assert. Entry 3 has an extra "!" so that its
        // CRC differs from the other songs' and is found just twice, in the local header and in
        // the central directory; both get the flipped value.
        ASSERT_EQ(run_program(*python, {script, archive, song_path}), 0);
        Index index;
        index.format = 1;
        // Only folder 0 receives tabs. The other two, one named ".." and one with no names, are
        // there to be accepted by the builder.
        index.folders = {{"Popular Music", "S"}, {".."}, {}};
        // The loop goes one past the archive's last entry, which leaves tab 5 in the catalog with
        // nothing behind it.
        for (int e = 0; e <= 5; ++e)
            index.tabs.push_back(IndexTab{0, "Song " + std::to_string(e), "", "", "", "", "tabs/" + std::to_string(e) + ".kve"});
        auto built = build_tabarea_catalog(std::move(index));
        ASSERT_TRUE(built) << built.error();
        catalog = std::move(*built);
    }
};

TEST_F(ArchiveFixture, ReadsWithTheExactTexts) {
    // Entries 0 and 4 hold the same song, one deflated and one stored, so both ways of packing
    // must give identical bytes.
    EXPECT_EQ(*read_tab_from_archive(catalog, archive, 0), song);
    EXPECT_EQ(*read_tab_from_archive(catalog, archive, 4), song);
    struct Case {
        std::uint32_t id;
        std::string error;
    };
    // Ids 1 and 2 mark the two sides of the size limit: 4,194,304 bytes pass it and fail later as
    // no song, one more byte fails on size. Id 5 is in the catalog but not in the archive, and id
    // 6 is in neither.
    const Case cases[] = {
        // A tab of the largest size is read whole and reaches the song check.
        {1, "the tab could not be read: not a Kelvane file (missing KVE signature)"},
        {2, "the tab in the archive is too big"},
        {3, "CRC error"},
        {5, "tabs/5.kve: the archive has no such entry"},
        {6, "no such TabArea tab"},
    };
    for (const Case& c : cases) {
        auto read = read_tab_from_archive(catalog, archive, c.id);
        ASSERT_FALSE(read) << c.id;
        EXPECT_EQ(read.error(), c.error) << c.id;
    }
    // An archive that can't be opened is reported with its path in front, while a file that opens
    // but is no zip gets a plain sentence without a path.
    auto gone = read_tab_from_archive(catalog, temp.path / "none.zip", 0);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), (temp.path / "none.zip").string() + ": No such file or directory (os error 2)");
    std::ofstream(temp.path / "text.zip") << "not a zip";
    auto text = read_tab_from_archive(catalog, temp.path / "text.zip", 0);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "This file isn't a zip archive, or the archive is damaged.");
}

TEST_F(ArchiveFixture, EncryptedEntriesOfDebiansZipAreRefused) {
    const auto zip = find_program("zip");
    if (!zip) GTEST_SKIP() << "zip is not installed";
    const fs::path tabs = temp.path / "src" / "tabs";
    fs::create_directories(tabs);
    ASSERT_TRUE(base::testing::write_file_bytes(tabs / "0.kve", song));
    const fs::path locked = temp.path / "locked.zip";
    // The cd makes zip record the relative name "tabs/0.kve", which is what tab 0 looks for. The
    // -P option encrypts the entry with the given password.
    ASSERT_EQ(std::system(("cd '" + (temp.path / "src").string() + "' && '" + zip->string() + "' -q -P secret '" +
                           locked.string() + "' tabs/0.kve")
                              .c_str()),
              0);
    auto read = read_tab_from_archive(catalog, locked, 0);
    ASSERT_FALSE(read);
    // Only the entry name at the start is pinned down; the reason after it may be worded freely.
    EXPECT_TRUE(read.error().starts_with("tabs/0.kve: ")) << read.error();
    // Stored (-0) and deflated entries of the same tool read as they are.
    for (const char* level : {"-0", "-9"}) {
        // Each level gets an archive of its own, because zip would otherwise update the one made
        // in the round before.
        const fs::path plain = temp.path / (std::string("plain") + level + ".zip");
        ASSERT_EQ(std::system(("cd '" + (temp.path / "src").string() + "' && '" + zip->string() + "' -q " + level + " '" +
                               plain.string() + "' tabs/0.kve")
                                  .c_str()),
                  0);
        auto ok = read_tab_from_archive(catalog, plain, 0);
        ASSERT_TRUE(ok) << ok.error();
        EXPECT_EQ(*ok, song);
    }
}

TEST_F(ArchiveFixture, CopiesAreWrittenOnceAndEqualTheEntry) {
    const fs::path base = temp.path / "Documents" / "Tunvale" / "TabArea";
    // Nothing exists under the base yet, so this call also has to create the folders. The file is
    // named after the tab's title, not after its archive entry.
    auto copy = copy_tab_into_library(catalog, archive, base, 0);
    ASSERT_TRUE(copy) << copy.error();
    EXPECT_EQ(*copy, base / "Popular Music" / "S" / "Song 0.kve");
    // Where unzip is installed it serves as a second, independent reader of the entry. Its absence
    // skips only this comparison and not the rest of the test.
    if (const auto unzip = find_program("unzip")) {
        const auto entry = program_output(*unzip, {"-p", archive, "tabs/0.kve"});
        ASSERT_TRUE(entry);
        const auto bytes = base::testing::read_file_bytes(*copy);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), *entry);
    }
    // A copy the user changed is returned as it is.
    std::ofstream(*copy, std::ios::trunc) << "changed";
    // The file now differs from the entry, so an unchanged result shows that the second call
    // neither rewrote it nor chose another name.
    auto again = copy_tab_into_library(catalog, archive, base, 0);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *copy);
    const auto bytes = base::testing::read_file_bytes(*copy);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "changed");
    // A failed read writes nothing.
    auto bad = copy_tab_into_library(catalog, archive, base, 1);
    // Tab 1 unpacks but fails the song check, and the missing "Song 1.kve" shows that the check
    // comes before any write.
    ASSERT_FALSE(bad);
    EXPECT_FALSE(fs::exists(base / "Popular Music" / "S" / "Song 1.kve"));
    EXPECT_EQ(copy_tab_into_library(catalog, archive, base, 6).error(), "no such TabArea tab");
}

TEST_F(ArchiveFixture, ClashingNamesGetTheIdAndNothingIsChanged) {
    Index index;
    index.format = 1;
    index.folders = {{"Blues"}};
    // Ids are positions in this list, not entry numbers: tab 1 reads tabs/4.kve, which holds the
    // same song bytes. "Blues" and "blues" differ only in case, which is enough to make them
    // clash.
    index.tabs = {IndexTab{0, "Blues", "", "", "", "", "tabs/0.kve"}, IndexTab{0, "blues", "", "", "", "", "tabs/4.kve"},
                  IndexTab{0, "Other", "", "", "", "", "tabs/0.kve"}};
    auto clash = build_tabarea_catalog(std::move(index));
    ASSERT_TRUE(clash);
    const fs::path base = temp.path / "lib";
    const fs::path folder = base / "Blues";

    // Tab 1's own path holds the same bytes: it is that tab's copy.
    fs::create_directories(folder);
    ASSERT_TRUE(base::testing::write_file_bytes(folder / "blues.kve", song));
    EXPECT_EQ(*copy_tab_into_library(*clash, archive, base, 1), folder / "blues.kve");
    // Other bytes there: tab 0 claims the name (its key is the same), so tab 1 goes to "blues (1).kve".
    std::ofstream(folder / "blues.kve", std::ios::trunc) << "someone else";
    // The number in the new name is the tab's id, so the same tab finds the same file on later
    // calls.
    auto placed = copy_tab_into_library(*clash, archive, base, 1);
    ASSERT_TRUE(placed) << placed.error();
    EXPECT_EQ(*placed, folder / "blues (1).kve");
    EXPECT_EQ(base::testing::read_file_bytes(*placed), song);
    // Present already: returned untouched.
    std::ofstream(*placed, std::ios::trunc) << "mine";
    // Under the name with the id, a file counts as the copy whatever it holds. Under the plain,
    // clashing name it counted only while its bytes equalled the entry.
    EXPECT_EQ(*copy_tab_into_library(*clash, archive, base, 1), *placed);
    const auto kept = base::testing::read_file_bytes(*placed);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "mine");
    // The file with foreign bytes at the plain name must survive both calls.
    const auto other = base::testing::read_file_bytes(folder / "blues.kve");
    EXPECT_EQ(std::string(other.begin(), other.end()), "someone else");
}

TEST_F(ArchiveFixture, CopiesStayInsideTheBaseAndReplaceAPlantedLink) {
    Index index;
    index.format = 1;
    // Used as path parts these names would lead out of the base folder; each has to become "_", as
    // does the tab's own name.
    index.folders = {{"..", "."}};
    index.tabs = {IndexTab{0, "..", "", "", "", "", "tabs/0.kve"}};
    auto odd = build_tabarea_catalog(std::move(index));
    ASSERT_TRUE(odd);
    const fs::path base = temp.path / "lib";
    const fs::path expected = base / "_" / "_" / "_.kve";
    EXPECT_EQ(tab_copy_path(base, {"..", "."}, ".."), expected);

    const fs::path outside = temp.path / "outside.kve";
    std::ofstream(outside) << "outside";
    fs::create_directories(expected.parent_path());
    // A regular file here would be taken as an existing copy and returned, as an earlier test
    // shows. A link must be replaced by a real file instead.
    fs::create_symlink(outside, expected);
    auto copy = copy_tab_into_library(*odd, archive, base, 0);
    ASSERT_TRUE(copy) << copy.error();
    EXPECT_EQ(*copy, expected);
    // Reading through a link would show the song as well, so the content alone proves nothing. The
    // link must be gone, and the file it pointed to must still hold "outside".
    EXPECT_FALSE(fs::is_symlink(expected));
    EXPECT_EQ(base::testing::read_file_bytes(expected), song);
    const auto left = base::testing::read_file_bytes(outside);
    EXPECT_EQ(std::string(left.begin(), left.end()), "outside");
}

// Covers replaced characters, trimming, reserved device names and the length limit. Each forbidden
// or control character becomes one "_", even U+0085, which takes two bytes. Spaces and dots go
// from the end, but a leading dot stays, and a name left empty becomes "_".
TEST(SafeFileName, SixSteps) {
    // A device name counts up to the first dot and in any case, so "Con.Live" gets a prefix while
    // "COM10" and "LPT" don't. The limit is 80 characters, not bytes: 79 letters and "é" are kept
    // whole. In the last case the cut leaves a space at the end, which is trimmed again, giving
    // 79.
    const std::pair<std::string, std::string> cases[] = {
        {"Rock/Pop: Live?", "Rock_Pop_ Live_"},
        {"...", "_"},
        {"..", "_"},
        {".", "_"},
        {"", "_"},
        {" song. ", "song"},
        {"con", "_con"},
        {"Con.Live", "_Con.Live"},
        {"COM1", "_COM1"},
        {"COM10", "COM10"},
        {"CONSOLE", "CONSOLE"},
        {"LPT", "LPT"},
        {"lpt0.x", "_lpt0.x"},
        {" nul .txt", "_nul .txt"},
        {".hidden", ".hidden"},
        {"a\tb\x7f" "c\u0085d", "a_b_c_d"},
        {"\"*<>|\\", "______"},
        {"\u3000Tab\u2003", "Tab"},
        {std::string(100, 'a'), std::string(80, 'a')},
        {std::string(79, 'a') + "é.", std::string(79, 'a') + "é"},
        {std::string(79, 'a') + " b", std::string(79, 'a')},
    };
    // The input is printed on a mismatch, since the loop doesn't otherwise show which pair failed.
    for (const auto& [in, out] : cases) EXPECT_EQ(safe_file_name(in), out) << in;
}

}  // namespace
}  // namespace ortle::tabarea

/*
 * Checks how a path is sorted by its ending into song, project, package, preset or importable
 * file, and which of the program's arguments is opened at start. Songs and projects are preferred,
 * then importable files, then packages. Only a package goes through an unpacker, which the tests
 * replace with a fake that records its calls. The answer has two layers: an error, or a success
 * that may hold no path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/arguments.hpp"
#include "temp_folder.hpp"

namespace arguments_test {

using namespace ortle::desktop;
namespace fs = std::filesystem;

TEST(Arguments, KindsAreReadFromTheEndingWithoutLetterCase) {
    struct Case {
        const char* path;
        bool song, project, package, preset, import;
    };
    // What counts is the end of the text, not a file name's extension: ".kve" is a song with
    // nothing before the dot, "kve" lacks the dot, and "song.kve.bak" ends in something else.
    const Case cases[] = {
        {"Song.KVE", true, false, false, false, false},
        {"x.TNV", false, true, false, false, false},
        {"x.Ortle", false, true, false, false, false},
        {"/a/b c.tnvpkg", false, false, true, false, false},
        {"x.ORTLEPKG", false, false, true, false, false},
        {"lead.TnvPreset", false, false, false, true, false},
        {"song.kve.bak", false, false, false, false, false},
        {"kve", false, false, false, false, false},
        {".kve", true, false, false, false, false},
        // Only ASCII letters fold: a dotless capital I is no "i".
        {"x.tnvpreset\xC4\xB0", false, false, false, false, false},
        {"--automation", false, false, false, false, false},
        {"Riff.GP5", false, false, false, false, true},
        {"/a/b.gpx", false, false, false, false, true},
        {"new.gp", false, false, false, false, true},
        {"score.MusicXML", false, false, false, false, true},
        {"score.xml", false, false, false, false, true},
        {"score.mxl", false, false, false, false, true},
        {"take.MID", false, false, false, false, true},
        {"take.midi", false, false, false, false, true},
        {"tab.txt", false, false, false, false, true},
        {"song.gp5.bak", false, false, false, false, false},
        {"x.gpz", false, false, false, false, false},
    };
    for (const auto& c : cases) {
        // All five questions are put to every path, so an ending claimed by two kinds would show
        // up.
        EXPECT_EQ(is_song_path(c.path), c.song) << c.path;
        EXPECT_EQ(is_project_path(c.path), c.project) << c.path;
        EXPECT_EQ(is_package_path(c.path), c.package) << c.path;
        EXPECT_EQ(is_preset_path(c.path), c.preset) << c.path;
        EXPECT_EQ(is_import_path(c.path), c.import) << c.path;
    }
}

namespace {

// An unpacker that records what it was asked and answers as told.
struct FakeUnpacker {
    // Packages in the order they were asked for. A refused one is listed too, because it is noted
    // before the failure is returned.
    std::vector<std::string> asked;
    std::string fails_with;
    PackageUnpacker get() {
        // The function holds a pointer to this object, so the FakeUnpacker has to outlive it, and
        // calls made through it show up in asked.
        return [this](const std::string& package, const fs::path& folder) -> ortle::base::Result<std::string> {
            asked.push_back(package);
            if (!fails_with.empty()) return ortle::base::fail(fails_with);
            // This only names a path; nothing is created on disk.
            return (folder / "unpacked" / "song.kve").string();
        };
    }
};

}  // namespace

TEST(Arguments, SongsAndProjectsWinOverPackagesWhateverTheirOrder) {
    ortle::base::testing::TempFolder temp("arguments");
    FakeUnpacker unpacker;
    const fs::path folder = temp.path / "Tunvale" / "Downloads";
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> expected;
        std::vector<std::string> unpacked;
    };
    const Case cases[] = {
        {{"a.tnvpkg", "b.kve"}, "b.kve", {}},
        {{"-x", "Song.KVE", "p.tnv"}, "Song.KVE", {}},
        {{"a.tnvpkg", "b.tnvpkg"}, (folder / "unpacked" / "song.kve").string(), {"a.tnvpkg"}},
        {{}, std::nullopt, {}},
        {{"p.tnvpreset", "notes.pdf"}, std::nullopt, {}},
        // A file the File menu imports comes after songs and projects and before packages.
        {{"a.tnvpkg", "Riff.GP5", "score.musicxml"}, "Riff.GP5", {}},
        {{"riff.gp5", "b.tnv"}, "b.tnv", {}},
    };
    for (const auto& c : cases) {
        // One unpacker serves all the rows, so its record is emptied before each.
        unpacker.asked.clear();
        auto answer = startup_file_from_args(c.args, folder, unpacker.get());
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, c.expected);
        EXPECT_EQ(unpacker.asked, c.unpacked);
    }
    // The fake unpacker creates nothing, so the folder and its parent were made by
    // startup_file_from_args.
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST(Arguments, OnlyTheFirstPackageIsTriedAndItsFailureIsTheAnswer) {
    ortle::base::testing::TempFolder temp("arguments-fail");
    FakeUnpacker unpacker;
    unpacker.fails_with = "Not a Tunvale package (no meta.json).";
    auto answer = startup_file_from_args({"a.tnvpkg", "b.ortlepkg"}, temp.path / "d", unpacker.get());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Not a Tunvale package (no meta.json).");
    EXPECT_EQ(unpacker.asked, std::vector<std::string>{"a.tnvpkg"});
}

TEST(Arguments, AnUnpackFolderThatCannotBeMadeIsTheSystemsText) {
    ortle::base::testing::TempFolder temp("arguments-folder");
    // A regular file where the folder's parent should be makes creating the folder fail with
    // ENOTDIR, which is 20 on Linux.
    std::ofstream(temp.path / "Tunvale") << "a file in the way";
    FakeUnpacker unpacker;
    auto answer = startup_file_from_args({"a.tnvpkg"}, temp.path / "Tunvale" / "Downloads", unpacker.get());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Not a directory (os error 20)");
    // The folder is made before anything is unpacked, so the unpacker was not reached.
    EXPECT_TRUE(unpacker.asked.empty());
}

TEST(Arguments, WithoutAnUnpackerPackagesArePassedOver) {
    auto answer = startup_file_from_args({"a.tnvpkg"}, "/nowhere", PackageUnpacker{});
    ASSERT_TRUE(answer);
    // Tests the inner optional: the call succeeded, but there is no file to open.
    EXPECT_FALSE(*answer);
}

TEST(Arguments, OpenedFilesKeepTheirOrder) {
    OpenedFiles files;
    files.add("b.kve");
    files.add("a.kve");
    EXPECT_EQ(files.paths(), (std::vector<std::string>{"b.kve", "a.kve"}));
}

}  // namespace arguments_test

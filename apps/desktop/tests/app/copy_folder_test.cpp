// copy_folder on temporary trees: what is copied where, what stays, the links it refuses (to a
// file, to a folder, a loop, a broken one), a destination inside the source, and a failure deep
// in the tree ending the whole copy with only the items before it copied.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/copy_folder.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "temp_folder.hpp"
#include "text_file.hpp"

namespace copy_folder_test {

using namespace ortle;
using namespace ortle::desktop;
namespace fs = std::filesystem;

namespace {

using desktop::testing::read_text_file;
using desktop::testing::write_text_file;

// Every path below `root`, relative and sorted, folders ending in "/".
std::vector<std::string> tree(const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_directory()) name += "/";
        out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(CopyFolder, CopiesEverythingUnderItsOwnNames) {
    base::testing::TempFolder temp("copy-folder");
    const fs::path source = temp.path / "src";
    write_text_file(source / "Amp.lv2" / "manifest.ttl", "@prefix lv2: <x> .");
    write_text_file(source / "Amp.lv2" / "bin" / "amp.so", std::string("\x7f" "ELF\0\1", 6));
    write_text_file(source / ".hidden", "kept too");
    fs::create_directories(source / "empty");
    const fs::path destination = temp.path / "a" / "b" / "dst";  // its parents are made
    write_text_file(destination / ".hidden", "replaced");
    write_text_file(destination / "mine.txt", "left alone");

    ASSERT_TRUE(copy_folder(source, destination));
    EXPECT_EQ(tree(destination), (std::vector<std::string>{".hidden", "Amp.lv2/", "Amp.lv2/bin/", "Amp.lv2/bin/amp.so",
                                                           "Amp.lv2/manifest.ttl", "empty/", "mine.txt"}));
    EXPECT_EQ(read_text_file(destination / ".hidden"), "kept too");
    EXPECT_EQ(read_text_file(destination / "Amp.lv2" / "bin" / "amp.so"), std::string("\x7f" "ELF\0\1", 6));
    EXPECT_EQ(read_text_file(destination / "mine.txt"), "left alone");

    fs::create_directories(temp.path / "none");
    ASSERT_TRUE(copy_folder(temp.path / "none", temp.path / "out"));
    EXPECT_TRUE(fs::is_directory(temp.path / "out"));
    EXPECT_TRUE(fs::is_empty(temp.path / "out"));
}

TEST(CopyFolder, AMissingSourceFailsAfterTheDestinationIsMade) {
    base::testing::TempFolder temp("copy-missing");
    const auto copied = copy_folder(temp.path / "nothing", temp.path / "dst");
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), base::os_error_text(ENOENT));
    EXPECT_TRUE(fs::is_directory(temp.path / "dst"));
}

TEST(CopyFolder, LinksAreRefused) {
    struct Case {
        const char* what;
        std::string link;    // below the source
        fs::path points_to;  // relative to the source's folder, or absolute
        bool folder;
    };
    base::testing::TempFolder temp("copy-links");
    write_text_file(temp.path / "outside" / "secret.txt", "outside the pack");
    const std::vector<Case> cases = {
        {"a link to a file", "plug/file.txt", temp.path / "outside" / "secret.txt", false},
        {"a link to a folder", "plug/folder", temp.path / "outside", true},
        {"a loop", "plug/deeper/loop", "..", true},
        {"a broken link", "plug/broken", temp.path / "gone", false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const fs::path source = temp.path / base::fill("src{}", i);
        write_text_file(source / "plug" / "real.txt", "real");
        fs::create_directories((source / c.link).parent_path());
        if (c.folder) fs::create_directory_symlink(c.points_to, source / c.link);
        else fs::create_symlink(c.points_to, source / c.link);
        const fs::path destination = temp.path / base::fill("dst{}", i);
        const auto copied = copy_folder(source, destination);
        ASSERT_FALSE(copied) << c.what;
        EXPECT_EQ(copied.error(),
                  base::fill("{} is a link; a plug-in folder can't hold links.", (source / c.link).string()))
            << c.what;
        EXPECT_FALSE(fs::exists(destination / "plug" / "file.txt")) << c.what;
        EXPECT_FALSE(fs::exists(destination / "plug" / "folder" / "secret.txt")) << c.what;
    }
}

TEST(CopyFolder, ADestinationInsideTheSourceIsRefused) {
    base::testing::TempFolder temp("copy-inside");
    const fs::path source = temp.path / "src";
    write_text_file(source / "a.txt", "a");
    for (const fs::path& destination : {source / "copy", source / "x" / ".." / "copy", source, source / "."}) {
        const auto copied = copy_folder(source, destination);
        ASSERT_FALSE(copied) << destination;
        EXPECT_EQ(copied.error(), base::fill("{} lies inside {}: a folder can't be copied into itself.",
                                             destination.string(), source.string()));
    }
    EXPECT_EQ(tree(source), (std::vector<std::string>{"a.txt"}));
    // A sibling whose name merely starts like the source is not inside it.
    EXPECT_TRUE(copy_folder(source, temp.path / "src2"));
}

TEST(CopyFolder, AFailureDeepInsideEndsTheWholeCopy) {
    base::testing::TempFolder temp("copy-deep");
    const fs::path source = temp.path / "src";
    for (const char* name : {"f1", "f2", "f3", "f4", "f5", "f6"}) write_text_file(source / name, name);
    write_text_file(source / "a" / "deep" / "before.txt", "x");
    // A pipe cannot be copied as a file.
    ASSERT_EQ(::mkfifo((source / "a" / "deep" / "pipe").c_str(), 0600), 0);
    write_text_file(source / "a" / "deep" / "after.txt", "x");
    const fs::path destination = temp.path / "dst";

    const auto copied = copy_folder(source, destination);
    ASSERT_FALSE(copied);
    EXPECT_FALSE(fs::exists(destination / "a" / "deep" / "pipe"));
    // The items are walked in the order the folders list them: those before the failing branch
    // are there, none after it, at its own depth or above.
    auto check_order = [&](const fs::path& from, const fs::path& failing) {
        bool seen = false;
        for (const auto& entry : fs::directory_iterator(from)) {
            const fs::path target = destination / fs::relative(entry.path(), source);
            if (entry.path() == failing) {
                seen = true;
                continue;
            }
            EXPECT_EQ(fs::exists(target), !seen) << target;
        }
        EXPECT_TRUE(seen);
    };
    check_order(source, source / "a");
    check_order(source / "a" / "deep", source / "a" / "deep" / "pipe");
}

}  // namespace copy_folder_test

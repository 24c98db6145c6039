#include "ortle/base/plain_file.hpp"

#include "ortle/base/safe_file.hpp"
#include "file_bytes.hpp"
#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ortle::base {
namespace {

namespace fs = std::filesystem;

using testing::TempFolder;



// The two texts of a system error: the plain writers give the system's words alone, the safe
// writers add the number.
TEST(PlainFile, ErrorTextsWithAndWithoutTheNumber) {
    EXPECT_EQ(errno_text(ENOENT), "No such file or directory");
    EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
}

TEST(PlainFile, AnOutFileIsWrittenInPlaceAndSaysWhyItCannotBeMade) {
    TempFolder dir("plain_file");
    const fs::path path = dir.path / "pack.bin";
    const std::string large(200000, 'x');  // more than one pipe's or page's worth
    {
        OutFile out;
        EXPECT_FALSE(out.open());
        EXPECT_TRUE(out.finish());  // nothing open: nothing to say
        ASSERT_TRUE(out.create(path));
        EXPECT_TRUE(out.open());
        ASSERT_TRUE(out.write("first "));
        ASSERT_TRUE(out.write(large));
        ASSERT_TRUE(out.finish());
        EXPECT_FALSE(out.open());
    }
    EXPECT_EQ(testing::read_file_text(path), "first " + large);
    {
        OutFile out;
        ASSERT_TRUE(out.create(path));  // truncates
        ASSERT_TRUE(out.write("again"));
    }  // closed by the destructor
    EXPECT_EQ(testing::read_file_text(path), "again");

    OutFile nowhere;
    const auto missing = nowhere.create(dir.path / "none" / "pack.bin");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");
    const auto unwritable = nowhere.write("x");
    ASSERT_FALSE(unwritable);
    EXPECT_EQ(unwritable.error(), errno_text(EBADF));
}

TEST(PlainFile, ABesideFileReplacesItsTargetOnlyWhenPut) {
    TempFolder dir("plain_file");
    const fs::path target = dir.path / "kit.sfz";
    std::ofstream(target) << "old";
    {
        BesideFile dropped;
        ASSERT_TRUE(dropped.make(target, "sound"));
        ASSERT_TRUE(dropped.write("never put"));
        const auto names = testing::names_in_folder(dir.path);
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names[1].rfind("kit.sfz.sound-", 0), 0u) << names[1];
    }
    EXPECT_EQ(testing::names_in_folder(dir.path), std::vector<std::string>{"kit.sfz"});
    EXPECT_EQ(testing::read_file_text(target), "old");

    {
        BesideFile put;
        ASSERT_TRUE(put.make(target, "sound"));
        ASSERT_TRUE(put.write("new"));
        ASSERT_TRUE(put.put(target));
    }
    EXPECT_EQ(testing::names_in_folder(dir.path), std::vector<std::string>{"kit.sfz"});
    EXPECT_EQ(testing::read_file_text(target), "new");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);  // set by fchmod: the umask plays no part

    // The rename fails (the target is a folder that is not empty): the folder stays as it was, the
    // temporary file goes, and the sentence is the system's words alone.
    const fs::path folder = dir.path / "folder";
    fs::create_directory(folder);
    std::ofstream(folder / "inside") << "x";
    {
        BesideFile refused;
        ASSERT_TRUE(refused.make(folder, "sound"));
        const auto r = refused.put(folder);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), errno_text(EISDIR));
    }
    EXPECT_EQ(testing::names_in_folder(dir.path), (std::vector<std::string>{"folder", "kit.sfz"}));
    EXPECT_EQ(testing::names_in_folder(folder), std::vector<std::string>{"inside"});

    BesideFile nowhere;
    const auto missing = nowhere.make(dir.path / "none" / "kit.sfz", "sound");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");
}

}  // namespace
}  // namespace ortle::base

#include "ortle/base/safe_file.hpp"

#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

namespace ortle::base {
namespace {

namespace fs = std::filesystem;

using testing::TempFolder;

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(SafeFile, ReplacesTheTargetAndLeavesNoTemporary) {
    TempFolder dir("safe_file");
    const fs::path target = dir.path / "a.txt";
    const fs::path temp = dir.path / "a.saving";
    std::ofstream(target) << "old";
    std::ofstream(temp) << "left over from an earlier failure, longer than the new content";
    const std::string content = "new content";
    ASSERT_TRUE(write_file_safely(target, temp, bytes_of(content)));
    EXPECT_EQ(read_all(target), content);
    EXPECT_FALSE(fs::exists(temp));

    ASSERT_TRUE(write_file_safely(dir.path / "b.txt", bytes_of(content)));
    EXPECT_EQ(read_all(dir.path / "b.txt"), content);
    EXPECT_FALSE(fs::exists(dir.path / "b.txt.saving"));
}

TEST(SafeFile, FailureKeepsTheTargetAndRemovesTheTemporary) {
    TempFolder dir("safe_file");
    // The rename fails: the target is a non-empty folder.
    const fs::path target = dir.path / "folder";
    fs::create_directory(target);
    std::ofstream(target / "inside") << "x";
    const fs::path temp = dir.path / "folder.saving";
    auto r = write_file_safely(target, temp, bytes_of("data"));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("(os error "), std::string::npos) << r.error();
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_TRUE(fs::is_directory(target));

    // The temporary cannot be created: the error is the system's text.
    auto missing = write_file_safely(dir.path / "no" / "such" / "x", bytes_of("data"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), os_error_text(ENOENT));
    EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace ortle::base

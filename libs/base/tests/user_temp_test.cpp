#include "ortle/base/user_temp.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "temp_folder.hpp"

namespace ortle::base {
namespace {

namespace fs = std::filesystem;

unsigned mode_of(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
}

TEST(UserTemp, TheRuntimeFolderIsMadePrivateAndTakenOnlyWhenItIsOurs) {
    testing::TempFolder temp("user_temp");
    const fs::path runtime = temp.path / "run";
    const fs::path tmpdir = temp.path / "tmp";
    fs::create_directories(runtime);
    fs::create_directories(tmpdir);

    const auto made = make_user_temp_folder(runtime.string(), tmpdir.string());
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(*made, runtime / "tunvale");
    EXPECT_EQ(mode_of(*made), 0700u);
    // A loose mode on our own folder is tightened.
    ::chmod(made->c_str(), 0755);
    EXPECT_EQ(make_user_temp_folder(runtime.string(), tmpdir.string()).value(), runtime / "tunvale");
    EXPECT_EQ(mode_of(*made), 0700u);

    // A link planted in its place, or a folder of another user, is passed over for a fresh one.
    fs::remove(*made);
    fs::create_symlink(tmpdir, *made);
    const auto instead = make_user_temp_folder(runtime.string(), tmpdir.string());
    ASSERT_TRUE(instead);
    EXPECT_EQ(instead->parent_path(), tmpdir);
    EXPECT_EQ(instead->filename().string().rfind("tunvale-", 0), 0u);
    EXPECT_EQ(mode_of(*instead), 0700u);
    if (::geteuid() == 0) {
        fs::remove(*made);
        fs::create_directory(*made);
        ASSERT_EQ(::chown(made->c_str(), 65534, 65534), 0);
        EXPECT_EQ(make_user_temp_folder(runtime.string(), tmpdir.string())->parent_path(), tmpdir);
    }
    // No runtime folder, or a relative one: mkdtemp, and a missing runtime folder is not made.
    EXPECT_EQ(make_user_temp_folder("relative", tmpdir.string())->parent_path(), tmpdir);
    EXPECT_EQ(make_user_temp_folder((temp.path / "gone").string(), tmpdir.string())->parent_path(), tmpdir);
    EXPECT_FALSE(fs::exists(temp.path / "gone"));
}

}  // namespace
}  // namespace ortle::base

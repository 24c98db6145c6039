/*
 * Checks the plug-in work folders on a real file system: which entries sweep_work_root removes,
 * and where and with what permissions plugin_work_dir makes a folder. Each test builds its tree
 * inside its own TempFolder. The sweep tests backdate entries with utimensat, then pass the
 * current time to the sweep, so no test has to wait for anything to age.
 */
#include "ortle/plughost/client/work_folders.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "temp_folder.hpp"

namespace ortle::plughost {
namespace {

namespace fs = std::filesystem;

// Sets the entry's modification time (of a link itself, not its target).
void age(const fs::path& path, std::time_t when) {
    // Both the access and the modification time are set. A failed ASSERT here returns from this
    // helper only, so the calling test carries on with the entry not aged.
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(WorkFolders, TheSweepTakesOnlyOurOwnEntriesOlderThanADayAndFollowsNoLink) {
    base::testing::TempFolder temp("work_folders");
    const fs::path root = plugin_work_root(temp.path);
    fs::create_directories(root);
    const std::time_t now = std::time(nullptr);
    const std::time_t day = work_folder_max_age_seconds;

    const fs::path old_folder = root / "1-host-0";
    fs::create_directories(old_folder / "inner");
    std::ofstream(old_folder / "inner" / "file") << "x";
    // Ageing comes after the contents are made, because creating an entry in a folder renews that
    // folder's modification time.
    age(old_folder, now - 25 * 3600);
    const fs::path recent = root / "1-host-1";
    fs::create_directory(recent);
    age(recent, now - 23 * 3600);
    const fs::path exactly = root / "1-host-2";
    fs::create_directory(exactly);
    // Works to the second only because the sweep below gets this same now; a fresh clock reading
    // could make the entry older than the limit.
    age(exactly, now - day);
    const fs::path future = root / "1-host-3";
    fs::create_directory(future);
    age(future, now + 3600);
    // A link planted to a victim's folder: the link may go, the victim and its files stay.
    const fs::path victim = temp.path / "victim";
    fs::create_directories(victim / "precious");
    std::ofstream(victim / "precious" / "file") << "keep";
    age(victim, now - 30 * 3600);
    const fs::path planted = root / "planted";
    fs::create_directory_symlink(victim, planted);
    age(planted, now - 30 * 3600);

    sweep_work_root(root, now);
    EXPECT_FALSE(fs::exists(old_folder));
    EXPECT_TRUE(fs::exists(recent));
    EXPECT_TRUE(fs::exists(exactly)) << "exactly a day old stays";
    EXPECT_TRUE(fs::exists(future));
    EXPECT_FALSE(fs::is_symlink(planted));
    EXPECT_TRUE(fs::exists(victim / "precious" / "file"));

    // A root that is itself a link is not swept.
    const fs::path linked_root = temp.path / "linked-root";
    fs::create_directory_symlink(victim, linked_root);
    // With the clock 100 limits ahead, nothing under the victim is too recent to remove, so its
    // survival can't be put down to age.
    sweep_work_root(linked_root, now + 100 * day);
    EXPECT_TRUE(fs::exists(victim / "precious" / "file"));
}

TEST(WorkFolders, EntriesOfAnotherUserStay) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
    base::testing::TempFolder temp("work_folders");
    const fs::path root = plugin_work_root(temp.path);
    const fs::path old_folder = root / "1-host-0";
    fs::create_directories(old_folder);
    std::ofstream(old_folder / "theirs") << "x";
    std::ofstream(old_folder / "ours") << "x";
    // Root may delete files of any owner, so what survives shows that the sweep looks at ownership
    // and isn't merely refused by the system.
    ASSERT_EQ(::chown((old_folder / "theirs").c_str(), 65534, 65534), 0);
    const fs::path foreign = root / "9-host-0";
    fs::create_directory(foreign);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    const std::time_t old = std::time(nullptr) - 30 * 3600;
    for (const fs::path& p : {old_folder, foreign}) {
        const timespec times[2] = {{old, 0}, {old, 0}};
        ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    sweep_work_root(root, std::time(nullptr));
    EXPECT_TRUE(fs::exists(foreign));
    // The old folder is ours, yet it stays because this file is still in it, while our own file
    // beside it goes.
    EXPECT_TRUE(fs::exists(old_folder / "theirs"));
    EXPECT_FALSE(fs::exists(old_folder / "ours"));
}

TEST(WorkFolders, AWorkingFolderIsPrivateAndNamedForTheProcess) {
    base::testing::TempFolder temp("work_folders");
    const fs::path made = plugin_work_dir(temp.path, "scan-3");
    EXPECT_EQ(made, temp.path / "Tunvale" / "plugin-work" / (std::to_string(::getpid()) + "-scan-3"));
    for (const fs::path& p : {temp.path / "Tunvale", made.parent_path(), made}) {
        struct stat st {};
        ASSERT_EQ(::lstat(p.c_str(), &st), 0) << p;
        // The mask 07777 also covers the set-id and sticky bits, so those must be clear too.
        EXPECT_EQ(st.st_mode & 07777, 0700u) << p;
    }
}

}  // namespace
}  // namespace ortle::plughost

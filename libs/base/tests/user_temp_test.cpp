#include "ortle/base/user_temp.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

// For the step a child adds: where it notes whether the folder was still there when the step ran.
fs::path step_note;
fs::path step_folder;

void note_the_folder() { std::ofstream(step_note) << (fs::exists(step_folder / "Tunvale" / "Unsaved audio") ? "there" : "gone"); }

// Runs `body` in a child made by fork, which then ends normally (std::exit, so that the exit
// handlers run); the path the child's first line names, and whether the child ended with 0.
template <class Body>
std::pair<fs::path, bool> in_a_child(Body body) {
    int lines[2];
    if (::pipe(lines) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(lines[0]);
        const std::string answer = body();
        (void)!::write(lines[1], answer.data(), answer.size());
        ::close(lines[1]);
        std::exit(0);
    }
    ::close(lines[1]);
    std::string read;
    char buffer[512];
    for (ssize_t n; (n = ::read(lines[0], buffer, sizeof buffer)) > 0;) read.append(buffer, static_cast<std::size_t>(n));
    ::close(lines[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return {fs::path(read), WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

TEST(UserTemp, TheFolderAProcessMadeGoesWhenItEndsAndTheRuntimeFolderStays) {
    testing::TempFolder temp("user_temp_end");
    const fs::path runtime = temp.path / "run";
    const fs::path tmpdir = temp.path / "tmp";
    fs::create_directories(runtime);
    fs::create_directories(tmpdir);
    struct Case {
        const char* name;
        bool runtime;          // XDG_RUNTIME_DIR names a usable folder
        bool fork_ends_first;  // a fork of the owner ends normally before the owner does
        bool local;            // the local data folder (user_local_folder)
        bool file;             // a file is held in it (else only an empty folder)
        bool kept;
    };
    const Case cases[] = {
        {"made by mkdtemp", false, false, false, true, false},
        {"the runtime folder", true, false, false, true, true},
        {"made by mkdtemp, a fork of its owner ends first", false, true, false, true, false},
        {"local data made by mkdtemp holding a file", false, false, true, true, true},
        {"local data made by mkdtemp holding only empty folders", false, false, true, false, false},
        {"local data in the runtime folder", true, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path note = temp.path / (std::string(c.name) + ".note");
        const auto [folder, ended] = in_a_child([&]() -> std::string {
            const std::string runtime_text = runtime.string();
            const auto runtime_dir = c.runtime ? std::optional<std::string_view>(runtime_text) : std::nullopt;
            const auto folder_for = [&] {
                return c.local ? user_local_folder(runtime_dir, tmpdir.string()) : user_temp_folder(runtime_dir, tmpdir.string());
            };
            const auto made = folder_for();
            if (!made) std::exit(2);
            // The same folder on the next call; something held in it, and a step that looks at it.
            const auto again = folder_for();
            if (!again || *again != *made) std::exit(3);
            fs::create_directories(*made / "Tunvale" / "Unsaved audio");
            if (c.file) std::ofstream(*made / "Tunvale" / "Unsaved audio" / "held") << "x";
            step_note = note;
            step_folder = *made;
            before_user_temp_removal(note_the_folder);
            before_user_temp_removal(note_the_folder);
            if (c.fork_ends_first) {
                const pid_t fork = ::fork();
                if (fork == 0) std::exit(0);
                int status = 0;
                ::waitpid(fork, &status, 0);
                // The fork neither removed the folder nor ran the owner's steps.
                if (!fs::exists(*made / "Tunvale" / "Unsaved audio") || fs::exists(note)) std::exit(4);
            }
            return made->string();
        });
        ASSERT_TRUE(ended) << "the child stopped short";
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(folder.parent_path(), c.runtime ? runtime : tmpdir);
        EXPECT_EQ(fs::exists(folder / "Tunvale" / "Unsaved audio" / "held"), c.kept && c.file);
        EXPECT_EQ(fs::exists(folder), c.kept);
        // The step ran only where a folder went, and before it went.
        std::string noted;
        std::ifstream(note) >> noted;
        EXPECT_EQ(noted, c.runtime ? "" : "there");
    }
}

}  // namespace
}  // namespace ortle::base

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/environment.hpp"
#include "app/folders.hpp"
#include "temp_folder.hpp"

namespace folders_test {

using namespace ortle::desktop;
namespace fs = std::filesystem;

namespace {

// A stand-in for xdg-user-dir that prints `line`.
fs::path fake_user_dir(const fs::path& folder, const std::string& script_body) {
    fs::create_directories(folder);
    const fs::path program = folder / "xdg-user-dir";
    std::ofstream(program) << "#!/bin/sh\n" << script_body << "\n";
    fs::permissions(program, fs::perms::owner_all);
    return folder;
}

}  // namespace

TEST(Folders, DataAndStateFoldersComeFromTheirVariablesElseFromHome) {
    struct Case {
        std::map<std::string, std::string, std::less<>> vars;
        std::optional<std::string> roaming, local, app_data;
    };
    const Case cases[] = {
        {{{"HOME", "/h"}}, "/h/.local/share", "/h/.local/state", "/h/.local/share/com.nadrel.tunvale"},
        {{{"HOME", "/h"}, {"XDG_DATA_HOME", "/d"}, {"XDG_STATE_HOME", "/s"}}, "/d", "/s", "/d/com.nadrel.tunvale"},
        // Empty or relative values count as unset.
        {{{"HOME", "/h"}, {"XDG_DATA_HOME", ""}, {"XDG_STATE_HOME", "rel"}}, "/h/.local/share", "/h/.local/state",
         "/h/.local/share/com.nadrel.tunvale"},
        {{{"XDG_DATA_HOME", "/d"}}, "/d", std::nullopt, "/d/com.nadrel.tunvale"},
        {{}, std::nullopt, std::nullopt, std::nullopt},
        {{{"HOME", "relative"}}, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto env = Environment::of(c.vars);
        auto text = [](const std::optional<fs::path>& p) { return p ? std::optional<std::string>(p->string()) : std::nullopt; };
        EXPECT_EQ(text(roaming_base(env)), c.roaming);
        EXPECT_EQ(text(local_base(env)), c.local);
        EXPECT_EQ(text(app_data_folder(env)), c.app_data);
    }
}

TEST(Folders, LocalDataFallsBackToThePerUserTemporaryFolder) {
    ortle::base::testing::TempFolder temp("folders");
    const std::string runtime = temp.path.string();
    EXPECT_EQ(local_data_folder(Environment::of({{"HOME", "/h"}, {"XDG_RUNTIME_DIR", runtime}})),
              fs::path("/h/.local/state"));
    EXPECT_EQ(local_data_folder(Environment::of({{"HOME", "rel"}, {"XDG_RUNTIME_DIR", runtime}})),
              temp.path / "tunvale");
    // Without a usable runtime folder: a fresh private folder in TMPDIR, never a guessable name.
    const fs::path tmpdir = temp.path / "tmp";
    fs::create_directory(tmpdir);
    const fs::path made = local_data_folder(Environment::of({{"XDG_RUNTIME_DIR", "run"}, {"TMPDIR", tmpdir.string()}}));
    EXPECT_EQ(made.parent_path(), tmpdir);
    EXPECT_EQ(made.filename().string().rfind("tunvale-", 0), 0u) << made;
    EXPECT_NE(made.filename().string(), "tunvale-" + std::to_string(::getuid()));
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST(Folders, DocumentsIsWhatXdgUserDirNamesElseHomeDocuments) {
    ortle::base::testing::TempFolder temp("folders");
    const std::string home = (temp.path / "home").string();
    struct Case {
        std::string script;
        std::string expected;
    };
    const Case cases[] = {
        {"echo \"$HOME/Mes documents\"", home + "/Mes documents"},
        {"echo \"$XDG_CONFIG_HOME/docs/\"", (temp.path / "config").string() + "/docs"},
        // Not configured: the tool answers the home folder itself.
        {"echo \"$HOME\"", home + "/Documents"},
        {"echo relative/place", home + "/Documents"},
        {"exit 1", home + "/Documents"},
        {"echo", home + "/Documents"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path bin = fake_user_dir(temp.path / ("bin" + std::to_string(n++)), c.script);
        const auto env = Environment::of(
            {{"HOME", home}, {"PATH", bin.string()}, {"XDG_CONFIG_HOME", (temp.path / "config").string()}});
        const auto folder = documents_folder(env);
        ASSERT_TRUE(folder) << c.script;
        EXPECT_EQ(folder->string(), c.expected) << c.script;
    }
}

TEST(Folders, WithoutTheToolDocumentsIsBelowHomeAndWithoutHomeThereIsNone) {
    ortle::base::testing::TempFolder temp("folders-none");
    const auto with_home = documents_folder(Environment::of({{"HOME", "/h"}, {"PATH", temp.path.string()}}));
    ASSERT_TRUE(with_home);
    EXPECT_EQ(with_home->string(), "/h/Documents");
    EXPECT_FALSE(documents_folder(Environment::of({{"PATH", temp.path.string()}})));
}

}  // namespace folders_test

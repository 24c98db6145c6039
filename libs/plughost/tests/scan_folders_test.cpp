/*
 * Checks how the list of folders to scan is put together: first the plug-in folders from
 * environment variables, home and system, then their merge with two optional folders and the
 * user's own. The environment comes in through a lookup function, so the variables of the test
 * process play no part, while the folders themselves are looked for on the real disk. Lists are
 * compared in order, because the place of a folder is part of the result.
 */
#include "ortle/plughost/scan/scan_folders.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "temp_folder.hpp"

namespace ortle::plughost {
namespace {

using Paths = std::vector<std::filesystem::path>;

// The map moves into the returned function, which therefore owns its data after this call ends. An
// absent variable gives nullopt, while one set to nothing gives an empty string.
EnvLookup env_of(std::map<std::string, std::string, std::less<>> vars) {
    return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
        const auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

TEST(PluginFolders, VariablesFirstThenHomeAndSystemOnlyExisting) {
    base::testing::TempFolder tmp("folders");
    const auto home = tmp.path / "home";
    for (const char* sub : {"home/.vst3", "home/.lv2", "home/.lxvst", "opt/lv2", "x/lv2", "v3", "c"})
        std::filesystem::create_directories(tmp.path / sub);
    const auto t = tmp.path.string();
    // Which system folders exist depends on the machine, so the expected list is filtered by
    // existence too, keeping the order given.
    const auto system = [](std::initializer_list<const char*> folders) {
        Paths out;
        for (const char* f : folders)
            if (std::filesystem::is_directory(f)) out.emplace_back(f);
        return out;
    };
    Paths want{t + "/v3", home / ".vst3"};
    for (const auto& f : system({"/usr/lib/vst3", "/usr/local/lib/vst3", "/usr/lib/clap"})) want.push_back(f);
    want.insert(want.end(), {t + "/opt/lv2", t + "/x/lv2", home / ".lv2"});
    for (const auto& f : system({"/usr/lib/lv2", "/usr/local/lib/lv2"})) want.push_back(f);
    // Linux VST2 folders: "vst" and "lxvst", below the home folder and the system's.
    want.push_back(home / ".lxvst");
    for (const auto& f : system({"/usr/lib/vst", "/usr/local/lib/vst", "/usr/lib/lxvst", "/usr/local/lib/lxvst"}))
        want.push_back(f);
    // Split at the colons, LV2_PATH has five entries: two are empty and one names a folder that
    // doesn't exist, so just opt/lv2 and x/lv2 remain, in that order.
    EXPECT_EQ(plugin_folders(env_of({{"HOME", home.string()},
                                     {"LV2_PATH", t + "/opt/lv2::" + t + "/missing:" + t + "/x/lv2:"},
                                     {"VST3_PATH", t + "/v3"}})),
              want);
    Paths without_home{};
    for (const auto& f : system({"/usr/lib/vst3", "/usr/local/lib/vst3"})) without_home.push_back(f);
    without_home.push_back(t + "/c");
    for (const auto& f : system({"/usr/lib/clap", "/usr/lib/lv2", "/usr/local/lib/lv2", "/usr/lib/vst",
                                 "/usr/local/lib/vst", "/usr/lib/lxvst", "/usr/local/lib/lxvst"}))
        without_home.push_back(f);
    // An empty HOME adds no home folders, and the folder of CLAP_PATH still comes before the
    // system's CLAP folder.
    EXPECT_EQ(plugin_folders(env_of({{"HOME", ""}, {"CLAP_PATH", t + "/c"}})), without_home);
}

TEST(ScanFolders, SameFolderByComponents) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"/usr/lib/vst3", "/usr/lib/vst3/", true},
             {"/usr/lib/vst3", "/usr//lib///vst3//", true},
             {"/usr/lib/vst3", "usr/lib/vst3", false},
             {"/home/u/VST3", "/home/u/vst3", false},
             {"/a/b/../c", "/a/c", false},
             {"/a/./c", "/a/c", false},
             {"/a\\b", "/a/b", false},  // "\" is a file-name character here
             {"/", "//", true},
         }) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(same_scan_folder(c.a, c.b), c.same);
    }
}

TEST(ScanFolders, FourSourcesEarlierPlaceWins) {
    const Paths standard{"/home/u/.vst3", "/usr/lib/vst3", "/usr/lib/lv2"};
    // Of the seven user folders three repeat earlier ones: "/usr/lib/vst3/" a standard folder,
    // "/home/u/plugs//" the first user folder, and "/opt/t/Plugins/" the second argument. The
    // other four stay in their order.
    EXPECT_EQ(scan_folder_list(std::filesystem::path("/opt/t/builtin-plugins"), std::filesystem::path("/opt/t/Plugins"),
                               standard,
                               {"/home/u/plugs", "/usr/lib/vst3/", "/home/u/plugs//", "/HOME/u/.vst3",
                                "/opt/t/Plugins/", "/home/u/a\\b", "/home/u/a/b"}),
              (Paths{"/opt/t/builtin-plugins", "/opt/t/Plugins", "/home/u/.vst3", "/usr/lib/vst3", "/usr/lib/lv2",
                     "/home/u/plugs", "/HOME/u/.vst3", "/home/u/a\\b", "/home/u/a/b"}));
    EXPECT_EQ(scan_folder_list(std::nullopt, std::nullopt, standard, {}), standard);
    // A standard folder that is also the second argument moves to the front and is not listed
    // again.
    EXPECT_EQ(scan_folder_list(std::nullopt, std::filesystem::path("/usr/lib/vst3"), standard, {"/x"}),
              (Paths{"/usr/lib/vst3", "/home/u/.vst3", "/usr/lib/lv2", "/x"}));
}

}  // namespace
}  // namespace ortle::plughost

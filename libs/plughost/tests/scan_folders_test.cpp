#include "ortle/plughost/scan/scan_folders.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace ortle::plughost {
namespace {

using Paths = std::vector<std::filesystem::path>;

EnvLookup env_of(std::map<std::string, std::string, std::less<>> vars) {
    return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
        const auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

TEST(PluginFolders, StandardFoldersFormatByFormat) {
    EXPECT_EQ(plugin_folders(env_of({{"HOME", "/home/u"}, {"LV2_PATH", "/opt/lv2::/x/lv2:"}, {"VST3_PATH", "/v3"}})),
              (Paths{"/home/u/.vst3", "/usr/lib/vst3", "/usr/local/lib/vst3", "/v3", "/home/u/.clap", "/usr/lib/clap",
                     "/home/u/.lv2", "/usr/lib/lv2", "/usr/local/lib/lv2", "/opt/lv2", "/x/lv2", "/home/u/.vst",
                     "/usr/lib/vst", "/usr/local/lib/vst"}));
    EXPECT_EQ(plugin_folders(env_of({{"HOME", ""}, {"CLAP_PATH", "/c"}, {"VST_PATH", "/v2"}})),
              (Paths{"/usr/lib/vst3", "/usr/local/lib/vst3", "/usr/lib/clap", "/c", "/usr/lib/lv2",
                     "/usr/local/lib/lv2", "/usr/lib/vst", "/usr/local/lib/vst", "/v2"}));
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
    EXPECT_EQ(scan_folder_list(std::filesystem::path("/opt/t/builtin-plugins"), std::filesystem::path("/opt/t/Plugins"),
                               standard,
                               {"/home/u/plugs", "/usr/lib/vst3/", "/home/u/plugs//", "/HOME/u/.vst3",
                                "/opt/t/Plugins/", "/home/u/a\\b", "/home/u/a/b"}),
              (Paths{"/opt/t/builtin-plugins", "/opt/t/Plugins", "/home/u/.vst3", "/usr/lib/vst3", "/usr/lib/lv2",
                     "/home/u/plugs", "/HOME/u/.vst3", "/home/u/a\\b", "/home/u/a/b"}));
    EXPECT_EQ(scan_folder_list(std::nullopt, std::nullopt, standard, {}), standard);
    EXPECT_EQ(scan_folder_list(std::nullopt, std::filesystem::path("/usr/lib/vst3"), standard, {"/x"}),
              (Paths{"/usr/lib/vst3", "/home/u/.vst3", "/usr/lib/lv2", "/x"}));
}

}  // namespace
}  // namespace ortle::plughost

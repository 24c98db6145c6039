// The listing modes: the result files' exact texts, the failures written as data, the write
// that fails (exit code 3), and the LV2 class lists against lilv's own lister.
#include "scan/scan_modes.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "ortle/json/write/writer.hpp"
#include "plugin/loaders.hpp"
#include "temp_folder.hpp"

namespace ortle::plughost {
namespace {

namespace fs = std::filesystem;
using base::testing::TempFolder;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ScanModes, ResultFilesHoldOneCompactSortedObject) {
    TempFolder temp("scan_modes");
    const std::string out = (temp.path / "classes.json").string();
    std::ofstream(out) << "an older, longer result that must be replaced whole";
    if (fs::exists("/usr/lib/lv2/eg-amp.lv2")) {
        EXPECT_EQ(run_scan_mode("/usr/lib/lv2/eg-amp.lv2", out), 0);
        EXPECT_EQ(read_text(out),
                  R"({"classes":[{"category":"Audio Module Class","cid":"http://lv2plug.in/plugins/eg-amp",)"
                  R"("name":"Simple Amplifier","plugin":true,"subCategories":"Fx","vendor":"","version":""}]})");
    }
    const std::string vst2 = std::string(TUNVALE_TEST_VST2) + "/probe-plain.so";
    EXPECT_EQ(run_scan_mode(vst2, out), 0);
    // The unique id as 8 hexadecimal digits with leading zeros, the version in decimal.
    EXPECT_EQ(read_text(out), R"({"classes":[{"category":"Audio Module Class","cid":"00000001","name":"Probe",)"
                              R"("plugin":true,"subCategories":"","vendor":"Probe Works","version":"66051"}]})");

    // A text file with a VST2 name holds no classes; a missing bundle reports its reader's sentence.
    const fs::path text = temp.path / "x.so";
    std::ofstream(text) << "text";
    EXPECT_EQ(run_scan_mode(text.string(), out), 0);
    EXPECT_EQ(read_text(out), R"({"classes":[]})");
    EXPECT_EQ(run_scan_mode((temp.path / "none.lv2").string(), out), 0);
    EXPECT_TRUE(read_text(out).starts_with(R"({"error":"Could not read )")) << read_text(out);

    // No folder to write into: exit code 3 and nothing written.
    const fs::path nowhere = temp.path / "missing" / "classes.json";
    EXPECT_EQ(run_scan_mode(text.string(), nowhere.string()), 3);
    EXPECT_EQ(run_presets_mode(text.string(), "au", "", nowhere.string()), 3);
    EXPECT_FALSE(fs::exists(nowhere.parent_path()));
    for (const auto& entry : fs::directory_iterator(temp.path))
        EXPECT_EQ(entry.path().string().find(".writing"), std::string::npos) << entry.path();
}

TEST(ScanModes, PresetListingsByKind) {
    TempFolder temp("preset_modes");
    const std::string out = (temp.path / "presets.json").string();
    struct Case {
        std::string path, kind, class_id, expected;
    };
    const std::string probe = std::string(TUNVALE_TEST_VST2);
    std::vector<Case> cases{
        {"/x", "au", "", R"({"error":"No presets for au plugins."})"},
        {"/x", "VST3", "", R"({"error":"No presets for VST3 plugins."})"},
        {probe + "/probe-mono.so", "vst2", "", R"({"dirs":[],"presets":[]})"},
    };
    if (fs::exists("/usr/lib/lv2/3BandEQ.lv2")) {
        cases.push_back({"/usr/lib/lv2/3BandEQ.lv2", "lv2", "",
                         R"({"dirs":[],"presets":[{"bank":"","id":"http://distrho.sf.net/plugins/3BandEQ#preset001","name":"Default"}]})"});
        cases.push_back({"/usr/lib/lv2/3BandEQ.lv2", "lv2", "http://distrho.sf.net/plugins/3BandEQ",
                         R"({"dirs":[],"presets":[{"bank":"","id":"http://distrho.sf.net/plugins/3BandEQ#preset001","name":"Default"}]})"});
        cases.push_back({"/usr/lib/lv2/3BandEQ.lv2", "lv2", "urn:none", R"({"error":"No such plugin in the bundle."})"});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(run_presets_mode(c.path, c.kind, c.class_id, out), 0) << c.path;
        EXPECT_EQ(read_text(out), c.expected) << c.path << " " << c.kind;
    }
    // A VST2 plug-in with three programs lists them by index.
    ASSERT_EQ(run_presets_mode(probe + "/probe-plain.so", "vst2", "", out), 0);
    const std::string three = read_text(out);
    EXPECT_TRUE(three.starts_with(R"({"dirs":[],"presets":[{"bank":"","id":"0","name":)")) << three;
    EXPECT_NE(three.find(R"("id":"2")"), std::string::npos) << three;
}

// Every Debian LV2 bundle's classes against lv2ls over the same folder.
TEST(ScanModes, LvTwoClassesMatchLilvsLister) {
    const fs::path folder = "/usr/lib/lv2";
    FILE* pipe = ::popen("LV2_PATH=/usr/lib/lv2 lv2ls 2>/dev/null", "r");
    if (pipe == nullptr || !fs::exists(folder)) GTEST_SKIP() << "no lv2ls";
    std::set<std::string> theirs;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string uri(line);
        while (!uri.empty() && (uri.back() == '\n' || uri.back() == '\r')) uri.pop_back();
        if (!uri.empty()) theirs.insert(uri);
    }
    ::pclose(pipe);
    if (theirs.empty()) GTEST_SKIP() << "lv2ls lists nothing";
    std::set<std::string> ours;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".lv2") continue;
        auto classes = list_classes(entry.path().string());
        if (!classes) {
            ADD_FAILURE() << entry.path() << ": " << classes.error();
            continue;
        }
        std::set<std::string> bundle;
        for (const json::Value& c : *classes->as_array()) {
            const std::string cid = *c.get("cid")->as_string();
            EXPECT_TRUE(bundle.insert(cid).second) << cid << " twice";
            ours.insert(cid);
        }
    }
    EXPECT_EQ(ours, theirs);
}

}  // namespace
}  // namespace ortle::plughost

// The listing modes: the result files' exact texts, the failures written as data, the write
// that fails (exit code 3), and the LV2 class lists against lilv's own lister.
#include "host_test_values.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"
#include "scan/loaders.hpp"
#include "scan/scan_modes.hpp"
#include "temp_folder.hpp"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <sstream>

namespace ortle::plughost {
namespace {

using testing::read_text;

namespace fs = std::filesystem;
using base::testing::TempFolder;

TEST(ScanModes, ResultFilesHoldOneCompactSortedObject) {
    TempFolder temp("scan_modes");
    const std::string out = (temp.path / "classes.json").string();
    // If the new result were written over the old one without cutting it, the tail of this text
    // would remain and the exact comparison below would fail.
    std::ofstream(out) << "an older, longer result that must be replaced whole";
    // Only this part needs the installed bundle; the remaining checks run without it.
    if (fs::exists("/usr/lib/lv2/eg-amp.lv2")) {
        EXPECT_EQ(run_scan_mode("/usr/lib/lv2/eg-amp.lv2", out), 0);
        EXPECT_EQ(read_text(out),
                  R"({"classes":[{"category":"Audio Module Class","cid":"http://lv2plug.in/plugins/eg-amp",)"
                  R"("name":"Simple Amplifier","plugin":true,"subCategories":"Fx","vendor":"","version":""}]})");
    }
    const std::string vst2 = std::string(TUNVALE_TEST_VST2) + "/probe-plain.so";
    // The version number 66051 is 1 * 65536 + 2 * 256 + 3, and the listing gives it as that one
    // decimal number, not split into parts.
    EXPECT_EQ(run_scan_mode(vst2, out), 0);
    // The unique id as 8 hexadecimal digits with leading zeros, the version in decimal.
    EXPECT_EQ(read_text(out), R"({"classes":[{"category":"Audio Module Class","cid":"00000001","name":"Probe",)"
                              R"("plugin":true,"subCategories":"","vendor":"Probe Works","version":"66051"}]})");

    // A text file with a VST2 name holds no classes; a missing bundle reports its reader's sentence.
    const fs::path text = temp.path / "x.so";
    std::ofstream(text) << "text";
    EXPECT_EQ(run_scan_mode(text.string(), out), 0);
    EXPECT_EQ(read_text(out), R"({"classes":[]})");
    // A listing that fails still returns 0, because the error is the result that gets written.
    // Only the start is compared, as the rest depends on the temporary path.
    EXPECT_EQ(run_scan_mode((temp.path / "none.lv2").string(), out), 0);
    EXPECT_TRUE(read_text(out).starts_with(R"({"error":"Could not read )")) << read_text(out);

    // No folder to write into: exit code 3 and nothing written.
    const fs::path nowhere = temp.path / "missing" / "classes.json";
    EXPECT_EQ(run_scan_mode(text.string(), nowhere.string()), 3);
    // The kind "au" would otherwise give an error text and exit code 0, so the failed write is
    // what decides the code.
    EXPECT_EQ(run_presets_mode(text.string(), "au", "", nowhere.string()), 3);
    // The missing folder must not be created on the way.
    EXPECT_FALSE(fs::exists(nowhere.parent_path()));
    // After all these runs, no entry with ".writing" in its path may be left beside the result.
    for (const auto& entry : fs::directory_iterator(temp.path))
        EXPECT_EQ(entry.path().string().find(".writing"), std::string::npos) << entry.path();
}

// Each row gives a path, a kind and a class id together with the whole result file; an empty class
// id means that no class is named.
TEST(ScanModes, PresetListingsByKind) {
    TempFolder temp("preset_modes");
    const std::string out = (temp.path / "presets.json").string();
    struct Case {
        std::string path, kind, class_id, expected;
    };
    const std::string probe = std::string(TUNVALE_TEST_VST2);
    // The path of the first two rows doesn't matter: the answer is about the kind. Kinds are
    // matched with their case, so "VST3" is refused in the spelling it was given.
    std::vector<Case> cases{
        {"/x", "au", "", R"({"error":"No presets for au plugins."})"},
        {"/x", "VST3", "", R"({"error":"No presets for VST3 plugins."})"},
        {probe + "/probe-mono.so", "vst2", "", R"({"dirs":[],"presets":[]})"},
    };
    // With no class named, the bundle gives the same listing as with its plug-in named, while a
    // class it doesn't hold is an error and not an empty list.
    if (fs::exists("/usr/lib/lv2/3BandEQ.lv2")) {
        cases.push_back({"/usr/lib/lv2/3BandEQ.lv2", "lv2", "",
                         R"({"dirs":[],"presets":[{"bank":"","id":"http://distrho.sf.net/plugins/3BandEQ#preset001","name":"Default"}]})"});
        cases.push_back({"/usr/lib/lv2/3BandEQ.lv2", "lv2", "http://distrho.sf.net/plugins/3BandEQ",
                         R"({"dirs":[],"presets":[{"bank":"","id":"http://distrho.sf.net/plugins/3BandEQ#preset001","name":"Default"}]})"});
        cases.push_back({"/usr/lib/lv2/3BandEQ.lv2", "lv2", "urn:none", R"({"error":"No such plugin in the bundle."})"});
    }
    for (const Case& c : cases) {
        // The rows with an error expect 0 as well, since the failure is reported in the file.
        EXPECT_EQ(run_presets_mode(c.path, c.kind, c.class_id, out), 0) << c.path;
        EXPECT_EQ(read_text(out), c.expected) << c.path << " " << c.kind;
    }
    // A VST2 plug-in with three programs lists them by index.
    ASSERT_EQ(run_presets_mode(probe + "/probe-plain.so", "vst2", "", out), 0);
    // Only the first entry's start and the id "2" are checked, so the program names may change
    // without breaking the test.
    const std::string three = read_text(out);
    EXPECT_TRUE(three.starts_with(R"({"dirs":[],"presets":[{"bank":"","id":"0","name":)")) << three;
    EXPECT_NE(three.find(R"("id":"2")"), std::string::npos) << three;
}

// Every Debian LV2 bundle's classes against lv2ls over the same folder.
TEST(ScanModes, LvTwoClassesMatchLilvsLister) {
    const fs::path folder = "/usr/lib/lv2";
    // LV2_PATH limits lv2ls to the folder that is walked below; otherwise bundles from elsewhere
    // would appear on one side only.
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
    // popen starts a shell, so a missing lv2ls shows up as empty output and not as a null pipe.
    if (theirs.empty()) GTEST_SKIP() << "lv2ls lists nothing";
    std::set<std::string> ours;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".lv2") continue;
        auto classes = list_classes(entry.path().string());
        // A bundle that can't be listed is reported with its own error and the walk goes on, so
        // one run names all such bundles.
        if (!classes) {
            ADD_FAILURE() << entry.path() << ": " << classes.error();
            continue;
        }
        // Filled anew for each bundle, to catch a class listed twice in one bundle; ours would
        // silently merge the two.
        std::set<std::string> bundle;
        for (const json::Value& c : *classes->as_array()) {
            const std::string cid = *c.get("cid")->as_string();
            EXPECT_TRUE(bundle.insert(cid).second) << cid << " twice";
            ours.insert(cid);
        }
    }
    EXPECT_EQ(ours, theirs);
}

// What `lv2info` prints of one plug-in: its name and its presets' labels.
struct Lv2Info {
    std::string name;
    // A multiset, so that two presets with the same label count as two.
    std::multiset<std::string> presets;
};

// Reads the text output line by line and returns nothing if the command can't be started, ends
// with an error or prints no name, so a caller can also use it to ask whether lv2info knows the
// plug-in.
std::optional<Lv2Info> lv2info(const std::string& uri) {
    FILE* pipe = ::popen(("LV2_PATH=/usr/lib/lv2 lv2info '" + uri + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    Lv2Info info;
    bool in_presets = false;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        // A text of blanks alone becomes empty: the first erase removes everything, and in the
        // second npos + 1 wraps to 0.
        const auto trimmed = [](std::string t) {
            t.erase(0, t.find_first_not_of(" \t"));
            t.erase(t.find_last_not_of(" \t") + 1);
            return t;
        };
        // The 6 skips the tab and "Name:"; the padding after it is trimmed away.
        if (text.starts_with("\tName:")) info.name = trimmed(text.substr(6));
        if (text.starts_with("\tPresets:")) {
            // Without the continue the heading itself would reach the check below and, having no
            // blank after its tab, end the list at once.
            in_presets = true;
            continue;
        }
        if (in_presets) {
            // The labels stand one to a line, indented past the heading, until an empty line.
            if (text.empty() || !text.starts_with("\t ")) {
                in_presets = false;
            } else {
                info.presets.insert(trimmed(text));
            }
        }
    }
    // pclose stands first so that it runs in either case; it also gives the command's exit status.
    if (::pclose(pipe) != 0 || info.name.empty()) return std::nullopt;
    return info;
}

// x42's MIDI filters, a bundle of many plug-ins of which one has presets in a file of their own:
// each class's name and preset labels against lilv's `lv2info`.
TEST(ScanModes, MidiFilterClassesAndPresetsMatchLilvsInfo) {
    const std::string bundle = "/usr/lib/lv2/midifilter.lv2";
    // Asking for one known plug-in tests at once that lv2info is installed and that it can read
    // this bundle.
    if (!fs::exists(bundle) || !lv2info("http://gareus.org/oss/lv2/midifilter#midichord")) {
        GTEST_SKIP() << "no x42 MIDI filters or no lv2info";
    }
    TempFolder temp("midifilter_presets");
    const std::string out = (temp.path / "presets.json").string();
    auto classes = list_classes(bundle);
    ASSERT_TRUE(classes) << classes.error();
    // Guards the loop below, which would pass without checking anything if the list were empty.
    ASSERT_GT(classes->as_array()->size(), 10u);
    std::size_t presets_seen = 0;
    for (const json::Value& c : *classes->as_array()) {
        const std::string cid = *c.get("cid")->as_string();
        const auto theirs = lv2info(cid);
        ASSERT_TRUE(theirs) << cid;
        EXPECT_EQ(*c.get("name")->as_string(), theirs->name) << cid;
        // The same result file is reused for each class, so it must be read back before the next
        // turn replaces it.
        ASSERT_EQ(run_presets_mode(bundle, "lv2", cid, out), 0) << cid;
        auto listed = json::parse_text(read_text(out));
        ASSERT_TRUE(listed) << cid;
        std::multiset<std::string> ours;
        // Collected without regard to order, because the two listers need not name the presets in
        // the same sequence.
        for (const json::Value& preset : *listed->get("presets")->as_array()) ours.insert(*preset.get("name")->as_string());
        EXPECT_EQ(ours, theirs->presets) << cid;
        presets_seen += ours.size();
    }
    // Three labels and one make 4. Without this count the comparisons would also pass if both
    // sides found no presets at all.
    EXPECT_EQ(presets_seen, 4u) << "the chord plug-in's Triad, Sus2 and Sus4, and the CC scaler's Invert CC Value";
}

}  // namespace
}  // namespace ortle::plughost

#include "host_child.hpp"
#include "host_test_values.hpp"
#include "server/command_line.hpp"
#include "temp_folder.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace ortle::plughost {
namespace {

using testing::read_text;

using testing::HostChild;

std::string describe(const HostMode& mode) {
    if (const auto* m = std::get_if<ServeMode>(&mode)) return "serve " + m->exchange_path;
    if (const auto* m = std::get_if<ScanMode>(&mode)) return "scan " + m->plugin_path + " > " + m->out_path;
    if (const auto* m = std::get_if<PresetsMode>(&mode)) {
        return "presets " + m->plugin_path + " kind=" + m->kind + " class=" + m->class_id + " > " + m->out_path;
    }
    return "usage";
}

struct ModeCase {
    std::vector<std::string> args;  // after the program's path
    std::string mode;
};

const std::vector<ModeCase>& mode_cases() {
    static const std::vector<ModeCase> all = {
        {{}, "usage"},
        {{"--shm"}, "usage"},
        {{"--scan", "a", "--out"}, "usage"},
        {{"--presets", "p", "--out", "o", "--kind"}, "presets p kind=vst3 class= > o"},
        {{"--presets", "p", "--out", "o", "--class"}, "presets p kind=vst3 class= > o"},
        {{"--kind", "clap", "--presets", "p", "--out", "o"}, "presets p kind=clap class= > o"},
        {{"--shm", "x", "--scan", "a", "--out", "o"}, "scan a > o"},
        {{"--out", "o", "--presets", "--shm"}, "presets --shm kind=vst3 class= > o"},
        {{"--SHM", "x"}, "usage"},
        {{"--shm", "x.shm"}, "serve x.shm"},
        {{"--shm", "first", "--shm", "second"}, "serve first"},
        {{"--presets", "p", "--scan", "s", "--out", "o", "--class", "C1", "--kind", "vst2"},
         "presets p kind=vst2 class=C1 > o"},
        {{"--presets", "p", "--shm", "x"}, "serve x"},
        {{"ignored", "--shm", "--scan"}, "serve --scan"},
    };
    return all;
}

TEST(CommandLine, FirstOccurrencesTakeTheNextArgumentVerbatim) {
    for (const ModeCase& c : mode_cases()) {
        std::vector<std::string> args{"ortle-plughost"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(describe(select_mode(args)), c.mode) << ::testing::PrintToString(c.args);
    }
}

// The real program: the usage text and code 2, serve mode on an exchange that cannot be opened
// (code 2 and the reason), and the listing modes, which write their failure into the result file
// (code 0, nothing on standard error).
TEST(CommandLine, TheProgramEndsWithTheModesCodeAndText) {
    for (const ModeCase& c : mode_cases()) {
        base::testing::TempFolder temp("command_line");
        std::vector<std::string> args = c.args;
        for (std::string& arg : args) {
            if (arg == "o") arg = (temp.path / "o").string();
        }
        HostChild host(args);
        host.close_input();
        const auto ended = host.wait(std::chrono::seconds(20));
        ASSERT_TRUE(ended) << ::testing::PrintToString(c.args);
        ASSERT_TRUE(ended->exited);
        EXPECT_EQ(host.output_text(), "");
        const std::string& mode = c.mode;
        if (mode == "usage") {
            EXPECT_EQ(ended->code, 2);
            EXPECT_EQ(host.error_text(), "usage: ortle-plughost --shm <exchange file>\n");
        } else if (mode.starts_with("serve ")) {
            EXPECT_EQ(ended->code, 2);
            EXPECT_EQ(host.error_text(), "ortle-plughost: No such file or directory (os error 2)\n");
        } else {
            EXPECT_EQ(ended->code, 0) << ::testing::PrintToString(c.args);
            EXPECT_EQ(host.error_text(), "");
            EXPECT_TRUE(read_text(temp.path / "o").starts_with(R"({"error":")"))
                << ::testing::PrintToString(c.args);
        }
    }
}

}  // namespace
}  // namespace ortle::plughost

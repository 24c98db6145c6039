/*
 * Drives a dialog log and a queue of dialog answers against files in a temporary folder. The log
 * adds a JSON line per call, and the test reads the raw lines back and compares them as text. The
 * queue works the other way: it parses one line of its file per call, in file order, and its
 * answers are written back to JSON for the comparison.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bridge/dialog_answers.hpp"
#include "ortle/json/write/writer.hpp"
#include "temp_folder.hpp"

namespace dialog_log_test {

using namespace ortle::desktop::bridge;
namespace json = ortle::json;

namespace {

// Binary mode keeps a stray carriage return visible in the comparison. A file that can't be opened
// gives an empty list.
std::vector<std::string> lines_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace

TEST(DialogLog, AppendsOneJsonObjectPerDialogWithItsTextEscaped) {
    ortle::base::testing::TempFolder dir("dialog_log");
    const auto file = dir.path / "dialogs.jsonl";
    DialogLog log(file);
    log.append("save", "", "AC_DC_ Live.musicxml");
    // The line breaks in the text must come out as \n escapes, or this one record would spread
    // over several lines.
    log.append("message", "Export MusicXML", "Saved /tmp/a \"b\".musicxml.\n\nNot carried over:\n• Audio");
    EXPECT_EQ(lines_of(file), (std::vector<std::string>{
                                  R"({"kind":"save","text":"AC_DC_ Live.musicxml","title":""})",
                                  R"({"kind":"message","text":"Saved /tmp/a \"b\".musicxml.\n\nNot carried over:\n• Audio","title":"Export MusicXML"})",
                              }));
}

TEST(DialogLog, AWriteToAMissingFolderLosesTheLineQuietly) {
    ortle::base::testing::TempFolder dir("dialog_log");
    DialogLog log(dir.path / "no such folder" / "dialogs.jsonl");
    log.append("open", "Open", "");
    EXPECT_FALSE(std::filesystem::exists(dir.path / "no such folder"));
}

TEST(DialogAnswerQueue, TakesOneLinePerDialogAndCountsABadLineAsCancelled) {
    ortle::base::testing::TempFolder dir("dialog_log");
    const auto file = dir.path / "answers.jsonl";
    std::ofstream(file) << "\"/a.kve\"\nnot json\ntrue\n";
    DialogAnswerQueue queue(file);
    auto first = queue.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(json::write_compact(*first), R"("/a.kve")");
    // The bad line is used up, so the next call gives `true`; the fourth call is empty because the
    // lines have run out.
    EXPECT_FALSE(queue.next());
    auto third = queue.next();
    ASSERT_TRUE(third);
    EXPECT_EQ(json::write_compact(*third), "true");
    EXPECT_FALSE(queue.next());
}

}  // namespace dialog_log_test

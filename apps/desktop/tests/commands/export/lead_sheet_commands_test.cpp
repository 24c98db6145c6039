// The lead-sheet commands through the dispatcher: the shown text of an opened project (its
// set-ups' lyrics, chords, capo and its sections), the refusals, and the saved file: CRLF line
// ends seen by file(1) and nothing else changed, and the file already there kept when the write
// cannot be made.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_bytes.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/json/json.hpp"
#include "ortle/project/container/project_file.hpp"
#include "programs.hpp"
#include "song_builder.hpp"
#include "temp_folder.hpp"
#include "test_program.hpp"

namespace ortle::desktop::lead_sheet_commands_test {
namespace {

namespace fs = std::filesystem;
using base::testing::read_file_bytes;
using base::testing::TempFolder;
using base::testing::write_file_bytes;
using testing::TestProgram;

std::string json_text(std::string_view text) { return json::write_compact(json::Value(std::string(text))); }

// "Über Song" by Ann: two bars of two tracks; the first track's set-up holds capo 2, lyrics and
// chords, the song a section "Chorus" at bar 2.
fs::path write_song(const fs::path& folder) {
    core::testing::SongBuilder builder;
    builder.bars(2, 16).tempo(100).guitar().guitar();
    core::Song song = builder.build();
    song.title = "Über Song";
    song.artist = "Ann";
    const auto bytes = core::write_kve_song(song);
    EXPECT_TRUE(bytes);
    project::Project project;
    project.tracks.resize(2);
    project.tracks[0].id = "t-1";
    project.tracks[1].id = "t-2";
    project.tracks[0].capo = 2;
    project.tracks[0].chords = {{0, "Am"}, {16, "C"}, {24, "G"}};
    project.tracks[0].lyrics = {{0, "Grü-"}, {2, "ße"}, {4, "dir"}};
    project.arrangement.sections = {{"Chorus", 16, {}, {}}};
    const fs::path path = folder / "song.tnv";
    EXPECT_TRUE(project::save_project(path, *bytes, project));
    return path;
}

constexpr const char* kShown = "Über Song\nby Ann\nTempo: 100 BPM   Capo 2\n\nAm\nGrü-ße dir\n\n[Chorus]\n| C G |\n\n";

std::string sentence_of(const Outcome& outcome) {
    auto text = json::read_text<std::string>(outcome.json);
    return text ? *text : "(not a sentence: " + outcome.json + ")";
}

TEST(LeadSheetCommands, TheShownTextAndItsRefusals) {
    TempFolder dir("lead_sheet");
    TestProgram p;
    EXPECT_EQ(p.call("lead_sheet", R"({"track":0})"), (Outcome{false, json_text("No song is open.")}));
    ASSERT_TRUE(p.call("open_document", R"({"path":)" + json_text(write_song(dir.path).string()) + "}").ok);
    EXPECT_EQ(p.call("lead_sheet", R"({"track":0})"), (Outcome{true, json_text(kShown)}));
    // A track with an empty set-up: the header and the named section's bars.
    EXPECT_EQ(p.call("lead_sheet", R"({"track":1})"),
              (Outcome{true, json_text("Über Song\nby Ann\nTempo: 100 BPM\n\n[Chorus]\n| % |\n\n")}));
    const struct {
        std::string args;
        std::string sentence;  // the start of it
    } cases[] = {
        {R"({"track":2})", "No track 3."},
        {R"({"track":18446744073709551615})", "No track 18446744073709551616."},
        {R"({"track":-1})", "invalid args `track` for command `lead_sheet`: invalid value: integer `-1`"},
        {R"({"track":1.5})", "invalid args `track` for command `lead_sheet`: invalid type: floating point `1.5`"},
        {R"({})", "invalid args `track` for command `lead_sheet`: command lead_sheet missing required key track"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome out = p.call("lead_sheet", c.args);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(sentence_of(out).rfind(c.sentence, 0), 0u) << out.json;
    }
}

TEST(LeadSheetCommands, TheSavedFileHasCrlfLineEndsOnly) {
    TempFolder dir("lead_sheet_save");
    TestProgram p;
    ASSERT_TRUE(p.call("open_document", R"({"path":)" + json_text(write_song(dir.path).string()) + "}").ok);
    const fs::path target = dir.path / "Über Song - lead sheet.txt";
    ASSERT_TRUE(write_file_bytes(target, std::vector<std::uint8_t>(5000, 'x')));  // replaced whole
    const std::string args = R"({"track":0,"path":)" + json_text(target.string()) + "}";
    EXPECT_EQ(p.call("save_lead_sheet", args), (Outcome{true, "null"}));
    const auto bytes = read_file_bytes(target);
    std::string without_cr;
    for (const std::uint8_t b : bytes)
        if (b != '\r') without_cr.push_back(static_cast<char>(b));
    EXPECT_EQ(without_cr, kShown);
    EXPECT_EQ(bytes.size(), without_cr.size() + 10);  // one CR before each of the ten line feeds
    if (const auto file = base::testing::find_program("file")) {
        const auto said = base::testing::program_output(*file, {target});
        ASSERT_TRUE(said);
        EXPECT_NE(said->find("with CRLF line terminators"), std::string::npos) << *said;
    }

    // A write that cannot be made keeps the file there byte for byte: a folder in the way of
    // the temporary file, and (for a user the permissions bind) a file that may not be written.
    const std::vector<std::uint8_t> old{'o', 'l', 'd', '\n'};
    ASSERT_TRUE(write_file_bytes(target, old));
    fs::create_directory(target.string() + ".saving");
    Outcome failed = p.call("save_lead_sheet", args);
    EXPECT_EQ(sentence_of(failed).rfind("Could not write " + target.string() + ": ", 0), 0u) << failed.json;
    EXPECT_EQ(read_file_bytes(target), old);
    fs::remove(target.string() + ".saving");
    if (::geteuid() != 0) {
        fs::permissions(target, fs::perms::owner_read);
        failed = p.call("save_lead_sheet", args);
        EXPECT_EQ(sentence_of(failed), "Could not write " + target.string() + ": Permission denied (os error 13)");
        EXPECT_EQ(read_file_bytes(target), old);
    }
}

}  // namespace
}  // namespace ortle::desktop::lead_sheet_commands_test

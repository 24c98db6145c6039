// A project file past what a project may hold is refused with its sentence, and within a small
// memory: the caps of each entry are checked before the entry's bytes are kept, and automation
// points before each point is kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "alloc_counter.hpp"
#include "file_bytes.hpp"
#include "fixtures.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/core/song/limits.hpp"
#include "ortle/project/container/project_file.hpp"
#include "ortle/project/container/project_zip.hpp"
#include "repeated_zip.hpp"
#include "song_builder.hpp"
#include "temp_folder.hpp"

namespace ortle::project::project_limits_test {

namespace fs = std::filesystem;
using base::testing::AllocationCounter;
using base::testing::TempFolder;
using testing::plain_entry;
using testing::RepeatedEntry;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// The bytes of a small song that the song reader takes, as text for an entry.
std::string small_song() {
    auto bytes = core::write_kve_song(core::testing::guitar_song(2, 4));
    EXPECT_TRUE(bytes);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

std::string repeat(std::string_view piece, std::size_t count) {
    std::string out;
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) out += piece;
    return out;
}

// A project.json whose points are `count` empty objects in the list that `head` opens and
// `tail` closes.
RepeatedEntry points_in(std::string head, std::uint64_t count, std::string tail) {
    return RepeatedEntry{"project.json", head + "{}", ",{}", count - 1, std::move(tail)};
}

struct Opened {
    std::optional<ProjectError> error;
    std::uint64_t peak_bytes = 0;
};

// Opens the project file, counting the most bytes the open held at once.
Opened open_counted(const fs::path& path) {
    Opened out;
    AllocationCounter counter;
    {
        auto opened = open_project(path);
        if (!opened) out.error = opened.error();
    }
    out.peak_bytes = counter.peak_bytes();
    return out;
}

struct LimitCase {
    const char* name;
    std::vector<RepeatedEntry> entries;
    ProjectError::Kind kind;
    std::string text;            // the error's text (what the user sees after the kind's prefix)
    std::uint64_t most_bytes;    // the memory the refusal may take
};

TEST(ProjectLimits, FilesPastALimitAreRefusedWithTheirSentenceInSmallMemory) {
    TempFolder dir("project_limits");
    const std::string song = small_song();
    const std::string points = core::over_song_limit("automation points", core::kMaxAutomationPoints);
    const std::uint64_t over = core::kMaxAutomationPoints + 1;
    const std::string records = "This project's settings ask for more than 128 MiB of memory, more than Tunvale opens.";
    // The points a refusal may hold: the limit's worth at the largest point record, in a list
    // grown by doubling, and the text.
    const std::uint64_t points_bytes = 192 * kMiB;
    const std::vector<LimitCase> cases = {
        {"song.kve past its cap",
         {plain_entry("project.json", "{}"),
          RepeatedEntry{"song.kve", "", std::string(1, '\0'), 128 * kMiB + 1, ""}},
         ProjectError::Kind::Io,
         "This project's song.kve holds more than 128 MiB, more than Tunvale opens.",
         4 * kMiB},
        {"project.json past its cap",
         {plain_entry("song.kve", song), RepeatedEntry{"project.json", "{\"view\":\"", "a", 256 * kMiB, "\"}"}},
         ProjectError::Kind::Io,
         "This project's project.json holds more than 256 MiB, more than Tunvale opens.",
         4 * kMiB},
        {"one plug-in state past its cap",
         {plain_entry("project.json", "{}"), plain_entry("song.kve", song),
          RepeatedEntry{"plugins/amp.state", "", "s", 64 * kMiB + 1, ""}},
         ProjectError::Kind::Io,
         "This project's plug-in state plugins/amp.state holds more than 64 MiB, more than Tunvale opens.",
         4 * kMiB},
        {"plug-in states together past their cap",
         {plain_entry("project.json", "{}"), plain_entry("song.kve", song),
          RepeatedEntry{"plugins/a.state", "", "s", 48 * kMiB, ""},
          RepeatedEntry{"plugins/b.state", "", "s", 48 * kMiB, ""},
          RepeatedEntry{"plugins/c.state", "", "s", 48 * kMiB, ""}},
         ProjectError::Kind::Io,
         "This project's plug-in states hold more than 128 MiB together, more than Tunvale opens.",
         132 * kMiB},
        {"points of a tab track",
         {plain_entry("song.kve", song), points_in(R"({"tracks":[{"automation":[)", over, "]}]}")},
         ProjectError::Kind::UnreadableSettings, points, points_bytes},
        {"points of a MIDI track",
         {plain_entry("song.kve", song), points_in(R"({"arrangement":{"midiTracks":[{"automation":[)", over, "]}]}}")},
         ProjectError::Kind::UnreadableSettings, points, points_bytes},
        {"points of an audio track's fader",
         {plain_entry("song.kve", song), points_in(R"({"arrangement":{"audioTracks":[{"automation":[)", over, "]}]}}")},
         ProjectError::Kind::UnreadableSettings, points, points_bytes},
        {"points of an audio track's effects",
         {plain_entry("song.kve", song), points_in(R"({"arrangement":{"audioTracks":[{"fxAutomation":[)", over, "]}]}}")},
         ProjectError::Kind::UnreadableSettings, points, points_bytes},
        {"points of a bus",
         {plain_entry("song.kve", song), points_in(R"({"arrangement":{"buses":[{"automation":[)", over, "]}]}}")},
         ProjectError::Kind::UnreadableSettings, points, points_bytes},
        {"points of the master",
         {plain_entry("song.kve", song), points_in(R"({"arrangement":{"master":{"automation":[)", over, "]}}}")},
         ProjectError::Kind::UnreadableSettings, points, points_bytes},
        {"points of a send",
         {plain_entry("song.kve", song),
          points_in(R"({"tracks":[{"routing":{"sends":[{"automation":[)", over, "]}]}}]}")},
         ProjectError::Kind::UnreadableSettings, points, points_bytes},
        {"points of many lanes together, each under the limit",
         {plain_entry("song.kve", song),
          RepeatedEntry{"project.json", R"({"tracks":[{"automation":[{})", ",{}", 600000 - 1,
                        R"(]}],"arrangement":{"buses":[{"automation":[{})" + repeat(",{}", 400000) + "]}]}}"}},
         ProjectError::Kind::UnreadableSettings, points, points_bytes},
        // Three bytes of text make a whole record: the records' memory is held to its budget.
        {"empty track set-ups past the records' memory",
         {plain_entry("song.kve", song), RepeatedEntry{"project.json", R"({"tracks":[{})", ",{}", 1000000, "]}"}},
         ProjectError::Kind::UnreadableSettings, records, 400 * kMiB},
        {"a view tree of empty lists past the records' memory",
         {plain_entry("song.kve", song), RepeatedEntry{"project.json", R"({"view":[[])", ",[]", 8000000, "]}"}},
         ProjectError::Kind::UnreadableSettings, records, 400 * kMiB},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir.path / "past.tnv";
        ASSERT_TRUE(testing::write_repeated_zip(path, c.entries));
        const Opened opened = open_counted(path);
        EXPECT_LT(opened.peak_bytes, c.most_bytes);
        if (!opened.error) {
            ADD_FAILURE() << "opened";
            continue;
        }
        EXPECT_EQ(opened.error->kind, c.kind);
        EXPECT_EQ(opened.error->text, c.text);
    }
}

TEST(ProjectLimits, EntriesWithinTheirCapsOpenAndAreHeldOnce) {
    TempFolder dir("project_limits");
    const std::string song = small_song();
    const fs::path path = dir.path / "within.tnv";
    // A million points over two lanes, the most a project holds, and a large plug-in state.
    ASSERT_TRUE(testing::write_repeated_zip(
        path, {RepeatedEntry{"project.json", R"({"tracks":[{"automation":[{})", ",{}", 600000 - 1,
                             R"(]}],"arrangement":{"master":{"automation":[{})" + repeat(",{}", 400000 - 1) + "]}}}"},
               plain_entry("song.kve", song), RepeatedEntry{"plugins/amp.state", "", "s", 40 * kMiB, ""}}));
    {
        auto opened = open_project(path);
        ASSERT_TRUE(opened) << project_error_text(opened.error());
        EXPECT_EQ(opened->project.tracks.at(0).automation.size(), 600000u);
        EXPECT_EQ(opened->project.arrangement.master.automation.size(), 400000u);
        EXPECT_EQ(opened->project.plugin_states.at("amp").size(), 40 * kMiB);
    }

    // The state alone: its bytes are held once, not in a buffer grown by doubling.
    ASSERT_TRUE(testing::write_repeated_zip(path, {plain_entry("project.json", "{}"), plain_entry("song.kve", song),
                                                   RepeatedEntry{"plugins/amp.state", "", "s", 40 * kMiB, ""}}));
    const Opened opened = open_counted(path);
    EXPECT_FALSE(opened.error);
    EXPECT_LT(opened.peak_bytes, 44 * kMiB);
}

// Sets the size an entry declares, in its local header and in the central directory.
void declare_size(std::vector<std::uint8_t>& zip, std::uint32_t size) {
    const auto put = [&](std::string_view signature, std::size_t offset) {
        const std::string_view bytes(reinterpret_cast<const char*>(zip.data()), zip.size());
        const std::size_t at = bytes.find(signature);
        ASSERT_NE(at, std::string_view::npos);
        for (int i = 0; i < 4; ++i) zip[at + offset + i] = static_cast<std::uint8_t>(size >> (8 * i));
    };
    put("PK\x03\x04", 22);
    put("PK\x01\x02", 24);
}

TEST(ProjectLimits, AnEntryDeclaringMoreThanItsBytesCanHoldTakesNoRoomForIt) {
    TempFolder dir("project_limits");
    const fs::path path = dir.path / "lies.tnv";
    // 100 bytes deflated into a handful, declared as 100 MiB: within the song's cap, but more than
    // those packed bytes can ever give.
    ASSERT_TRUE(testing::write_repeated_zip(path, {RepeatedEntry{"song.kve", "", "Z", 100, ""}}));
    std::vector<std::uint8_t> zip = base::testing::read_file_bytes(path);
    declare_size(zip, 100 << 20);
    ASSERT_TRUE(base::testing::write_file_bytes(path, zip));
    const Opened opened = open_counted(path);
    ASSERT_TRUE(opened.error);
    EXPECT_EQ(*opened.error,
              (ProjectError{ProjectError::Kind::Io, "the entry song.kve does not hold the size it declares"}));
    EXPECT_LT(opened.peak_bytes, 4 * kMiB);
}

// The song inside a project is read by the song file's own reader, which holds it to the song's
// limits: a song past them is refused with the limit's sentence before its grid is taken.
void expect_song_refused(const fs::path& path) {
    const Opened opened = open_counted(path);
    ASSERT_TRUE(opened.error);
    EXPECT_EQ(opened.error->kind, ProjectError::Kind::UnreadableSong);
    EXPECT_EQ(opened.error->text.rfind("This song holds more than ", 0), 0u) << opened.error->text;
    EXPECT_TRUE(opened.error->text.ends_with(", more than Tunvale opens.")) << opened.error->text;
    EXPECT_LT(opened.peak_bytes, 16 * kMiB);
}

TEST(ProjectLimits, ASongPastTheSongLimitsIsRefusedBeforeItsGridIsTaken) {
    TempFolder dir("project_limits");
    const fs::path path = dir.path / "grid.tnv";
    {
        // Three tracks of 52,428 bars of 16 spaces: each within what a track holds, together
        // more grid than a song holds.
        auto bytes = core::write_kve_song(core::testing::guitar_song(3, 52428));
        ASSERT_TRUE(bytes) << bytes.error();
        ASSERT_TRUE(testing::write_repeated_zip(
            path, {plain_entry("project.json", "{}"), plain_entry("song.kve", std::string(bytes->begin(), bytes->end()))}));
    }
    expect_song_refused(path);
}

TEST(ProjectLimits, TheSixteenTrackGridFixtureIsRefused) {
    const fs::path path = base::testing::fixture("hostile-songs/tnv-grid-16x838860-chords.tnv");
    SKIP_WITHOUT_FIXTURE(path);
    expect_song_refused(path);
}

}  // namespace ortle::project::project_limits_test

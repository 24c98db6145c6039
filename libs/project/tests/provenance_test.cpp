/*
 * Checks that a take's provenance record survives writing and reading, and that bad input is
 * refused with an exact sentence. One sample record and its compact JSON anchor the tests: writers
 * are compared with that text, and readers must return a record equal to the sample. Reading is
 * tried on a bare value, where an error has no position, and through parse_provenance, which adds
 * the line and column. The last two tests use a real folder, where a complete record must stand
 * under kProvenanceFile before read_take_provenance returns one.
 */
#include "ortle/project/training/provenance.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ortle/json/json.hpp"
#include "programs.hpp"
#include "project_json_checks.hpp"
#include "temp_folder.hpp"

namespace ortle::project {
namespace {

// Designated initialisers follow the declaration order of the members, so this list has to move
// with the struct. The profile holds letters outside ASCII as well as quotation marks: the writers
// must keep the first as they are and escape the second.
Provenance sample_provenance() {
    return Provenance{.take_id = "take-7",
                      .source = "recorded",
                      .profile = "Ünïcode \"lead\"",
                      .sharing = Sharing::Shared,
                      .device = "unknown input",
                      .recorded_at = "2026-12-19T15:04:05Z",
                      .consent_confirmed = true,
                      .song = "Blues in A",
                      .sample_rate = 48000,
                      .channels = 2};
}

// In these raw literals the backslash before each inner quote is part of the JSON. The key order
// is fixed too, because the comparison is on text.
constexpr const char* kSampleCompact =
    R"({"take_id":"take-7","source":"recorded","profile":"Ünïcode \"lead\"","sharing":"shared",)"
    R"("device":"unknown input","recorded_at":"2026-12-19T15:04:05Z","consent_confirmed":true,)"
    R"("song":"Blues in A","sample_rate":48000,"channels":2})";

TEST(Provenance, FileAndReplyForms) {
    EXPECT_EQ(json::write_compact(sample_provenance()), kSampleCompact);
    const std::string file = provenance_file_text(sample_provenance());
    // The 25 characters run from the brace through the first line break inside the object, which
    // pins the two-space indent and the space after the colon.
    EXPECT_EQ(file.substr(0, 25), "{\n  \"take_id\": \"take-7\",\n");
    EXPECT_EQ(file.back(), '}');
    // The searched tail is 15 characters long, so finding it at size minus 15 proves that channels
    // is the last key and that no line break follows the closing brace.
    EXPECT_EQ(file.find("\"channels\": 2\n}"), file.size() - 15);
    auto back = parse_provenance(file);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, sample_provenance());
}

TEST(Provenance, ReadingRules) {
    using testing::expect_value_outcomes;
    // Each row pairs an input with either the compact JSON of the record read or the error
    // sentence. Unlike records that fill in missing trailing elements, this one needs all ten:
    // nine are refused as length 9. The numeric limits are tried on both sides, with 4294967295
    // accepted for sample_rate and 4294967296 refused.
    expect_value_outcomes<Provenance>({
        // Keys in another order and a later version's key read the same record.
        {R"({"channels": 2, "sample_rate": 48000, "song": "Blues in A", "consent_confirmed": true,
             "recorded_at": "2026-12-19T15:04:05Z", "device": "unknown input", "sharing": "shared",
             "profile": "Ünïcode \"lead\"", "source": "recorded", "take_id": "take-7", "gain": [1, 2]})",
         kSampleCompact},
        {R"(["take-7", "recorded", "Ünïcode \"lead\"", "shared", "unknown input", "2026-12-19T15:04:05Z", true,
             "Blues in A", 48000, 2])",
         kSampleCompact},
        {R"(["take-7", "recorded", "p", "shared", "d", "t", true, "s", 48000])",
         "invalid length 9, expected struct Provenance with 10 elements"},
        {R"(["take-7", "recorded", "p", "shared", "d", "t", true, "s", 48000, 2, null])",
         "invalid length 11, expected fewer elements in array"},
        {R"({"take_id": "t", "source": "s", "profile": "p", "sharing": "private", "device": "d",
             "recorded_at": "r", "consent_confirmed": false, "song": "s", "sample_rate": 44100})",
         "missing field `channels`"},
        {R"(["t", "s", "p", "Shared", "d", "r", true, "s", 48000, 2])",
         "unknown variant `Shared`, expected `private` or `shared`"},
        {R"(["t", "s", "p", "private", "d", "r", true, "s", 4294967295, 65535])",
         R"({"take_id":"t","source":"s","profile":"p","sharing":"private","device":"d","recorded_at":"r",)"
         R"("consent_confirmed":true,"song":"s","sample_rate":4294967295,"channels":65535})"},
        // `sharing` is one of the two names, as a string or as the one-key object naming it.
        {R"(["t", "s", "p", {"shared": null}, "d", "r", true, "s", 48000, 2])",
         R"({"take_id":"t","source":"s","profile":"p","sharing":"shared","device":"d","recorded_at":"r",)"
         R"("consent_confirmed":true,"song":"s","sample_rate":48000,"channels":2})"},
        {R"(["t", "s", "p", {"Shared": null}, "d", "r", true, "s", 48000, 2])",
         "unknown variant `Shared`, expected `private` or `shared`"},
        {R"(["t", "s", "p", "shared", "d", "r", true, "s", 4294967296, 2])",
         "invalid value: integer `4294967296`, expected u32"},
        {R"(["t", "s", "p", "shared", "d", "r", true, "s", 48000, 70000])",
         "invalid value: integer `70000`, expected u16"},
        {R"(["t", "s", "p", 1, "d", "r", true, "s", 48000, 2])", "invalid type: integer `1`, expected string or map"},
        // The numbers are integer literals: no fraction, no exponent, no sign below zero.
        {R"(["t", "s", "p", "shared", "d", "r", true, "s", 48000.0, 2])",
         "invalid type: floating point `48000.0`, expected u32"},
        {R"(["t", "s", "p", "shared", "d", "r", true, "s", 4.8e4, 2])",
         "invalid type: floating point `48000.0`, expected u32"},
        {R"(["t", "s", "p", "shared", "d", "r", true, "s", -1, 2])", "invalid value: integer `-1`, expected u32"},
        {R"(["t", "s", "p", "shared", "d", "r", true, "s", 48000, 1e0])",
         "invalid type: floating point `1.0`, expected u16"},
        {R"(["t", "s", "p", "shared", "d", "r", "true", "s", 48000, 2])",
         "invalid type: string \"true\", expected a boolean"},
    });

    // The repeated key is reported although the other fields are missing as well. Column 26 is the
    // closing quote of the second take_id, before its value is read.
    auto twice = parse_provenance(R"({"take_id": "a", "take_id": "b"})");
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error(), "duplicate field `take_id` at line 1 column 26");
    auto bad = parse_provenance("{\"take_id\": 5}");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "invalid type: integer `5`, expected a string at line 1 column 13");
    // A file's text names the sharing the same two ways.
    auto named = parse_provenance(R"(["t", "s", "p", {"shared": null}, "d", "r", true, "s", 48000, 2])");
    ASSERT_TRUE(named) << named.error();
    EXPECT_EQ(named->sharing, Sharing::Shared);
}

TEST(Provenance, PythonReadsTheFileBackUnchanged) {
    const auto python = base::testing::python_with_modules("json");
    if (!python) GTEST_SKIP() << "no python3";
    base::testing::TempFolder dir("provenance");
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before Python opens it. Binary mode keeps line breaks from being translated.
    std::ofstream(dir.path / kProvenanceFile, std::ios::binary) << provenance_file_text(sample_provenance());
    const auto out = base::testing::program_output(
        *python, {"-m", "json.tool", "--indent", "2", "--no-ensure-ascii", dir.path / kProvenanceFile});
    ASSERT_TRUE(out);
    // An empty output would make size() - 1 wrap round in the next check.
    ASSERT_FALSE(out->empty());
    EXPECT_EQ(out->substr(0, out->size() - 1), provenance_file_text(sample_provenance()));  // json.tool adds a line break

    const auto read = read_take_provenance(dir.path);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, sample_provenance());
}

// Three states must give no record: no file, a file with only one of the fields, and a directory
// standing under the file's name.
TEST(Provenance, TakeFolderWithoutAGoodFile) {
    base::testing::TempFolder dir("provenance");
    EXPECT_FALSE(read_take_provenance(dir.path));
    std::ofstream(dir.path / kProvenanceFile) << R"({"take_id": "t"})";
    EXPECT_FALSE(read_take_provenance(dir.path));
    // The regular file has to go first, since a directory cannot be created under a name already
    // taken by it.
    std::filesystem::remove(dir.path / kProvenanceFile);
    std::filesystem::create_directory(dir.path / kProvenanceFile);
    EXPECT_FALSE(read_take_provenance(dir.path));
}

}  // namespace
}  // namespace ortle::project

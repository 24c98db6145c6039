/*
 * Checks the JSON description of a package in both directions: what is written is compared with
 * stored texts, and what is read with expected values or exact error messages. Two sample
 * descriptions, one with nearly everything set and one with the least, go through writing, reading
 * and writing again. The refusals are pinned down to the column, so a change in the order of the
 * reader's checks shows up here even when the same input is still refused.
 */
#include "share/package_meta.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace ortle::desktop::package_meta_test {
namespace {

// Read in binary so that line ends are compared as stored. A missing file is reported by name and
// gives an empty text; ASSERT_TRUE cannot be used here because the function returns a value.
std::string golden(const std::string& name) {
    std::ifstream in(std::string(TUNVALE_TEST_DATA) + "/share/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name << " is missing";
    return {std::istreambuf_iterator<char>(in), {}};
}

// The texts are picked for their escaping: a quote, a backslash, a tab, a newline, the control
// character 1, the character 127 and a letter outside ASCII. The drum kit has 6 strings but no
// tuning, so the two need not agree.
PackageMeta full_meta() {
    PackageMeta m;
    m.format = "ortle-package/1";
    m.title = "Tab \"One\"\\";
    m.artist = "Ann\tB\x01\x7f";
    m.info = {"line\nnext", 3, {"rock", "blues"}, true};
    m.tempo = 120;
    m.tracks = {{"Lead", "guitar", 6, {"E", "A", "D", "G", "B", "E"}}, {"Kit", "drums", 6, {}}};
    m.contains_ai = true;
    m.ai_tracks = {"Lead"};
    m.audio = {"audio/Café.wav"};
    project::Lesson lesson;
    lesson.video_id = "abc";
    lesson.title = "Intro";
    m.lessons = {lesson};
    m.app = "Tunvale 0.1.0";
    m.created = "2026-03-07T09:05:00Z";
    return m;
}

// Sets only what has no useful default. The members left alone are written too, as empty texts and
// lists, false, and null for the difficulty.
PackageMeta bare_meta() {
    PackageMeta m;
    m.format = "ortle-package/1";
    m.title = "Untitled";
    m.tempo = 90;
    m.app = "Tunvale 0.1.0";
    m.created = "2026-03-07T09:05:00Z";
    return m;
}

TEST(PackageMeta, WritesTheGoldenTextsAndReadsThemBackByteForByte) {
    for (const auto& [meta, file] : {std::pair{full_meta(), "meta_full.json"}, std::pair{bare_meta(), "meta_bare.json"}}) {
        const std::string text = write_package_meta_json(meta);
        EXPECT_EQ(text, golden(file)) << text;
        const auto back = read_package_meta(text);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, meta);
        // Writing what was read has to give the same bytes, which also catches a difference that
        // the comparison of the two structs would not see.
        EXPECT_EQ(write_package_meta_json(*back), text);
    }
    EXPECT_EQ(serialize_package_meta(bare_meta()),
              R"({"format":"ortle-package/1","title":"Untitled","artist":"","description":"","difficulty":null,)"
              R"("tags":[],"original":false,"tempo":90,"tracks":[],"containsAi":false,"aiTracks":[],"audio":[],)"
              R"("lessons":[],"app":"Tunvale 0.1.0","created":"2026-03-07T09:05:00Z"})");
}

// Keys are matched by case, so the number under "Title" is an unknown key and does no harm to
// "title". A track may be an object or a list of its four values in order, and the blank after the
// last brace is allowed. The format is taken as it is, even with a 2.
TEST(PackageMeta, ReadsTheOptionalMembersAndPassesOverUnknownKeys) {
    const auto m = read_package_meta(
        R"({"format":"ortle-package/2","Title":1,"title":"T","artist":"A","tempo":65535,)"
        R"("tracks":[{"name":"L","instrument":"lute","strings":4,"tuning":[],"x":[{}]},["B","bass",4,["E"]]],)"
        R"("containsAi":false,"aiTracks":[],"audio":[],"app":"X","created":"now","difficulty":0,"extra":null} )");
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->format, "ortle-package/2");
    EXPECT_EQ(m->tempo, 65535);
    // Compared as an optional, since a difficulty of 0 is a value and not the same as none.
    EXPECT_EQ(m->info.difficulty, std::optional<std::uint8_t>(0));
    EXPECT_EQ(m->info.description, "");
    EXPECT_FALSE(m->info.original);
    EXPECT_TRUE(m->lessons.empty());
    ASSERT_EQ(m->tracks.size(), 2u);
    EXPECT_EQ(m->tracks[1], (TrackMeta{"B", "bass", 4, {"E"}}));
}

TEST(PackageMeta, RefusalsNameTheirReasonAndPlace) {
    // Neither part is complete: head ends in a comma and rest has no closing brace, so that each
    // case can put its own members between them and decide how the text ends.
    const std::string rest = R"("tracks":[],"containsAi":false,"aiTracks":[],"audio":[],"app":"X","created":"c")";
    const std::string head = R"({"format":"f","title":"t","artist":"a",)";
    // Columns count from 1, and head is 39 characters long. "tempo":65536 adds 13, so the error
    // stands at 52, the number's last digit. A bad difficulty is reported at 146 instead, which is
    // the closing brace: 39 + 10 for the tempo + 17 for the difficulty + 79 for rest + 1. The same
    // goes for original and tags, while lessons fails at its value. With a bad description and no
    // tempo, the missing tempo is what gets named.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"[]", "invalid type: sequence, expected struct PackageMeta at line 1 column 1"},
        {head + R"("tempo":65536,)" + rest + "}", "invalid value: integer `65536`, expected u16 at line 1 column 52"},
        {head + R"("tempo":-1,)" + rest + "}", "invalid value: integer `-1`, expected u16 at line 1 column 49"},
        {head + R"("tempo":120.5,)" + rest + "}", "invalid type: floating point `120.5`, expected u16 at line 1 column 52"},
        {head + R"("tempo":1,"difficulty":256,)" + rest + "}",
         "invalid value: integer `256`, expected u8 at line 1 column 146"},
        {head + R"("tempo":1,"original":null,)" + rest + "}",
         "invalid type: null, expected a boolean at line 1 column 145"},
        {head + R"("tempo":1,"tags":[],"tags":[],)" + rest + "}", "duplicate field `tags` at line 1 column 149"},
        {head + R"("tempo":1,"lessons":null,)" + rest + "}", "invalid type: null, expected a sequence at line 1 column 63"},
        {head + R"("title":"u",)" + rest + "}", "duplicate field `title` at line 1 column 46"},
        {head + R"("description":5,)" + rest + "}", "missing field `tempo` at line 1 column 135"},
        {R"({"title":"t"})", "missing field `format` at line 1 column 13"},
        {head + R"("tempo":1,"tracks":[["a","b",6]],"containsAi":false,"aiTracks":[],"audio":[],"app":"X","created":"c"})",
         "invalid length 3, expected struct TrackMeta with 4 elements at line 1 column 70"},
        {head + R"("tempo":1,"tracks":[5],"containsAi":false,"aiTracks":[],"audio":[],"app":"X","created":"c"})",
         "invalid type: integer `5`, expected struct TrackMeta at line 1 column 60"},
        {head + R"("tempo":1,)" + rest + "}x", "trailing characters at line 1 column 130"},
        {"  [1]", "invalid type: sequence, expected struct PackageMeta at line 1 column 3"},
        {head + R"("tempo":1,"tracks":[[)", "EOF while parsing a list at line 1 column 60"},
        {head + R"("tempo":1,)" + rest, "EOF while parsing an object at line 1 column 128"},
    };
    for (const auto& c : cases) {
        const auto m = read_package_meta(c.text);
        ASSERT_FALSE(m) << c.text;
        EXPECT_EQ(m.error(), c.error) << c.text;
    }
}

}  // namespace
}  // namespace ortle::desktop::package_meta_test

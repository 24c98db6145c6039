/*
 * Reads records from JSON arrays, where an element's place stands for its key. The describe_json
 * overloads give the member order and defaults; read_text then works straight from text, and
 * read_value from a tree that parse_text built. The two word a short array alike but differ on
 * surplus elements, and text errors alone carry a line and column. The last test turns to a record
 * whose members have defaults and to the exact positions in text errors.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ortle/json/record/record.hpp"

namespace pos {
namespace json = ortle::json;

// Eight members: the first three have defaults, the fourth has none.
struct TrackPatch {
    std::optional<std::string> name;
    std::optional<std::string> color;
    // A Patch takes its default when its element is missing, although its field has no defaulted()
    // mark. The plain optionals after it do not.
    json::Patch<std::string> group;
    std::optional<bool> mute;
    std::optional<bool> solo;
    std::optional<double> volume;
    std::optional<double> pan;
    std::optional<bool> armed;
};
// The order of the fields decides which array element each member reads, so moving one changes the
// positional form. The name given here, not the C++ one, appears in the messages.
inline auto describe_json(json::Tag<TrackPatch>) {
    return json::record<TrackPatch>(
        "AudioTrackPatch", json::field("name", &TrackPatch::name).defaulted(),
        json::field("color", &TrackPatch::color).defaulted(), json::field("group", &TrackPatch::group),
        json::field("mute", &TrackPatch::mute), json::field("solo", &TrackPatch::solo),
        json::field("volume", &TrackPatch::volume), json::field("pan", &TrackPatch::pan),
        json::field("armed", &TrackPatch::armed));
}

struct VolumeChange {
    double at = 0;
    float gain = 0;
};
inline auto describe_json(json::Tag<VolumeChange>) {
    return json::record<VolumeChange>("VolumeChange", json::field("at", &VolumeChange::at),
                                      json::field("gain", &VolumeChange::gain));
}

struct One {
    std::uint8_t strings = 0;
};
inline auto describe_json(json::Tag<One>) { return json::record<One>("One", json::field("strings", &One::strings)); }

struct Format {
    std::uint32_t format = 0;
    std::string title;
};
inline auto describe_json(json::Tag<Format>) {
    return json::record<Format>("Project", json::field("format", &Format::format).defaulted(),
                                json::field("title", &Format::title).defaulted())
        .all_defaulted();
}

}  // namespace pos

using namespace ortle::json;

TEST(Positional, CountsAndTexts) {
    struct Case {
        std::string text;
        std::string value_message;
    };
    // From a value tree (no position).
    const std::vector<Case> tree = {
        {R"(["Vox", "red"])", "invalid length 3, expected struct AudioTrackPatch with 8 elements"},
        {R"(["Vox", "red", null, true, true, 1, 0])", "invalid length 7, expected struct AudioTrackPatch with 8 elements"},
        {R"(["Vox", "red", null, true, true, 1, 0, true, 9])", "invalid length 9, expected fewer elements in array"},
        {"[]", "invalid length 3, expected struct AudioTrackPatch with 8 elements"},
    };
    // A short array is reported with the index of the first member that has neither an element nor
    // a default. For [] the first three members are filled by default and mute, index 3, is not,
    // hence length 3. With seven elements armed is missing, hence length 7.
    for (const auto& c : tree)
        EXPECT_EQ(read_value<pos::TrackPatch>(*parse_text(c.text)).error(), c.value_message) << c.text;
    // A null element still takes its place in the count, leaving the optional empty. The whole
    // numbers 1 and 0 are accepted for the double members.
    auto full = read_value<pos::TrackPatch>(*parse_text(R"(["Vox", null, "g", null, true, 1, 0, null])"));
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(*full->name, "Vox");
    EXPECT_FALSE(full->color);
    EXPECT_EQ(full->group.value(), "g");

    // With no defaults the first missing index equals the count given, 1, and the column is that
    // of the closing bracket.
    EXPECT_EQ(read_text<pos::VolumeChange>("[1.5]").error(),
              "invalid length 1, expected struct VolumeChange with 2 elements at line 1 column 5");
    EXPECT_EQ(read_text<pos::One>("[]").error(), "invalid length 0, expected struct One with 1 element at line 1 column 2");
    // Text reading stops at the surplus element, the 2 in column 5. The tree read below reports
    // the full length instead.
    EXPECT_EQ(read_text<pos::One>("[1, 2]").error(), "trailing characters at line 1 column 5");
    EXPECT_EQ(read_value<pos::One>(*parse_text("[1, 2]")).error(), "invalid length 2, expected fewer elements in array");
    EXPECT_EQ(read_text<pos::One>("5").error(), "invalid type: integer `5`, expected struct One at line 1 column 1");
}

TEST(Positional, DefaultedRecordsAndTextPositions) {
    // Both members have defaults, so neither form needs any content.
    EXPECT_TRUE(read_text<pos::Format>("[]"));
    EXPECT_TRUE(read_text<pos::Format>("{}"));
    EXPECT_EQ(read_text<pos::Format>("[1, \"t\", 3]").error(), "trailing characters at line 1 column 10");
    // Fourteen bytes: an opening brace, "format", a colon, a space, 1, a comma and the brace.
    EXPECT_EQ(read_text<pos::Format>("{\"format\": 1,}").error(), "trailing comma at line 1 column 14");
    EXPECT_EQ(read_text<pos::Format>("").error(), "EOF while parsing a value at line 1 column 0");
    EXPECT_EQ(read_text<pos::Format>("\xef\xbb\xbf{}").error(), "expected value at line 1 column 1");
    // A whole value does not help: 1.0 is a float and u32 refuses it. Column 15 is the last byte
    // of the number, after eleven bytes up to the colon and a space.
    EXPECT_EQ(read_text<pos::Format>("{\n  \"format\": 1.0\n}").error(),
              "invalid type: floating point `1.0`, expected u32 at line 2 column 15");
    EXPECT_EQ(read_text<pos::Format>("{\"format\": 1}\n").value().format, 1u);
    // White space may follow the value, as in the line above, but a second value may not.
    EXPECT_EQ(read_text<pos::Format>("{\"format\": 1}\n\n{").error(), "trailing characters at line 3 column 1");
    EXPECT_EQ(read_text<pos::Format>("{\"title\": \"a\",\n").error(), "EOF while parsing a value at line 2 column 0");
}

/*
 * Checks two restrictions that a description can add: an upper length for a list, and union tags
 * given by name only. Texts are read straight from text, from a parsed tree and through buffered
 * content, and the three paths must agree on the outcome. The wording is the same as well, with
 * text reads adding a line and column. The union part compares a restricted union with one that
 * also takes a variant's index.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json_test_records.hpp"

// Lists of bounded length and union tags that take names only.

using namespace ortle::json;

namespace demo {
namespace json = ortle::json;

struct Bounded {
    std::vector<std::uint64_t> ids;
    std::vector<std::vector<std::uint8_t>> rows;
};
inline auto describe_json(json::Tag<Bounded>) {
    // The second argument of ListAtMost is the codec for the items, which is why a bad id is
    // reported as "expected usize". The limit on rows covers the outer list alone, not the length
    // of a row.
    return json::record<Bounded>("Bounded", json::field("ids", &Bounded::ids).defaulted().with<json::ListAtMost<3, json::Usize>>(),
                                 json::field("rows", &Bounded::rows).defaulted().with<json::ListAtMost<1>>());
}

}  // namespace demo

TEST(RecordRead, BoundedListsAreCountedAndRefusedOnEveryPath) {
    struct Case {
        const char* text;
        const char* error;  // "" when it reads
    };
    const Case cases[] = {
        {R"({"ids": [1, 2, 3], "rows": [[7]]})", ""},
        {R"({"ids": []})", ""},
        // Items past the limit are counted, not read: a bad one there does not change the text.
        {R"({"ids": [1, 2, 3, 4, "x"]})", "invalid length 5, expected at most 3 elements"},
        {R"({"rows": [[1], [2, 3]]})", "invalid length 2, expected at most 1 element"},
        {R"({"ids": [1, -2, 3, 4]})", "invalid value: integer `-2`, expected usize"},
        {R"({"ids": 5})", "invalid type: integer `5`, expected a sequence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Parsing first shows that the text is well-formed JSON, so a refusal further down comes
        // from the record's rules.
        const auto value = parse_text(c.text);
        ASSERT_TRUE(value);
        const auto from_text = read_text<demo::Bounded>(c.text);
        const auto from_value = read_value<demo::Bounded>(*value);
        const auto from_buffered = read_buffered_text<demo::Bounded>(c.text);
        if (*c.error == '\0') {
            ASSERT_TRUE(from_text) << from_text.error();
            ASSERT_TRUE(from_value) << from_value.error();
            ASSERT_TRUE(from_buffered) << from_buffered.error();
            // Bounded has no operator==, so the paths are compared through their written form.
            EXPECT_EQ(write_compact(*from_text), write_compact(*from_value));
            EXPECT_EQ(write_compact(*from_buffered), write_compact(*from_value));
            continue;
        }
        ASSERT_FALSE(from_text);
        ASSERT_FALSE(from_value);
        ASSERT_FALSE(from_buffered);
        EXPECT_EQ(from_value.error(), c.error);
        EXPECT_EQ(from_buffered.error(), c.error);
        // rfind with start 0 matches at the beginning only, so this tests for a prefix. The column
        // is left open, as the table does not list it.
        EXPECT_EQ(from_text.error().rfind(std::string(c.error) + " at line 1 column ", 0), 0u) << from_text.error();
    }
    // The loop shows that the paths agree with each other; this checks the content itself, at the
    // full length of three.
    const auto three = read_text<demo::Bounded>(R"({"ids": [1, 2, 3]})");
    ASSERT_TRUE(three);
    EXPECT_EQ(three->ids, (std::vector<std::uint64_t>{1, 2, 3}));
}

namespace demo {

// Comparing two variants needs operator== on each alternative, even on one without members.
struct Pad {
    friend bool operator==(const Pad&, const Pad&) = default;
};
struct Lead {
    std::uint8_t port = 0;
    friend bool operator==(const Lead&, const Lead&) = default;
};
inline auto describe_json(json::Tag<Lead>) { return json::record<Lead>("Lead", json::field("port", &Lead::port)); }
using Synth = std::variant<Pad, Lead>;
// Variants are numbered in the order of the std::variant, so index 1 means Lead.
inline auto describe_json(json::Tag<Synth>) {
    return json::internally_tagged<Synth>("Synth", "type", json::unit<Pad>("pad"), json::fields<Lead>("lead"))
        .names_only();
}

}  // namespace demo

TEST(RecordRead, NamesOnlyTagsRefuseVariantIndexes) {
    // Buffered content takes a variant's index in place of its name, unless the union asks for names.
    const auto indexed = parse_buffered_text(R"({"type": 1, "port": 3})");
    ASSERT_TRUE(indexed);
    // Index 1 selects MidiOut, and the channel, which has no key here, stays empty.
    const auto midi = read_buffered<jt::SoundSource>(*indexed);
    ASSERT_TRUE(midi) << midi.error();
    EXPECT_EQ(*midi, (jt::SoundSource{jt::MidiOut{3, std::nullopt}}));
    EXPECT_EQ(read_buffered<demo::Synth>(*indexed).error(), "invalid type: integer `1`, expected variant identifier");
    // In the array form the tag is the first element and the fields follow, so the 1 is taken as
    // the tag.
    EXPECT_EQ(read_buffered_text<demo::Synth>(R"([1, 3])").error(), "invalid type: integer `1`, expected variant identifier");
    // The tag may come after the fields it decides about, because buffered content is complete
    // before the variant is chosen.
    const auto named = read_buffered_text<demo::Synth>(R"({"port": 3, "type": "lead"})");
    ASSERT_TRUE(named) << named.error();
    EXPECT_EQ(*named, demo::Synth{demo::Lead{3}});
    EXPECT_EQ(read_text<demo::Synth>(R"({"type": 0})").error(), "invalid type: integer `0`, expected variant identifier at line 1 column 10");
}

// Wrappers written as their member, newtype content with its own codec, and the finite-float
// and pair codecs.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ortle/json/record/record.hpp"

namespace wrapped {

struct Ratio {
    float factor = 1.0f;
    bool operator==(const Ratio&) const = default;
};
struct Off {
    // Comparing two Choice values needs an equality on each alternative, even one without members.
    bool operator==(const Off&) const = default;
};
using Choice = std::variant<Ratio, Off>;
inline auto describe_json(ortle::json::Tag<Choice>) {
    namespace json = ortle::json;
    // A Ratio is written as its bare factor under the tag, as in {"Ratio":0.1}; Off has no
    // content, so it is just the string "Off".
    return json::externally_tagged<Choice>("Choice", json::newtype("Ratio", &Ratio::factor).with<json::FiniteF32>(),
                                           json::unit<Off>("Off"));
}
// A struct around the union, written as the union itself.
struct Holder {
    Choice choice;
    bool operator==(const Holder&) const = default;
};
// Adds no layer of its own: a Holder reads and writes exactly as its Choice does.
inline auto describe_json(ortle::json::Tag<Holder>) { return ortle::json::transparent(&Holder::choice); }

struct Places {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> notes;
    bool operator==(const Places&) const = default;
};
inline auto describe_json(ortle::json::Tag<Places>) {
    namespace json = ortle::json;
    // The codec nests as the type does, so Usize handles both numbers of each pair, and a pair is
    // an array of two.
    return json::record<Places>(
        "Places", json::field("notes", &Places::notes).with<json::ListOf<json::PairOf<json::Usize>>>());
}

}  // namespace wrapped

namespace {

using namespace ortle;

// Runs one text through the value, buffered and direct readers; an error text comes back only when
// all three refuse it. The text must be valid JSON, since the parsed value is dereferenced
// unchecked.
template <class T>
std::string error_of(const std::string& text) {
    auto value = json::parse_text(text);
    auto v = json::read_value<T>(*value);
    auto b = json::read_buffered_text<T>(text);
    auto t = json::read_text<T>(text);
    if (v || b || t) return "OK";
    EXPECT_EQ(v.error(), b.error()) << text;
    return v.error();
}

TEST(WrapperCodecs, TransparentWrapperAndNewtypeCodec) {
    EXPECT_EQ(json::write_compact(wrapped::Holder{wrapped::Ratio{0.1f}}), R"({"Ratio":0.1})");
    EXPECT_EQ(json::write_compact(wrapped::Holder{wrapped::Off{}}), "\"Off\"");
    auto back = json::read_text<wrapped::Holder>(R"({"Ratio": 0.1})");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, wrapped::Holder{wrapped::Ratio{0.1f}});
    // The largest float is about 3.4028e38, so 3.4e38 still fits and 3.5e38 does not.
    EXPECT_EQ(error_of<wrapped::Holder>(R"({"Ratio": 3.4e38})"), "OK");
    EXPECT_EQ(error_of<wrapped::Holder>(R"({"Ratio": 3.5e38})"), "invalid value: floating point `3.5e+38`, expected f32");
    // Column 15 is the last character of the number, which starts at column 11.
    EXPECT_EQ(json::read_text<wrapped::Holder>(R"({"Ratio": -1e39})").error(),
              "invalid value: floating point `-1e+39`, expected f32 at line 1 column 15");
    EXPECT_EQ(error_of<wrapped::Holder>(R"({"Ratio": null})"), "invalid type: null, expected f32");
    // Infinity is written as null, which reading refuses, so it does not round-trip.
    EXPECT_EQ(json::write_compact(wrapped::Holder{wrapped::Ratio{std::numeric_limits<float>::infinity()}}),
              R"({"Ratio":null})");
}

TEST(WrapperCodecs, PairsWithTheirOwnElementCodec) {
    EXPECT_EQ(json::write_compact(wrapped::Places{{{3, 1}, {0, 2}}}), R"({"notes":[[3,1],[0,2]]})");
    EXPECT_EQ(error_of<wrapped::Places>(R"({"notes": [[3, -1]]})"), "invalid value: integer `-1`, expected usize");
    EXPECT_EQ(error_of<wrapped::Places>(R"({"notes": [[3]]})"), "invalid length 1, expected a tuple of size 2");
    EXPECT_EQ(error_of<wrapped::Places>(R"({"notes": [[]]})"), "invalid length 0, expected a tuple of size 2");
    EXPECT_EQ(error_of<wrapped::Places>(R"({"notes": [{}]})"), "invalid type: map, expected a tuple of size 2");
    // The two readers word an overlong pair differently, so each is checked by itself; error_of
    // would fail on the mismatch.
    auto value = json::parse_text(R"({"notes": [[1, 2, 3]]})");
    EXPECT_EQ(json::read_value<wrapped::Places>(*value).error(), "invalid length 3, expected fewer elements in array");
    EXPECT_EQ(json::read_buffered_text<wrapped::Places>(R"({"notes": [[1, 2, 3]]})").error(),
              "invalid length 3, expected 2 elements in sequence");
}

}  // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ortle/json/json.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/record/written.hpp"
#include "ortle/json/write/block_writer.hpp"

using namespace ortle::json;

namespace {

std::string f64_text(double x) {
    std::string s;
    append_f64(s, x);
    return s;
}

std::string f32_text(float x) {
    std::string s;
    append_f32(s, x);
    return s;
}

}  // namespace

TEST(FloatText, DoubleLayout) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {3.0, "3.0"},
        {120.0, "120.0"},
        {2.5, "2.5"},
        {123.25, "123.25"},
        {0.25, "0.25"},
        {0.1, "0.1"},
        {0.001, "0.001"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {0.00000015, "1.5e-7"},
        {2.5e-7, "2.5e-7"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.2345e20, "1.2345e+20"},
        {2.5e20, "2.5e+20"},
        {-1500.0, "-1500.0"},
        {123456789.125, "123456789.125"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& [x, text] : cases) EXPECT_EQ(f64_text(x), text) << text;
}

TEST(FloatText, FloatLayoutUsesItsOwnDigitsAndWindow) {
    const std::vector<std::pair<float, std::string>> cases = {
        {0.1f, "0.1"},
        {0.000001f, "0.000001"},
        {0.0000001f, "1e-7"},
        {1e12f, "1000000000000.0"},
        {1e13f, "1e+13"},
        {3.0f, "3.0"},
        {-0.0f, "-0.0"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
    };
    for (const auto& [x, text] : cases) EXPECT_EQ(f32_text(x), text) << text;
    // Through the value form a float is widened exactly.
    EXPECT_EQ(write_compact(Value(0.1f)), "0.10000000149011612");
}

TEST(StringText, EscapesOnlyQuoteBackslashAndControls) {
    std::string s;
    append_string(s, std::string("\"\\/\b\f\n\r\t\x01\x0b\x1f\x7f\xc3\xa9", 14) + std::string(1, '\0'));
    EXPECT_EQ(s, "\"\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u000b\\u001f\x7f\xc3\xa9\\u0000\"");
}

TEST(Writers, CompactPrettyAndEmptyContainers) {
    const Value v = Object{{"chapters", Array{Object{{"space", 4}, {"at", 1.5}}}},
                           {"empty", Array{}},
                           {"none", Object{}},
                           {"n", nullptr}};
    EXPECT_EQ(write_compact(v), R"({"chapters":[{"at":1.5,"space":4}],"empty":[],"n":null,"none":{}})");
    EXPECT_EQ(write_pretty(v),
              "{\n"
              "  \"chapters\": [\n"
              "    {\n"
              "      \"at\": 1.5,\n"
              "      \"space\": 4\n"
              "    }\n"
              "  ],\n"
              "  \"empty\": [],\n"
              "  \"n\": null,\n"
              "  \"none\": {}\n"
              "}");
    EXPECT_EQ(write_pretty(Value(Array{})), "[]");
    EXPECT_EQ(write_pretty(Value(Array{1, 2})), "[\n  1,\n  2\n]");
}

TEST(Writers, PrettyAtANestingLevel) {
    std::string out = "x";
    PrettyWriter w(out, 1);
    w.begin_object();
    w.key("a");
    w.u64(1);
    w.end_object();
    EXPECT_EQ(out, "x{\n    \"a\": 1\n  }");
}

TEST(ValueTree, ObjectOrderAndReplacement) {
    Object o;
    o.insert("b", 1);
    o.insert("a", 2);
    o.insert("B", 3);
    o.insert("a", 4);
    EXPECT_EQ(write_compact(Value(o)), R"({"B":3,"a":4,"b":1})");
    EXPECT_TRUE(o.erase("b"));
    EXPECT_FALSE(o.erase("b"));
    EXPECT_EQ(o.find("a")->as_u64() ? *o.find("a")->as_u64() : 0u, 4u);
    EXPECT_EQ(Value(-3).kind(), Kind::I64);
    EXPECT_EQ(Value(3).kind(), Kind::U64);
    EXPECT_TRUE(Value(std::nan("")).is_null());
    Value copy = Value(o);
    o.insert("z", 1);
    EXPECT_EQ(copy.as_object()->size(), 2u);
}

// The value builder against objects put together key by key: members given in any order, a
// repeated key (the last value wins), runs of objects with the same keys, a long object given
// backwards, the empty key, long and escaped keys, and objects inside objects and lists. Its
// tree writes as a compact writer walking the tree writes it.
TEST(ValueTree, BuilderOrdersMembersAsObjectsDo) {
    using Members = std::vector<std::pair<std::string, std::uint64_t>>;
    std::vector<Members> objects;
    for (std::uint64_t i = 0; i < 3; ++i) objects.push_back({{"length", i}, {"at", i + 1}, {"key", i + 2}, {"velocity", i}});
    objects.push_back({{"at", 1}, {"length", 2}, {"key", 3}, {"velocity", 4}});  // as many, in another order
    objects.push_back({{"b", 1}, {"a", 2}, {"b", 3}});
    objects.push_back({{"at", 1}, {"length", 2}, {"key", 3}});
    Members backwards;
    for (std::uint64_t i = 40; i-- > 0;) backwards.push_back({"k" + std::to_string(i % 37), i});
    objects.push_back(backwards);
    objects.push_back({{"", 1}, {"a fairly long key name", 2}, {"quote\"d", 3}, {"B", 4}, {"\xc3\xa9", 5}, {"a", 6}});
    objects.push_back({});

    ValueBuilder b;
    b.begin_array();
    Array expected;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        b.begin_object();
        Object o;
        for (const auto& [k, v] : objects[i]) {
            b.key(k);
            b.u64(v);
            o.insert(k, v);
        }
        if (i + 2 < objects.size()) {
            b.end_object();
            expected.push_back(std::move(o));
            continue;
        }
        b.key("inner");
        b.begin_object();
        b.key("z");
        b.begin_array();
        b.f64(0.5);
        b.end_array();
        b.key("y");
        b.null();
        b.end_object();
        o.insert("inner", Object{{"z", Array{0.5}}, {"y", nullptr}});
        b.end_object();
        expected.push_back(std::move(o));
    }
    b.end_array();
    const Value built = b.take();
    EXPECT_EQ(built, Value(expected));

    std::string walked;
    CompactWriter w(walked);
    write_value(w, built);
    EXPECT_EQ(write_compact(built), walked);
    EXPECT_EQ(write_compact(Value(Object{{"b", 1}, {"a", Array{Object{}, Array{}}}})), R"({"a":[{},[]],"b":1})");
}

// A value written once goes into a larger compact text as the whole would have been written: at
// the start of a list, after a comma, after a key.
TEST(Written, JoinsAsTheWholeWouldBeWritten) {
    const std::vector<std::vector<int>> lists = {{1, 2}, {}, {3}};
    std::vector<Written> parts;
    for (const auto& l : lists) parts.push_back(Written::of(l));
    EXPECT_EQ(write_compact(parts), write_compact(lists));
    EXPECT_EQ(write_compact(std::pair(parts[0], std::string("x"))), R"([[1,2],"x"])");
    EXPECT_EQ(parts[2].text(), "[3]");
    EXPECT_EQ(Written().text(), "null");
    EXPECT_EQ(Written::value_form_of(0.1f).text(), "0.10000000149011612");
    EXPECT_EQ(Written::of(0.1f).text(), "0.1");
}

// A list held in runs of its items writes as the whole list, empty runs and all, in one string
// and in pieces; a run's own text is its items without the brackets.
TEST(Written, ItemRunsJoinAsTheWholeList) {
    const std::vector<int> all = {1, 2, 3, 4, 5};
    const std::span<const int> items(all);
    const WrittenItems runs{{Written::items_of(items.first(0)), Written::items_of(items.first(2)),
                             Written::items_of(items.subspan(2, 0)), Written::items_of(items.subspan(2))}};
    EXPECT_EQ(runs.runs[1].text(), "1,2");
    EXPECT_EQ(runs.runs[0].text(), "");
    EXPECT_EQ(write_compact(runs), write_compact(all));
    EXPECT_EQ(write_compact(std::pair(runs, runs)), write_compact(std::pair(all, all)));
    EXPECT_EQ(write_compact_pieces(std::pair(runs, 0)).join(), R"([[1,2,3,4,5],0])");
    EXPECT_EQ(write_compact(WrittenItems{{Written::items_of(items.first(0))}}), "[]");
}

// Written in pieces, a text shares each written value's own text (no copy) and joins to the
// bytes the whole gives; the writer's own bytes around them are pieces between.
TEST(Written, PiecesShareTheWrittenTexts) {
    const std::vector<std::vector<int>> lists = {{1, 2}, {}, {3}};
    std::vector<Written> parts;
    for (const auto& l : lists) parts.push_back(Written::of(l));
    const std::pair<std::vector<Written>, std::string> whole{parts, "x"};
    const PiecedText pieces = write_compact_pieces(whole);
    EXPECT_EQ(pieces.join(), R"([[[1,2],[],[3]],"x"])");
    EXPECT_EQ(pieces.size(), pieces.join().size());
    EXPECT_EQ(pieces.join(), write_compact(whole));
    // "[[", the three texts with the commas between, and "],\"x\"]".
    ASSERT_EQ(pieces.pieces().size(), 7u);
    for (std::size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(pieces.pieces()[1 + 2 * i], parts[i].piece()) << i;
    EXPECT_EQ(*pieces.pieces()[0], "[[");
    EXPECT_EQ(*pieces.pieces()[6], "],\"x\"]");
    EXPECT_EQ(write_compact_pieces(Written()).join(), "null");
    EXPECT_TRUE(PiecedText().empty());
}

namespace {

struct Member {
    std::string name;
    std::optional<double> gain;
    float level = 0;
    std::int64_t offset = 0;
    std::uint64_t count = 0;
    bool on = false;
    std::vector<std::string> tags;
    std::map<std::string, int> extra;
};

auto describe_json(Tag<Member>) {
    return record<Member>("Member", field("name", &Member::name), field("gain", &Member::gain),
                          field("level", &Member::level), field("offset", &Member::offset),
                          field("count", &Member::count), field("on", &Member::on),
                          field("tags", &Member::tags).omit_when_empty(), field("extra", &Member::extra));
}

}  // namespace

// The block writer gives the compact writer's bytes: strings around its short-copy length and
// past a quarter of its block, escapes in texts and keys, every float layout, written values,
// and a text many blocks long.
TEST(Writers, BlockWriterWritesWhatTheCompactWriterWrites) {
    std::vector<Member> members;
    const std::vector<std::string> names = {"",
                                            "a",
                                            std::string(31, 'x'),
                                            std::string(32, 'y'),
                                            std::string(33, 'z'),
                                            std::string(31, 'x') + "\"",
                                            "tab\there",
                                            std::string("nul\0byte", 8),
                                            "back\\slash",
                                            "caf\xc3\xa9 \x7f",
                                            std::string(16384, 'l'),
                                            std::string(16385, 'm'),
                                            std::string(70000, 'n') + "\n"};
    const std::vector<double> numbers = {0.0,   -0.0, 0.1, 1e-6, 1e15, 1e16, -1.7976931348623157e308, 5e-324,
                                         120.0, std::nan(""), std::numeric_limits<double>::infinity()};
    for (std::size_t i = 0; i < names.size(); ++i) {
        Member m;
        m.name = names[i];
        if (i % 3 != 0) m.gain = numbers[i % numbers.size()];
        m.level = i % 2 == 0 ? 0.1f : std::numeric_limits<float>::quiet_NaN();
        m.offset = i % 2 == 0 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(i);
        m.count = std::numeric_limits<std::uint64_t>::max() - i;
        m.on = i % 2 == 1;
        if (i % 4 == 1) m.tags = {names[i], "plain"};
        m.extra = {{names[i], 1}, {"key\"quoted", 2}};
        members.push_back(std::move(m));
    }
    for (const Member& m : members) EXPECT_EQ(write_compact_long(m), write_compact(m)) << m.name.substr(0, 40);
    // Each byte that needs an escape, and the bytes on either side of those, at every place of a
    // short string and of one just longer.
    for (const std::size_t length : {1, 7, 8, 9, 16, 31, 32, 33}) {
        for (std::size_t at = 0; at < length; ++at) {
            for (const char c : {'"', '\\', '\n', '\0', '\x1f', ' ', '!', '#', '[', ']', '\x7f', '\x80', '\xff'}) {
                std::string text(length, 'k');
                text[at] = c;
                const std::vector<std::string> both = {text, text};
                EXPECT_EQ(write_compact_long(both), write_compact(both)) << length << " " << at << " " << int(c);
            }
        }
    }
    for (const double x : numbers) EXPECT_EQ(write_compact_long(x), write_compact(x));
    EXPECT_EQ(write_compact_long(std::string("top")), "\"top\"");
    EXPECT_EQ(write_compact_long(std::vector<int>{}), "[]");

    // Long lists cross the block many times; nested empty containers and written pieces keep
    // their commas.
    std::vector<std::vector<Member>> lists;
    for (int k = 0; k < 40; ++k) lists.push_back(k % 5 == 0 ? std::vector<Member>{} : members);
    const std::string whole = write_compact(lists);
    ASSERT_GT(whole.size(), std::size_t{1} << 20);
    EXPECT_EQ(write_compact_long(lists), whole);
    EXPECT_EQ(write_compact_long(lists, whole.size()), whole);

    const std::vector<int> all = {1, 2, 3, 4, 5};
    const std::span<const int> items(all);
    const WrittenItems runs{{Written::items_of(items.first(0)), Written::items_of(items.first(2)),
                             Written::items_of(items.subspan(2))}};
    const auto with_pieces = std::pair(std::vector<Written>{Written::of(members[1]), Written(), Written::of(all)}, runs);
    EXPECT_EQ(write_compact_long(with_pieces), write_compact(with_pieces));
}

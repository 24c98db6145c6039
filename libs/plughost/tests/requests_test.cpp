/*
 * Pins down what a request may ask and how it is answered: the operation table, the exact
 * sentences sent back, and the readers that take typed members out of parsed JSON. Texts and
 * replies are compared character for character, so rewording one means changing it here as well.
 */
#include "ortle/plughost/protocol/requests.hpp"

#include <gtest/gtest.h>

#include <set>

#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"
#include "ortle/plughost/protocol/build_identity.hpp"

namespace ortle::plughost {
namespace {

// The names go into a set, so a name listed twice lowers the count of 22 just as a missing one
// does.
TEST(Requests, TheOperationTable) {
    std::set<std::string_view> names;
    std::set<std::string_view> need;
    std::set<std::string_view> desktop;
    for (const HostOp& op : host_ops()) {
        names.insert(op.name);
        if (op.needs_plugin) need.insert(op.name);
        if (op.sent_by_desktop) desktop.insert(op.name);
    }
    EXPECT_EQ(names.size(), 22u);
    EXPECT_EQ(need, (std::set<std::string_view>{"set", "params", "meters", "presets", "loadPreset", "getState", "setState",
                                                "openEditor", "editorOpen", "closeEditor", "latency"}));
    EXPECT_EQ(desktop.size(), 14u);
    EXPECT_FALSE(desktop.contains("listClasses"));
    EXPECT_NE(find_host_op("loadPreset"), nullptr);
    EXPECT_EQ(find_host_op("loadpreset"), nullptr);
    EXPECT_EQ(find_host_op("hello "), nullptr);
}

TEST(Requests, TheHostsOwnTextsQuoteWhatTheyName) {
    EXPECT_EQ(unknown_request_text("x"), "Unknown request \"x\".");
    EXPECT_EQ(unknown_request_text(""), "Unknown request \"\".");
    // The argument holds a real quote, backslash, newline and tab. Each comes back as a
    // two-character escape, so the sentence stays on one line.
    EXPECT_EQ(unknown_request_text("a\"b\\c\nd\te"), "Unknown request \"a\\\"b\\\\c\\nd\\te\".");
    EXPECT_EQ(cant_load_text("VST3"), "Can't load \"VST3\".");
    EXPECT_EQ(bad_request_text("EOF while parsing an object at line 1 column 1"),
              "bad request: EOF while parsing an object at line 1 column 1");
    EXPECT_EQ(json::write_compact(error_reply("No path.")), R"({"error":"No path.","ok":false})");
    EXPECT_EQ(json::write_compact(ok_reply()), R"({"ok":true})");
}

TEST(Requests, MembersOfTheWrongTypeCountAsMissing) {
    // The two raw strings join into one object. "big" is the largest unsigned 64-bit number, "max"
    // the largest signed one, and "over" is one more than "max".
    const json::Value r = *json::parse_text(
        R"({"t":"x","n":"3","i":44100,"f":44100.0,"neg":-5,"big":18446744073709551615,"frac":2.5,"b":true,"bs":"true",)"
        R"("max":9223372036854775807,"over":9223372036854775808,"s":[1]})");
    EXPECT_EQ(text_member(r, "t"), "x");
    EXPECT_EQ(text_member(r, "i"), std::nullopt);
    EXPECT_EQ(number_member(r, "i"), 44100.0);
    EXPECT_EQ(number_member(r, "f"), 44100.0);
    EXPECT_EQ(number_member(r, "neg"), -5.0);
    EXPECT_EQ(number_member(r, "n"), std::nullopt);
    EXPECT_EQ(whole_member(r, "i"), 44100u);
    EXPECT_EQ(whole_member(r, "big"), 18446744073709551615u);
    EXPECT_EQ(whole_member(r, "neg"), std::nullopt);
    EXPECT_EQ(whole_member(r, "f"), std::nullopt) << "a fraction, even .0, is no whole number";
    EXPECT_EQ(window_handle_member(r, "neg"), -5);
    EXPECT_EQ(window_handle_member(r, "max"), 9223372036854775807);
    // Zero stands for no handle: a value past the signed range, a fraction and an absent member
    // all give it, so callers can't tell these apart.
    EXPECT_EQ(window_handle_member(r, "over"), 0);
    EXPECT_EQ(window_handle_member(r, "frac"), 0);
    EXPECT_EQ(window_handle_member(r, "missing"), 0);
    EXPECT_EQ(bool_member(r, "b"), true);
    EXPECT_EQ(bool_member(r, "bs"), std::nullopt);
    EXPECT_EQ(json::write_compact(state_member(r, "s")), "[1]");
    EXPECT_TRUE(state_member(r, "missing").is_null());
    // Not an object: no members at all.
    EXPECT_EQ(text_member(json::Value("op"), "op"), std::nullopt);
}

TEST(Requests, TheBuildIdentityIsSixteenLowercaseHexDigits) {
    const std::string_view id = build_identity();
    // The size is asserted first because an empty identity would pass the loop without checking a
    // digit.
    ASSERT_EQ(id.size(), 16u);
    for (const char c : id) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << id;
}

}  // namespace
}  // namespace ortle::plughost

/*
 * Checks how read_health turns the server's health JSON into a record: which bodies it accepts,
 * the error text for the others, and what it keeps of the values. The tests call the reader
 * directly on literal bodies, so no server is involved.
 */
#include "ortle/aidi/health.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ortle::aidi {
namespace {

TEST(HealthReader, ReadsTheRecordsStrictly) {
    struct Case {
        const char* body;
        bool ok;
        const char* error;  // the start of the sentence, when not ok
    };
    // Unknown keys are ignored, but a repeated known key is an error, in the nested bundle records
    // too. Numbers are not converted: 1.0 is refused as a floating point value, and 4294967296 is
    // refused because it is one more than a u32 can hold.
    const Case cases[] = {
        {R"({"contract":1})", true, ""},
        {R"({"contract":1,"gpu":{"name":"A100"},"bundles":[],"profiles":["clean"],"other":3})", true, ""},
        {R"([1,"A100",[["n","v","render"]]])", true, ""},  // array forms, trailing optional left out
        {R"([1])", true, ""},
        {R"({"contract":2})", false, "contract 2 (this app speaks 1)"},
        {R"({"contract":1.0})", false, "invalid type: floating point `1.0`, expected u32"},
        {R"({"contract":-1})", false, "invalid value: integer `-1`, expected u32"},
        {R"({"contract":4294967296})", false, "invalid value: integer `4294967296`, expected u32"},
        {R"({"gpu":"A100"})", false, "missing field `contract`"},
        {R"({"contract":1,"contract":1})", false, "duplicate field `contract`"},
        {R"({"contract":1,"bundles":[{"name":"n","version":2,"kind":"render"}]})", false, "invalid type: integer `2`"},
        {R"({"contract":1,"bundles":[{"name":"n","version":"1","kind":"render","name":"m"}]})", false,
         "duplicate field `name`"},
        {R"({"contract":1,"profiles":[1]})", false, "invalid type: integer `1`"},
        {"", false, "EOF while parsing a value"},
        {R"({"contract":1} {})", false, "trailing characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto health = read_health(c.body);
        EXPECT_EQ(static_cast<bool>(health), c.ok) << (health ? "" : health.error());
        if (!health) {
            // Only the start is compared, as a message may go on with details such as the position
            // in the text.
            EXPECT_TRUE(health.error().starts_with(c.error)) << health.error();
        }
    }
}

// The gpu value has no fixed shape: here it is a string, elsewhere an object. The two bundles use
// the object form and the array form, and both must give the same kind of record.
TEST(HealthReader, KeepsGpuAsSentAndBundlesInOrder) {
    const auto health = read_health(
        R"({"contract":1,"gpu":"RTX","bundles":[{"name":"a","version":"1","kind":"render"},["b","2","tone"]],"profiles":["x","y"]})");
    ASSERT_TRUE(health) << health.error();
    EXPECT_EQ(health->gpu, json::Value(std::string("RTX")));
    ASSERT_EQ(health->bundles.size(), 2u);
    EXPECT_EQ(health->bundles[1], (BundleInfo{"b", "2", "tone"}));
    EXPECT_EQ(health->profiles, (std::vector<std::string>{"x", "y"}));
}

TEST(HealthReader, DecodesBytesThatAreNotUtf8AsReplacementCharacters) {
    // The literal is split after \xff because a hex escape takes every hex digit that follows, and
    // b is one. The expected text below is split for the same reason; its three bytes are U+FFFD
    // in UTF-8.
    const auto health = read_health("{\"contract\":1,\"gpu\":\"a\xff" "b\"}");
    ASSERT_TRUE(health) << health.error();
    EXPECT_EQ(health->gpu, json::Value(std::string("a\xEF\xBF\xBD" "b")));
}

}  // namespace
}  // namespace ortle::aidi

/*
 * Parses one small document and writes it back compactly; members come out sorted by key.
 */
#include <gtest/gtest.h>

#include "ortle/json/json.hpp"

using namespace ortle::json;

TEST(ValueText, Smoke) {
    auto v = parse_text(R"({"b": [1, -2, 3.5, true, null, "x\n"], "a": {}})");
    ASSERT_TRUE(v) << v.error();
    EXPECT_EQ(write_compact(*v), R"({"a":{},"b":[1,-2,3.5,true,null,"x\n"]})");
}

// Keys given twice under one member of a text's top-level object.
#include "ortle/json/read/repeated_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ortle::json {
namespace {

TEST(RepeatedKeys, UnderTheMemberEachOfItsMembersOnce) {
    struct Case {
        std::string text;
        bool member_twice;
        std::vector<RepeatedKey> within;
    };
    const Case cases[] = {
        {R"({"args":{"seq":1,"change":{"id":{"author":"a","n":1}}}})", false, {}},
        {R"({"args":{"seq":1,"seq":2}})", false, {{"seq", "seq"}}},
        {R"({"args":{"change":{"id":{"n":1,"n":2}}}})", false, {{"change", "n"}}},
        {R"({"args":{"changes":[{"seq":1,"seq":1},{"seq":2}]}})", false, {{"changes", "seq"}}},
        // Escapes are decoded before keys are compared.
        {R"({"args":{"c":{"n":1,"\u006e":2}}})", false, {{"c", "n"}}},
        {R"({"args":{"c":{"n\"":1,"n":2}}})", false, {}},
        // The same key in two objects, or in an array twice, is no repeat.
        {R"({"args":{"a":{"n":1},"b":{"n":2},"c":[{"n":1},{"n":1}]}})", false, {}},
        // Strings that look like keys or brackets do not count.
        {R"({"args":{"a":["{\"n\":1,\"n\":2}","}}]]"],"b":{"x":"n","n":1}}})", false, {}},
        // One entry per member, the first found: inner objects close first.
        {R"({"args":{"a":{"x":{"p":1,"p":2},"q":1,"q":2},"a":3,"b":{"r":1,"r":2}}})", false,
         {{"a", "p"}, {"b", "r"}}},
        // Only the member's last occurrence counts; the envelope's own keys and repeats in other
        // members are not looked at.
        {R"({"args":{"n":1,"n":2},"args":{"n":3}})", true, {}},
        {R"({"v":1,"v":1,"other":{"n":1,"n":2},"args":{"seq":1}})", false, {}},
        {R"({"args":5})", false, {}},
        {R"({"args":[{"n":1,"n":2}]})", false, {}},
        // Deep values are looked through.
        {R"({"args":{"deep":)" + std::string(100, '[') + R"({"k":1,"k":2})" + std::string(100, ']') + "}}", false,
         {{"deep", "k"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const RepeatsUnder found = repeated_keys_under(c.text, "args");
        EXPECT_EQ(found.member_twice, c.member_twice);
        EXPECT_EQ(found.within, c.within);
    }
}

}  // namespace
}  // namespace ortle::json

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ortle/json/record/record.hpp"

namespace demo {
namespace json = ortle::json;

struct Mix {
    double volume = 1.0;
    float pan = 0.0f;
    std::uint8_t color = 0;
    std::optional<std::string> label;
};
inline auto describe_json(json::Tag<Mix>) {
    return json::record<Mix>("Mix", json::field("volume", &Mix::volume).defaulted(),
                             json::field("pan", &Mix::pan).defaulted().omit_when_default(),
                             json::field("color", &Mix::color),
                             json::field("label", &Mix::label).omit_when_absent());
}

}  // namespace demo

using namespace ortle::json;

TEST(Record, Smoke) {
    demo::Mix m;
    m.color = 3;
    EXPECT_EQ(write_compact(m), R"({"volume":1.0,"color":3})");
    auto r = read_text<demo::Mix>(R"({"color": 256})");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "invalid value: integer `256`, expected u8 at line 1 column 13");
    EXPECT_EQ(read_text<demo::Mix>("{}").error(), "missing field `color` at line 1 column 2");
}

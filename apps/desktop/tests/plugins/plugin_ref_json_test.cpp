// A plug-in reference inside a JSON value (an effect's or a sound source's `plugin`), as the
// plug-in list's records carry it: an object in any key order or an array of at most six values,
// absent keys empty, a repeated key refused, null for no plug-in at all.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ortle/json/record/record.hpp"
#include "ortle/project/effects/effect_spec.hpp"

namespace ortle::desktop::plugin_ref_json_test {
namespace {

using project::PluginRef;

TEST(PluginRefJson, ObjectArrayNullAndRefusals) {
    struct Case {
        const char* text;
        bool valid;
        bool present;
        std::string cid;
        std::optional<std::string> state;
    };
    const std::vector<Case> cases = {
        {R"({"cid":"C","format":"vst3"})", true, true, "C", std::nullopt},
        {R"({"state":"s1","path":"/p","unknown":1})", true, true, "", "s1"},
        {R"(["vst3","/p","C","N","V","s2"])", true, true, "C", "s2"},
        {R"(["vst3","/p","C"])", true, true, "C", std::nullopt},
        {R"(null)", true, false, "", std::nullopt},
        {R"(["vst3","/p","C","N","V","s2","extra"])", false, false, "", std::nullopt},
        {R"({"cid":"a","cid":"b"})", false, false, "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = json::read_text<std::optional<PluginRef>>(c.text);
        ASSERT_EQ(read.has_value(), c.valid) << (read ? "" : read.error());
        if (!c.valid) continue;
        ASSERT_EQ(read->has_value(), c.present);
        if (!c.present) continue;
        EXPECT_EQ((*read)->cid, c.cid);
        EXPECT_EQ((*read)->state, c.state);
    }
}

}  // namespace
}  // namespace ortle::desktop::plugin_ref_json_test

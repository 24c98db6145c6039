/*
 * Runs JSON texts through ShareInfo and compares each outcome, which is either the full value
 * written back or the error sentence.
 */
#include "ortle/project/sharing/share_info.hpp"

#include <gtest/gtest.h>

#include "ortle/json/json.hpp"
#include "project_json_checks.hpp"

namespace ortle::project {
namespace {

TEST(ShareInfo, EveryFieldMayBeLeftOut) {
    // The value that results when nothing is given. Difficulty may also be null; the other fields
    // refuse null.
    constexpr const char* kNothing = R"({"description":"","difficulty":null,"tags":[],"original":false})";
    // Unknown members are ignored and strings keep their spaces. Arrays may stop early but not run
    // past four elements. Difficulty must fit in 8 bits, so 256 fails while 9 passes.
    testing::expect_value_outcomes<ShareInfo>({
        {"{}", kNothing},
        {"[]", kNothing},
        {R"({"difficulty": null, "rating": 5})", kNothing},
        {R"({"original": true, "tags": ["Blues", " slow "], "difficulty": 9, "description": "  x"})",
         R"({"description":"  x","difficulty":9,"tags":["Blues"," slow "],"original":true})"},
        {R"(["d", 3])", R"({"description":"d","difficulty":3,"tags":[],"original":false})"},
        {R"(["d", 3, [], true, 1])", "invalid length 5, expected fewer elements in array"},
        {R"({"description": null})", "invalid type: null, expected a string"},
        {R"({"tags": null})", "invalid type: null, expected a sequence"},
        {R"({"original": null})", "invalid type: null, expected a boolean"},
        {R"({"difficulty": 256})", "invalid value: integer `256`, expected u8"},
        {"null", "invalid type: null, expected struct ShareInfo"},
    });
}

}  // namespace
}  // namespace ortle::project

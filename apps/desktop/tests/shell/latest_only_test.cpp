// The transport reports' way to a page: one on its way at a time, the latest waiting.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/latest_only.hpp"

namespace ortle::desktop::latest_only_test {
namespace {

// One step: a report offered (its text) or the one on its way run (empty), and what runs then.
struct Step {
    std::string offered;
    std::optional<std::string> runs;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    bool in_flight_after;
};

TEST(LatestOnly, OneOnItsWayAndTheLatestWaiting) {
    const std::vector<Case> cases = {
        {"a report with none on its way runs at once", {{"a", "a"}}, true},
        {"the next runs once the first has run", {{"a", "a"}, {"", std::nullopt}, {"b", "b"}}, true},
        {"reports that come meanwhile wait, the latest replacing the others",
         {{"a", "a"}, {"b", std::nullopt}, {"c", std::nullopt}, {"", "c"}, {"", std::nullopt}},
         false},
        {"nothing waits once the last has run", {{"a", "a"}, {"", std::nullopt}}, false},
        {"a report that waited and ran leaves the way free after it",
         {{"a", "a"}, {"b", std::nullopt}, {"", "b"}, {"c", std::nullopt}, {"", "c"}, {"", std::nullopt}, {"d", "d"}},
         true},
    };
    for (const Case& c : cases) {
        LatestOnly way;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            const std::optional<std::string> runs = step.offered.empty() ? way.ran() : way.offer(step.offered);
            EXPECT_EQ(runs, step.runs) << c.name << ", step " << i;
        }
        EXPECT_EQ(way.in_flight(), c.in_flight_after) << c.name;
    }
}

}  // namespace
}  // namespace ortle::desktop::latest_only_test

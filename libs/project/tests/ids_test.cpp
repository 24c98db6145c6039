/*
 * Reads the number out of ids such as t-7, picks the next free id for a prefix and repairs lists
 * with empty or repeated ids. Ids without the exact prefix or a valid 64-bit number do not count
 * when the next number is chosen. That number is the largest in use plus one, until it would
 * overflow.
 */
#include "ortle/project/upkeep/ids.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ortle::project {
namespace {

TEST(Ids, NumberOfAnId) {
    EXPECT_EQ(id_number("t-007", "t-"), 7u);
    EXPECT_EQ(id_number("t-+3", "t-"), 3u);
    EXPECT_EQ(id_number("t-18446744073709551615", "t-"), 18446744073709551615u);
    for (const char* none : {"t-", "t-+", "t--1", "t-1a", "T-5", "t-18446744073709551616", "t-++1", "guitar"})
        EXPECT_FALSE(id_number(none, "t-")) << none;
}

TEST(Ids, NextFreeId) {
    const std::vector<std::string> buses{"b-1", "b-5", "drums"};
    EXPECT_EQ(next_free_id(buses, "b-"), "b-6");
    EXPECT_EQ(next_free_id(std::vector<std::string>{"guitar"}, "t-"), "t-1");
    EXPECT_EQ(next_free_id(std::vector<std::string>{"t-007", "T-9"}, "t-"), "t-8");
    // Past the largest number: the smallest number nobody holds.
    EXPECT_EQ(next_free_id(std::vector<std::string>{"t-18446744073709551615", "t-1", "t-3"}, "t-"), "t-2");
}

std::vector<std::string> repaired(std::vector<std::string> ids, std::string_view prefix) {
    std::vector<std::string*> refs;
    // These point into the vector, so it must not grow or shrink before the repair has written
    // through them.
    for (auto& id : ids) refs.push_back(&id);
    make_ids_unique(refs, prefix);
    return ids;
}

TEST(Ids, RepairOfRepeatedIds) {
    // The first holder keeps its id, and new numbers start above the largest in the whole list,
    // here the 7 at its end.
    EXPECT_EQ(repaired({"t-1", "", "t-1", "guitar", "t-7"}, "t-"),
              (std::vector<std::string>{"t-1", "t-8", "t-9", "guitar", "t-7"}));
    EXPECT_EQ(repaired({"", "x", "x"}, "t-"), (std::vector<std::string>{"t-1", "x", "t-2"}));
    EXPECT_EQ(repaired({"b-2", "b-2"}, "b-"), (std::vector<std::string>{"b-2", "b-3"}));
    // Numbers exhausted: still unique, in bounded time, however many repeats.
    std::vector<std::string> many(20000, "t-18446744073709551615");
    many.push_back("t-2");
    const auto fixed = repaired(many, "t-");
    EXPECT_EQ(fixed[0], "t-18446744073709551615");
    EXPECT_EQ(fixed[1], "t-1");
    EXPECT_EQ(fixed[2], "t-3");
    std::vector<std::string> sorted = fixed;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

}  // namespace
}  // namespace ortle::project

/*
 * Checks that a ReadBudget limits what read_text may build. The budget is not passed to the read:
 * it applies while the object is alive, so the scopes in these tests decide which reads it covers.
 * The texts turn a few bytes into much larger objects, which is the growth being charged. One test
 * compares reads with no budget, a large one and a small one; the other nests two budgets and uses
 * the outer one up.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ortle/json/record/budget.hpp"
#include "ortle/json/record/io.hpp"
#include "ortle/json/record/record.hpp"

// The memory budget of a read: every element of a list or map and every node of a value tree is
// charged before it is kept.

namespace read_budget_test {
namespace json = ortle::json;

// With a default on every member, the two bytes {} read as a whole Item, strings and vector
// included.
struct Item {
    std::string name;
    std::string kind;
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::vector<std::uint64_t> more;
};
inline auto describe_json(json::Tag<Item>) {
    return json::record<Item>("Item", json::field("name", &Item::name).defaulted(), json::field("kind", &Item::kind).defaulted(),
                              json::field("a", &Item::a).defaulted(), json::field("b", &Item::b).defaulted(),
                              json::field("more", &Item::more).defaulted());
}

struct Holder {
    std::vector<Item> items;
    std::map<std::string, Item> named;
    json::Value view;
};
inline auto describe_json(json::Tag<Holder>) {
    return json::record<Holder>("Holder", json::field("items", &Holder::items).defaulted(),
                                json::field("named", &Holder::named).defaulted(), json::field("view", &Holder::view).defaulted());
}

// Commas go between the copies only, so repeated("[", "1", 3, "]") gives [1,1,1] and a count of 0
// gives [].
std::string repeated(const std::string& open, const std::string& one, std::size_t count, const std::string& close) {
    std::string text = open;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += ',';
        text += one;
    }
    return text + close;
}

std::string named_items(std::size_t count) {
    std::string text = "{\"named\": {";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += ',';
        // The number makes the keys distinct, so each pair adds an entry of its own to the map.
        text += "\"k" + std::to_string(i) + "\": {}";
    }
    return text + "}}";
}

TEST(ReadBudget, EachKindOfGrowthIsChargedAndRefusedPastTheBudget) {
    constexpr std::size_t kCount = 4000;
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"a list of empty records", repeated("{\"items\": [", "{}", kCount, "]}")},
        {"a map of empty records", named_items(kCount)},
        {"a value tree of empty arrays", repeated("{\"view\": [", "[]", kCount, "]}")},
        {"a value tree of empty objects", repeated("{\"view\": {\"x\": [", "{\"k\": {}}", kCount, "]}}")},
    };
    for (const Case& c : cases) {
        // Without a budget, and within a large one, every text reads.
        EXPECT_TRUE(json::read_text<Holder>(c.text)) << c.what;
        {
            // The block ends this budget before the tight one is made, so the two do not nest.
            json::ReadBudget roomy(std::uint64_t{1} << 30);
            EXPECT_TRUE(json::read_text<Holder>(c.text)) << c.what;
            EXPECT_FALSE(roomy.over()) << c.what;
        }
        // A budget far below what the text asks for stops it with the budget's message.
        json::ReadBudget tight(kCount * 8);
        // The tight budget is 4000 * 8 = 32000. The two 64-bit integers of an Item alone take 16
        // bytes, so 4000 Items are at least 64000 bytes.
        const auto read = json::read_text<Holder>(c.text);
        ASSERT_FALSE(read) << c.what;
        EXPECT_NE(read.error().find(json::ReadBudget::spent_message()), std::string::npos) << c.what << ": " << read.error();
        EXPECT_TRUE(tight.over()) << c.what;
    }
}

TEST(ReadBudget, AnInnerBudgetEndsAndTheOuterOneGoesOn) {
    const std::string text = repeated("{\"items\": [", "{}", 100, "]}");
    // Room for 150 Items: one read of a hundred fits and leaves too little for another.
    json::ReadBudget outer(100 * sizeof(Item) + 100 * sizeof(Item) / 2);
    {
        // While it lives, the inner budget is the one that stops the read, and the refused read
        // does not push the outer one over.
        json::ReadBudget inner(10);
        EXPECT_FALSE(json::read_text<Holder>(text));
        EXPECT_TRUE(inner.over());
    }
    EXPECT_FALSE(outer.over());
    // The outer budget holds one read of the hundred items, not two.
    EXPECT_TRUE(json::read_text<Holder>(text));
    // The result of the read above is already destroyed, yet this read fails: a budget adds up
    // what was read and gets nothing back when values go away.
    EXPECT_FALSE(json::read_text<Holder>(text));
    EXPECT_TRUE(outer.over());
}

}  // namespace read_budget_test

// Listing a folder of the catalog and searching it by words.

#include <gtest/gtest.h>

#include "ortle/tabarea/listing.hpp"

namespace ortle::tabarea {
namespace {

// Popular Music/Rock holds two tabs and the folder Live with three; Themes one; the top one.
TabAreaCatalog sample() {
    Index index;
    index.format = 1;
    // A tab names its folder by position in this list, so the empty path, the top folder, is
    // number 3. "Popular Music" has no entry of its own and exists only as the start of longer
    // paths.
    index.folders = {{"Popular Music", "Rock"}, {"Popular Music", "Rock", "Live"}, {"Themes"}, {}};
    const auto tab = [](std::uint32_t f, std::string n, std::string t, std::string a, std::string i, int e) {
        return IndexTab{f, std::move(n), std::move(t), std::move(a), "Jo", std::move(i), "tabs/" + std::to_string(e) + ".kve"};
    };
    // The ids expected below are positions in this list: "Anthem" is fifth and gets id 4. It
    // stands after "Smoke" on purpose of the order check in the Rock listing.
    index.tabs = {tab(0, "Smoke", "Smoke on Water", "Deep", "Guitar", 0), tab(1, "Live One", "", "Deep", "Bass", 1),
                  tab(1, "Live Two", "", "Other", "", 2),           tab(1, "Live Three", "", "", "", 3),
                  tab(0, "Anthem", "Anthem", "Deep", "", 4),        tab(2, "Theme", "Main theme", "", "", 5),
                  tab(3, "Loose", "", "", "", 6)};
    auto catalog = build_tabarea_catalog(std::move(index));
    EXPECT_TRUE(catalog);
    // Dereferencing gives an lvalue, so without the move the catalog would be copied.
    return std::move(*catalog);
}

TEST(TabAreaListing, FoldersTabsAndTotals) {
    const TabAreaCatalog catalog = sample();
    auto top = list_tabarea_folder(catalog, {});
    ASSERT_TRUE(top);
    // A folder's count takes in everything below it: "Popular Music" holds no tab directly, yet
    // shows 2 from Rock plus 3 from Live.
    EXPECT_EQ(top->folders, (std::vector<TabAreaFolder>{{"Popular Music", 5}, {"Themes", 1}}));
    ASSERT_EQ(top->tabs.size(), 1u);
    EXPECT_EQ(top->tabs[0].name, "Loose");
    EXPECT_EQ(top->total, 7u);

    auto rock = list_tabarea_folder(catalog, {"Popular Music", "Rock"});
    ASSERT_TRUE(rock);
    EXPECT_EQ(rock->path, (std::vector<std::string>{"Popular Music", "Rock"}));
    EXPECT_EQ(rock->folders, (std::vector<TabAreaFolder>{{"Live", 3}}));
    ASSERT_EQ(rock->tabs.size(), 2u);
    // Tabs are not listed in id order: "Anthem" (4) comes before "Smoke" (0).
    EXPECT_EQ(rock->tabs[0], (TabAreaTab{4, "Anthem", "Anthem", "Deep", "Jo", ""}));
    EXPECT_EQ(rock->tabs[1].id, 0u);
    EXPECT_EQ(rock->total, 5u);
    // The archive entry, here tabs/5.kve, does not appear in the JSON.
    EXPECT_EQ(json::write_compact(*list_tabarea_folder(catalog, {"Themes"})),
              R"({"path":["Themes"],"folders":[],"tabs":[{"id":5,"name":"Theme","title":"Main theme","artist":"",)"
              R"("by":"Jo","instruments":""}],"total":1})");

    // In turn: wrong letter case, a tab's name used as a folder, a step below the deepest folder,
    // and a name that is nowhere.
    const std::vector<std::vector<std::string>> unknown = {
        {"popular music"}, {"Themes", "Theme"}, {"Popular Music", "Rock", "Live", "x"}, {"Nope"}};
    for (const auto& path : unknown) EXPECT_FALSE(list_tabarea_folder(catalog, path)) << path.front();
}

TEST(TabAreaSearchTest, WordsLimitsAndMore) {
    const TabAreaCatalog catalog = sample();
    struct Case {
        std::string query;
        std::uint32_t limit;
        std::vector<std::uint32_t> ids;
        bool more;
    };
    // Every word must be found, but each may match in a different field: "DEEP live" takes the
    // artist and the name of tab 1, while tab 2 fails on its artist. A query without words finds
    // nothing. `more` is set only when a match was left out, so "deep" with its three matches
    // gives false at limit 3 and true at 2 or 0.
    const Case cases[] = {
        {"   \t\u3000", 10, {}, false},
        {"deep", 10, {0, 1, 4}, false},
        {"DEEP live", 10, {1}, false},
        {"live live LIVE", 10, {1, 2, 3}, false},
        {"popular", 10, {0, 1, 2, 3, 4}, false},  // a category's name finds every tab below it
        {"guitar", 10, {}, false},                // the instruments are not searched
        {"tabs", 10, {}, false},                  // nor the archive entry
        {"ke on", 10, {0}, false},                // inside words
        {"t\u00A0deep", 10, {0, 4}, false},       // no-break space splits words
        {"deep", 3, {0, 1, 4}, false},
        {"deep", 2, {0, 1}, true},
        {"deep", 0, {}, true},
        {"zzz", 0, {}, false},
    };
    for (const Case& c : cases) {
        const TabAreaSearch result = search_tabarea_catalog(catalog, c.query, c.limit);
        std::vector<std::uint32_t> ids;
        for (const TabAreaHit& hit : result.hits) ids.push_back(hit.tab.id);
        // Comparing vectors also fixes the order of the hits, here ascending ids.
        EXPECT_EQ(ids, c.ids) << c.query << " limit " << c.limit;
        EXPECT_EQ(result.more, c.more) << c.query << " limit " << c.limit;
    }
    const TabAreaSearch one = search_tabarea_catalog(catalog, "live one", 5);
    ASSERT_EQ(one.hits.size(), 1u);
    // The path names the folders from the top down and leaves out the tab itself.
    EXPECT_EQ(one.hits[0].path, (std::vector<std::string>{"Popular Music", "Rock", "Live"}));
}

}  // namespace
}  // namespace ortle::tabarea

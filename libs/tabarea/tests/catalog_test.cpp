// The index reader and the catalog: which index texts are refused and with which sentence, the
// folder tree with its totals, the name and category orders, and the search texts.

#include <gtest/gtest.h>

#include <fstream>

#include "ortle/tabarea/catalog.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

namespace ortle::tabarea {
namespace {

// An index text with the given folders and tabs members.
std::string index_text(std::string_view folders, std::string_view tabs, std::string_view format = "1") {
    // The arguments go in as raw JSON, so a test can pass values of the wrong type or shape. The
    // text stays on one line as long as the arguments do.
    return std::string(R"({"format":)") + std::string(format) + R"(,"credit":"c","archive":"tabarea.zip","folders":)" +
           std::string(folders) + R"(,"tabs":)" + std::string(tabs) + "}";
}

// Joins the parser and the builder, so a test sees the error of whichever stage refuses first. No
// file is involved, and the messages therefore carry no path.
base::Result<TabAreaCatalog> build(const std::string& text) {
    auto index = parse_tabarea_index(text);
    if (!index) return base::fail(std::move(index).error());
    return build_tabarea_catalog(std::move(*index));
}

// Each text has one or more faults, and the expected sentence shows which is reported first. The
// order is the format, then the tabs by id, and within a tab the folder before the entry.
TEST(TabAreaIndex, RefusalsComeInTheirOrder) {
    struct Case {
        std::string text;
        std::string error;
    };
    // With three folders the positions 0 to 2 are valid, so f 3 is the first one refused. The
    // entry cases each break one part of the exact form: no digit, a letter among the digits,
    // upper case, a different head, or something after the ending.
    const Case cases[] = {
        {index_text("[[]]", "[]", "2"), "TabArea index format 2 (this build reads 1)"},
        // The format is checked before any tab.
        {index_text("[]", R"([{"f":0,"n":"a","e":"x"}])", "2"), "TabArea index format 2 (this build reads 1)"},
        {index_text(R"([[],["A"],["B"]])", R"([{"f":0,"n":"a","e":"tabs/1.kve"},{"f":3,"n":"b","e":"tabs/2.kve"}])"),
         "tab 1 names a missing folder"},
        // One tab: the folder before the entry; several: the lowest id first.
        {index_text("[[]]", R"([{"f":0,"n":"a","e":"tabs/1.kve"},{"f":9,"n":"b","e":"bad"},{"f":9,"n":"c","e":"tabs/3.kve"}])"),
         "tab 1 names a missing folder"},
        {index_text("[[]]", R"([{"f":0,"n":"a","e":"tabs/.kve"}])"), "tab 0 has an unexpected archive entry"},
        {index_text("[[]]", R"([{"f":0,"n":"a","e":"tabs/1.kve"},{"f":0,"n":"a","e":"tabs/12a.kve"}])"),
         "tab 1 has an unexpected archive entry"},
        {index_text("[[]]", R"([{"f":0,"n":"a","e":"Tabs/12.kve"}])"), "tab 0 has an unexpected archive entry"},
        {index_text("[[]]", R"([{"f":0,"n":"a","e":"tabs/12.KVE"}])"), "tab 0 has an unexpected archive entry"},
        {index_text("[[]]", R"([{"f":0,"n":"a","e":"tab/12.kve"}])"), "tab 0 has an unexpected archive entry"},
        {index_text("[[]]", R"([{"f":0,"n":"a","e":"tabs/12.kve/"}])"), "tab 0 has an unexpected archive entry"},
    };
    for (const Case& c : cases) {
        auto catalog = build(c.text);
        ASSERT_FALSE(catalog) << c.text;
        EXPECT_EQ(catalog.error(), c.error) << c.text;
    }
}

// These texts fail in the JSON reader, before the builder runs, so only the parser is called.
TEST(TabAreaIndex, ReaderRefusalsNameTheKey) {
    struct Case {
        std::string text;
        std::string starts;  // the reader's sentence, up to its position
    };
    // 4294967296 is 2 to the power 32, one more than a 32-bit unsigned position can hold, and -1
    // is just below its range. The last two cases give records as arrays that are one element
    // short.
    const Case cases[] = {
        {R"({"credit":"c","archive":"a","folders":[],"tabs":[]})", "missing field `format`"},
        {index_text("[[]]", R"([{"f":0,"e":"tabs/1.kve"}])"), "missing field `n`"},
        {index_text("[[]]", R"([{"n":"a","e":"tabs/1.kve"}])"), "missing field `f`"},
        {index_text("[[]]", R"([{"f":0,"n":"a"}])"), "missing field `e`"},
        {index_text("[[]]", R"([{"f":0,"n":"a","n":"b","e":"tabs/1.kve"}])"), "duplicate field `n`"},
        {R"({"format":1,"format":1,"credit":"c","archive":"a","folders":[],"tabs":[]})", "duplicate field `format`"},
        {index_text("[[]]", R"([{"f":4294967296,"n":"a","e":"tabs/1.kve"}])"), "invalid value: integer `4294967296`"},
        {index_text("[[]]", R"([{"f":-1,"n":"a","e":"tabs/1.kve"}])"), "invalid value: integer `-1`"},
        {index_text("[[]]", "[]") + " x", "trailing characters"},
        {index_text("[[]]", R"([[0,"a","","","",""]])"), "invalid length 6, expected struct IndexTab with 7 elements"},
        {R"([1,"c","a",[]])", "invalid length 4, expected struct Index with 5 elements"},
    };
    for (const Case& c : cases) {
        auto index = parse_tabarea_index(c.text);
        ASSERT_FALSE(index) << c.text;
        // Only the beginning is compared because the reader adds the position after its sentence.
        // The next check relies on all the texts being a single line, so that only the column
        // varies.
        EXPECT_TRUE(index.error().starts_with(c.starts)) << c.text << "\n" << index.error();
        EXPECT_NE(index.error().find(" at line 1 column "), std::string::npos) << index.error();
    }
}

TEST(TabAreaIndex, BothRecordsReadAsArraysAndOptionalTextsDefault) {
    // In array form the values are assigned by position: f, n, t, a, b, i, e. The entry is kept as
    // text, so its leading zeros survive.
    auto arrays = parse_tabarea_index(R"([1,"credit","tabarea.zip",[["Rock"]],[[0,"n","t","a","b","i","tabs/0012.kve"]]])");
    ASSERT_TRUE(arrays) << arrays.error();
    EXPECT_EQ(arrays->tabs.at(0), (IndexTab{0, "n", "t", "a", "b", "i", "tabs/0012.kve"}));
    // The unknown key x is skipped along with its nested value, the four absent texts become
    // empty, and white space after the closing brace is allowed.
    auto objects = parse_tabarea_index(
        index_text(R"([["Rock"]])", R"([{"f":0,"n":"n","e":"tabs/7.kve","x":[1,{"y":2}]}])") + " \n\t");
    ASSERT_TRUE(objects) << objects.error();
    EXPECT_EQ(objects->tabs.at(0), (IndexTab{0, "n", "", "", "", "", "tabs/7.kve"}));
    EXPECT_EQ(objects->credit, "c");
}

TEST(TabAreaIndex, FileFailuresPutThePathFirst) {
    base::testing::TempFolder temp("tabarea-index");
    const auto file = temp.path / "index.json";
    // The folder exists but holds no index.json yet, so this failure comes from opening the file.
    auto missing = read_tabarea_index(temp.path);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), file.string() + ": No such file or directory (os error 2)");
    // Well-formed JSON without the other members gets past the file stage and fails in the parser,
    // and the path must lead that message too.
    std::ofstream(file) << R"({"format":1})";
    auto bad = read_tabarea_index(temp.path);
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().starts_with(file.string() + ": missing field `credit`")) << bad.error();
    // The same file is overwritten with a valid index, which shows that nothing from the failed
    // reads lingers.
    std::ofstream(file, std::ios::trunc) << index_text(R"([["Rock"]])", R"([{"f":0,"n":"Song","e":"tabs/1.kve"}])");
    auto good = read_tabarea_index(temp.path);
    ASSERT_TRUE(good) << good.error();
    EXPECT_EQ(good->tabs.size(), 1u);
}

// The names of a node's children in their order.
std::vector<std::string> child_names(const TabAreaCatalog& catalog, std::uint32_t node) {
    // Both lookups use at(), so a wrong position throws instead of reading outside the vector.
    std::vector<std::string> names;
    for (std::uint32_t c : catalog.nodes.at(node).children) names.push_back(catalog.nodes.at(c).name);
    return names;
}

TEST(TabAreaCatalogBuild, OrdersCategoriesThenNamesAndTabsStably) {
    auto catalog = build(index_text(
        R"([["Zebra"],["classical"],["Popular Music"],["Acoustic"],["THEMES"],["Zebra","b"],["Zebra","B"],["Zebra","a"],[]])",
        R"([{"f":7,"n":"x","e":"tabs/0.kve"},{"f":5,"n":"song","e":"tabs/1.kve"},{"f":5,"n":"Song","e":"tabs/2.kve"},
            {"f":5,"n":"song","e":"tabs/3.kve"},{"f":5,"n":"alpha","e":"tabs/4.kve"},{"f":8,"n":"top","e":"tabs/5.kve"}])"));
    ASSERT_TRUE(catalog) << catalog.error();
    // The ranks are 0, 2 and 4 for the three categories, whatever their case. "Acoustic" and
    // "Zebra" share rank 6 and fall back to name order.
    EXPECT_EQ(child_names(*catalog, 0),
              (std::vector<std::string>{"Popular Music", "THEMES", "classical", "Acoustic", "Zebra"}));
    // Taking the last child relies on the order checked just above, where "Zebra" ends the list.
    const std::uint32_t zebra = catalog->nodes[0].children.back();
    EXPECT_EQ(child_names(*catalog, zebra), (std::vector<std::string>{"a", "B", "b"}));
    // The last child is "b", as "B" sorts before it by bytes. It is folder 5, which holds tabs 1
    // to 4.
    const std::uint32_t b = catalog->nodes[zebra].children.back();
    // "Song" sorts before "song" by its bytes; the two "song" keep their id order.
    EXPECT_EQ(catalog->nodes[b].tabs, (std::vector<std::uint32_t>{4, 2, 1, 3}));
    // Four tabs in "b" and one in "a" make 5, though no tab lies in "Zebra" itself. The root adds
    // the tab of the folder with no names, which makes 6.
    EXPECT_EQ(catalog->nodes[zebra].total, 5u);
    EXPECT_EQ(catalog->nodes[0].total, 6u);
    EXPECT_EQ(catalog->nodes[0].tabs, (std::vector<std::uint32_t>{5}));
}

TEST(TabAreaCatalogBuild, FoldersAreNodesByExactNames) {
    // The first and third folders have the same path, and the second differs only in the case of
    // its first name.
    auto catalog = build(index_text(R"([["A","x"],["a","x"],["A","x"]])",
                                    R"([{"f":0,"n":"1","e":"tabs/1.kve"},{"f":2,"n":"2","e":"tabs/2.kve"},
                                        {"f":1,"n":"3","e":"tabs/3.kve"}])"));
    ASSERT_TRUE(catalog) << catalog.error();
    // Root, A, A/x, a, a/x.
    ASSERT_EQ(catalog->nodes.size(), 5u);
    EXPECT_EQ(child_names(*catalog, 0), (std::vector<std::string>{"A", "a"}));  // equal lower case: bytes
    // Nodes are numbered as they are first met, so A/x is node 2. Tabs 0 and 1 name folders 0 and
    // 2 but land here together.
    const auto& ax = catalog->nodes[2];
    EXPECT_EQ(ax.name, "x");
    EXPECT_EQ(ax.tabs, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(catalog->nodes[1].total, 2u);
    EXPECT_EQ(catalog->nodes[3].total, 1u);
}

TEST(TabAreaCatalogBuild, SearchTextsKeepEverySeparator) {
    auto catalog = build(index_text(R"([[],["Popular Music","ΣΟΦΟΣ"]])",
                                    R"([{"f":0,"n":"Tune","i":"Guitar","e":"tabs/1.kve"},
                                        {"f":1,"n":"Straße","t":"İ","a":"AB","b":"Me","e":"tabs/2.kve"}])"));
    ASSERT_TRUE(catalog) << catalog.error();
    // There is no folder name in front, so the text starts with the separator before the title.
    // The three trailing spaces stand for the empty t, a and b, and "Guitar" from i doesn't
    // appear.
    EXPECT_EQ(catalog->search_texts.at(0), " tune   ");
    // Full lower case: the final sigma, the dotted capital I, ß kept.
    EXPECT_EQ(catalog->search_texts.at(1), "popular music σοφος straße i\u0307 ab me");
}

TEST(TabAreaCatalogBuild, LowerCaseAgreesWithPython) {
    const auto python = base::testing::find_program("python3");
    if (!python) GTEST_SKIP() << "python3 is not installed";
    // These names hold cases that a letter-by-letter mapping gets wrong, such as a sigma whose
    // lower-case form depends on its neighbours.
    const std::vector<std::string> names = {"ΣΑΣ ΟΔΟΣ", "İstanbul", "STRASSE ß ẞ", "ǅemal Ǆ", "ΌΣΟΣ.", "Ⅻ ＡＢ Ωmega"};
    std::string tabs;
    // All tabs may share one archive entry, as the builder doesn't ask for distinct ones. Writing
    // the names as JSON takes care of any escaping.
    for (std::size_t id = 0; id < names.size(); ++id)
        tabs += std::string(id ? "," : "") + R"({"f":0,"n":)" + json::write_compact(names[id]) + R"(,"e":"tabs/1.kve"})";
    auto catalog = build(index_text("[[]]", "[" + tabs + "]"));
    ASSERT_TRUE(catalog) << catalog.error();
    base::testing::TempFolder temp("tabarea-lower");
    const auto input = temp.path / "names.txt";
    std::ofstream(input) << json::write_compact(names);
    // The script pads each name just as the builder does for a root tab, one space before and
    // three after. The padding belongs in the input because lower-casing can depend on the
    // surrounding characters.
    const auto out = base::testing::program_output(
        *python, {"-c", "import json,sys; print(json.dumps([(' ' + n + '   ').lower() for n in json.load(open(sys.argv[1]))]))",
                  input});
    ASSERT_TRUE(out);
    auto expected = json::read_text<std::vector<std::string>>(*out);
    ASSERT_TRUE(expected) << *out;
    EXPECT_EQ(catalog->search_texts, *expected);
}

TEST(TabAreaCatalogBuild, CategoryRankAndNameOrder) {
    // A leading space, a shortened name and an empty name all miss the list and get 6, the rank
    // behind the last category.
    const std::pair<std::string_view, int> ranks[] = {
        {"Popular Music", 0}, {"popular music", 0}, {"ORIGINALS & IND. ARTISTS", 1}, {"Themes", 2},
        {"Unclassified Originals", 3}, {"classical", 4}, {"Miscellaneous", 5}, {" Themes", 6}, {"Theme", 6}, {"", 6}};
    for (const auto& [name, rank] : ranks) EXPECT_EQ(category_rank(name), rank) << name;
    EXPECT_EQ(compare_names("a", "B"), std::strong_ordering::less);
    // Both names have the same lower-case form, so the raw bytes decide, and capitals have the
    // smaller values in ASCII.
    EXPECT_EQ(compare_names("B", "b"), std::strong_ordering::less);
    EXPECT_EQ(compare_names("b", "b"), std::strong_ordering::equal);
    EXPECT_EQ(compare_names("ab", "a"), std::strong_ordering::greater);
    // The order goes by UTF-8 bytes and not by alphabet: "é" begins with 0xC3, while "f" is 0x66.
    EXPECT_EQ(compare_names("É", "f"), std::strong_ordering::greater);  // é is past f in its bytes
}

}  // namespace
}  // namespace ortle::tabarea

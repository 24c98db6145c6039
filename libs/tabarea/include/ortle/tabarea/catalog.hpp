#pragma once
// The TabArea collection's index ("index.json": the credit, the archive's name, the folders and
// the tabs) and the catalog built from it once: the folder tree with each folder's total, the
// fixed order of the top-level categories, folders and tabs in name order, and one lower-case
// search text per tab. A catalog never changes after it is built; any number of threads may read
// it at once. A tab's id is its position in the index's list of tabs.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::tabarea {

// One tab of the index: its folder (a position in `folders`), name, title, artist, transcriber,
// instruments text and archive entry ("tabs/<digits>.kve").
struct IndexTab {
    std::uint32_t f = 0;
    std::string n;
    std::string t;
    std::string a;
    std::string b;
    std::string i;
    std::string e;
    friend bool operator==(const IndexTab&, const IndexTab&) = default;
};

struct Index {
    std::uint32_t format = 0;
    std::string credit;
    std::string archive;
    std::vector<std::vector<std::string>> folders;  // each the folder names from the top level down
    std::vector<IndexTab> tabs;
    friend bool operator==(const Index&, const Index&) = default;
};

// Both records read as objects (other keys passed over, a repeated key refused) or as arrays of
// exactly their values in this order.
inline auto describe_json(json::Tag<IndexTab>) {
    return json::record<IndexTab>("IndexTab", json::field("f", &IndexTab::f), json::field("n", &IndexTab::n),
                                  json::field("t", &IndexTab::t).defaulted(), json::field("a", &IndexTab::a).defaulted(),
                                  json::field("b", &IndexTab::b).defaulted(), json::field("i", &IndexTab::i).defaulted(),
                                  json::field("e", &IndexTab::e));
}
inline auto describe_json(json::Tag<Index>) {
    return json::record<Index>("Index", json::field("format", &Index::format), json::field("credit", &Index::credit),
                               json::field("archive", &Index::archive), json::field("folders", &Index::folders),
                               json::field("tabs", &Index::tabs));
}

// The largest index.json read; a larger one is refused rather than held in memory.
inline constexpr std::size_t kTabAreaIndexMaxBytes = std::size_t{512} << 20;

// The index format this build reads.
inline constexpr std::uint32_t kTabAreaIndexFormat = 1;

struct FolderNode {
    std::string name;
    std::vector<std::uint32_t> children;  // positions in the catalog's nodes, in browsing order
    std::vector<std::uint32_t> tabs;      // ids of the tabs in this folder, in browsing order
    std::uint32_t total = 0;              // tabs in this folder and every folder below it
};

struct TabAreaCatalog {
    std::uint32_t format = 0;
    std::string credit;
    std::string archive;
    std::vector<std::vector<std::string>> folders;
    std::vector<IndexTab> tabs;
    std::vector<FolderNode> nodes;          // node 0 is the top level
    std::vector<std::string> search_texts;  // one per tab, in id order
};

// Reads an index from its text. Refuses what is not one Index value followed only by white
// space, with the JSON reader's sentence.
base::Result<Index> parse_tabarea_index(std::string_view text);

// Reads "index.json" in `folder` and builds its catalog. Refuses, "{path}: {text}", a file that
// cannot be read or parsed; then whatever build_tabarea_catalog refuses.
base::Result<TabAreaCatalog> read_tabarea_index(const std::filesystem::path& folder);

// Checks the index and builds its catalog. Refuses, in this order, a format other than 1
// ("TabArea index format {} (this build reads {})"), then for the lowest tab id at fault a
// folder that is not listed ("tab {} names a missing folder") or an archive entry not of the
// form "tabs/<digits>.kve" ("tab {} has an unexpected archive entry").
base::Result<TabAreaCatalog> build_tabarea_catalog(Index index);

// The place of a top-level folder among the six known categories (its whole name, ASCII letters
// without case), 6 for any other name.
int category_rank(std::string_view name);

// The order of folder and tab names: by their full Unicode lower case, then by their bytes.
std::strong_ordering compare_names(std::string_view x, std::string_view y);

}  // namespace ortle::tabarea

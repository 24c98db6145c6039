/*
 * Turns the text of a tab index into a catalog: a folder tree with totals, sorted listings and one
 * search text per tab. Control runs from the index file through the byte reader and the JSON
 * parser into the builder, and the first failure ends the run with an error. Tabs are known by
 * their position in catalog.tabs and folders by their position in catalog.nodes, where node 0 is
 * the root. Sorting comes last and reorders only lists of such positions, so an id keeps its
 * meaning throughout.
 */
#include "ortle/tabarea/catalog.hpp"

#include <algorithm>
#include <array>
#include <numeric>
#include <unordered_map>

#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/text.hpp"
#include "ortle/tabarea/file_bytes.hpp"

namespace ortle::tabarea {

namespace fs = std::filesystem;

namespace {

// The position in this array is the rank that category_rank returns, so reordering the entries
// reorders the top level of the tree.
constexpr std::array<std::string_view, 6> kCategories = {
    "Popular Music", "Originals & Ind. Artists", "Themes", "Unclassified Originals", "Classical", "Miscellaneous"};

// "tabs/", one or more ASCII digits, ".kve", all exact.
bool is_entry_name(std::string_view e) {
    constexpr std::string_view head = "tabs/", tail = ".kve";
    // The size must exceed head and tail together, which guarantees a digit: "tabs/.kve" has
    // exactly 5 + 4 bytes and is refused here, while all_of would accept its empty digit range.
    if (e.size() <= head.size() + tail.size() || !e.starts_with(head) || !e.ends_with(tail)) return false;
    const std::string_view digits = e.substr(head.size(), e.size() - head.size() - tail.size());
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Sorts positions by their lower-case keys, then by their raw names; stable.
void sort_by_names(std::vector<std::uint32_t>& items, const std::vector<std::string>& keys,
                   const auto& name_of) {
    // The keys are looked up by the same positions that are being sorted. Entries with equal keys
    // and equal names keep their incoming order, which for tabs is ascending id.
    std::stable_sort(items.begin(), items.end(), [&](std::uint32_t x, std::uint32_t y) {
        if (const int c = keys[x].compare(keys[y]); c != 0) return c < 0;
        return name_of(x) < name_of(y);
    });
}

}  // namespace

base::Result<Index> parse_tabarea_index(std::string_view text) { return json::read_text<Index>(text); }

base::Result<TabAreaCatalog> read_tabarea_index(const fs::path& folder) {
    const fs::path file = folder / "index.json";
    auto read = read_file_bytes(file, kTabAreaIndexMaxBytes);
    if (!read) return base::fail(base::fill("{}: {}", file.string(), read.error()));
    // An oversized file comes back as a success with no bytes, so this check has to precede the
    // parse; otherwise the user would see a JSON error about empty text.
    if (read->too_long)
        return base::fail(base::fill("{}: the index is larger than {} bytes", file.string(), kTabAreaIndexMaxBytes));
    const std::string_view text(reinterpret_cast<const char*>(read->bytes.data()), read->bytes.size());
    auto index = parse_tabarea_index(text);
    if (!index) return base::fail(base::fill("{}: {}", file.string(), index.error()));
    return build_tabarea_catalog(std::move(*index));
}

base::Result<TabAreaCatalog> build_tabarea_catalog(Index index) {
    // The format is settled before any tab is looked at, so an index of another format is reported
    // as that even if its tabs are bad too.
    if (index.format != kTabAreaIndexFormat)
        return base::fail(base::fill("TabArea index format {} (this build reads {})", index.format, kTabAreaIndexFormat));

    TabAreaCatalog catalog;
    catalog.format = index.format;
    catalog.credit = std::move(index.credit);
    catalog.archive = std::move(index.archive);
    catalog.folders = std::move(index.folders);
    catalog.tabs = std::move(index.tabs);
    // The root goes in first to take position 0, where each folder path starts. A folder with an
    // empty name list therefore maps to the root.
    catalog.nodes.push_back(FolderNode{});

    // The node of each folder; a node's children are found by the parent's position and the name.
    std::vector<std::uint32_t> folder_node(catalog.folders.size(), 0);
    std::unordered_map<std::string, std::uint32_t> child_of;
    std::string key;
    for (std::size_t f = 0; f < catalog.folders.size(); ++f) {
        std::uint32_t node = 0;
        for (const std::string& name : catalog.folders[f]) {
            // The key is the parent's position as four raw bytes followed by the name. The fixed
            // width keeps two different parent and name pairs from producing the same key.
            key.assign(reinterpret_cast<const char*>(&node), sizeof node);
            key += name;
            // The position offered is the one the next push_back will fill, so a new node must be
            // appended before the next lookup. Folders A/x, a/x, A/x give A 1, A/x 2, a 3 and a/x
            // 4; the third folder finds node 2 again.
            auto [it, added] = child_of.try_emplace(key, static_cast<std::uint32_t>(catalog.nodes.size()));
            if (added) {
                catalog.nodes[node].children.push_back(it->second);
                catalog.nodes.push_back(FolderNode{name, {}, {}, 0});
            }
            node = it->second;
        }
        folder_node[f] = node;
    }

    catalog.search_texts.reserve(catalog.tabs.size());
    std::string text;
    for (std::size_t id = 0; id < catalog.tabs.size(); ++id) {
        const IndexTab& tab = catalog.tabs[id];
        // This bound protects the folder_node and folders lookups below. Tabs are checked in id
        // order, folder before entry, so the error names the lowest bad id.
        if (tab.f >= catalog.folders.size()) return base::fail(base::fill("tab {} names a missing folder", id));
        if (!is_entry_name(tab.e)) return base::fail(base::fill("tab {} has an unexpected archive entry", id));
        catalog.nodes[folder_node[tab.f]].tabs.push_back(static_cast<std::uint32_t>(id));
        text.clear();
        const auto& names = catalog.folders[tab.f];
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (k > 0) text += ' ';
            text += names[k];
        }
        // Each field brings its separator even when it is empty, so a root tab "Tune" with no
        // other texts becomes " tune   ". The field i is left out and can't be searched.
        for (const std::string* part : {&tab.n, &tab.t, &tab.a, &tab.b}) {
            text += ' ';
            text += *part;
        }
        catalog.search_texts.push_back(base::to_lower_case(text));
    }

    // Totals: every node is made after its parent, so a pass from the last node up adds each
    // child's total into its parent's.
    std::vector<std::uint32_t> parent(catalog.nodes.size(), 0);
    for (std::uint32_t n = 0; n < catalog.nodes.size(); ++n)
        for (std::uint32_t c : catalog.nodes[n].children) parent[c] = n;
    for (FolderNode& node : catalog.nodes) node.total = static_cast<std::uint32_t>(node.tabs.size());
    // The test reads n before the decrement, so the last pass handles node 1 and the root is never
    // added to itself. With root, A and A/x, node 2 is added into node 1 before node 1 is added
    // into node 0.
    for (std::size_t n = catalog.nodes.size(); n-- > 1;) catalog.nodes[parent[n]].total += catalog.nodes[n].total;

    // Name orders, with each name lower-cased once.
    std::vector<std::string> node_keys(catalog.nodes.size());
    for (std::size_t n = 0; n < catalog.nodes.size(); ++n) node_keys[n] = base::to_lower_case(catalog.nodes[n].name);
    std::vector<std::string> tab_keys(catalog.tabs.size());
    for (std::size_t id = 0; id < catalog.tabs.size(); ++id) tab_keys[id] = base::to_lower_case(catalog.tabs[id].n);
    const auto node_name = [&](std::uint32_t n) -> const std::string& { return catalog.nodes[n].name; };
    const auto tab_name = [&](std::uint32_t id) -> const std::string& { return catalog.tabs[id].n; };
    for (std::size_t n = 0; n < catalog.nodes.size(); ++n) {
        FolderNode& node = catalog.nodes[n];
        if (n == 0) {
            // Categories first, by rank; the names order each rank.
            sort_by_names(node.children, node_keys, node_name);
            // This sort must be stable, since it relies on the name order made just before. Names
            // outside the categories share the last rank and so follow them alphabetically.
            std::stable_sort(node.children.begin(), node.children.end(), [&](std::uint32_t x, std::uint32_t y) {
                return category_rank(catalog.nodes[x].name) < category_rank(catalog.nodes[y].name);
            });
        } else {
            sort_by_names(node.children, node_keys, node_name);
        }
        sort_by_names(node.tabs, tab_keys, tab_name);
    }
    return catalog;
}

// Gives the name's position in kCategories, or 6 when it isn't there. Only ASCII case is ignored;
// a leading space already makes a name unlisted.
int category_rank(std::string_view name) {
    for (std::size_t r = 0; r < kCategories.size(); ++r)
        if (base::equal_ignoring_ascii_case(name, kCategories[r])) return static_cast<int>(r);
    return static_cast<int>(kCategories.size());
}

// Follows the same order as sort_by_names, but lower-cases on each call. The raw bytes break ties,
// so only identical names are equal: "B" comes before "b".
std::strong_ordering compare_names(std::string_view x, std::string_view y) {
    if (const int c = base::to_lower_case(x).compare(base::to_lower_case(y)); c != 0)
        return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    return x.compare(y) <=> 0;
}

}  // namespace ortle::tabarea

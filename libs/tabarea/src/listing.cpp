/*
 * Answers folder and search requests from a built catalog without changing it. Both turn tab ids
 * into summaries and keep the order they find: the sorted lists of a node for a folder, ascending
 * ids for a search. Searching works only because the query words are lower-cased by the same
 * function as the catalog's search texts.
 */
#include "ortle/tabarea/listing.hpp"

#include <algorithm>

#include "ortle/base/text.hpp"
#include "ortle/base/utf8.hpp"

namespace ortle::tabarea {

TabAreaTab tab_summary(const TabAreaCatalog& catalog, std::uint32_t id) {
    // An id past the last tab makes at() throw std::out_of_range.
    const IndexTab& tab = catalog.tabs.at(id);
    return TabAreaTab{id, tab.n, tab.t, tab.a, tab.b, tab.i};
}

std::optional<FolderListing> list_tabarea_folder(const TabAreaCatalog& catalog, const std::vector<std::string>& path) {
    // The walk starts at the root, so an empty path lists the root itself. Names must match byte
    // for byte, including case.
    std::uint32_t node = 0;
    for (const std::string& name : path) {
        const auto& children = catalog.nodes[node].children;
        const auto found = std::find_if(children.begin(), children.end(),
                                        [&](std::uint32_t c) { return catalog.nodes[c].name == name; });
        if (found == children.end()) return std::nullopt;
        node = *found;
    }
    const FolderNode& here = catalog.nodes[node];
    FolderListing listing;
    listing.path = path;
    listing.folders.reserve(here.children.size());
    for (std::uint32_t c : here.children)
        listing.folders.push_back(TabAreaFolder{catalog.nodes[c].name, catalog.nodes[c].total});
    listing.tabs.reserve(here.tabs.size());
    for (std::uint32_t id : here.tabs) listing.tabs.push_back(tab_summary(catalog, id));
    // The total also counts tabs in folders below, so it can be larger than the number of tabs
    // listed.
    listing.total = here.total;
    return listing;
}

std::vector<std::string> search_words(std::string_view query) {
    std::vector<std::string> words;
    const std::string text = base::decode_utf8_lossy(query);
    std::size_t start = 0, at = 0;
    const auto cut = [&](std::size_t end) {
        // Empty stretches are dropped, so "  a  b " gives just "a" and "b".
        if (end > start) words.push_back(base::to_lower_case(std::string_view(text).substr(start, end - start)));
    };
    while (at < text.size()) {
        const auto decoded = base::decode_utf8_at(text, at);
        // Where nothing can be decoded the step is one byte, which keeps the loop moving.
        const std::size_t length = decoded ? decoded->length : 1;
        if (decoded && base::is_white_space(decoded->scalar)) {
            cut(at);
            start = at + length;
        }
        at += length;
    }
    cut(text.size());
    return words;
}

TabAreaSearch search_tabarea_catalog(const TabAreaCatalog& catalog, std::string_view query, std::uint32_t limit) {
    TabAreaSearch result;
    const std::vector<std::string> words = search_words(query);
    // Without this return a blank query would match every tab, as all_of is true for an empty
    // list.
    if (words.empty()) return result;
    for (std::size_t id = 0; id < catalog.search_texts.size(); ++id) {
        const std::string_view text = catalog.search_texts[id];
        // Words match as substrings, in any order and across fields: "op" finds "popular".
        const bool all = std::all_of(words.begin(), words.end(),
                                     [&](const std::string& word) { return text.find(word) != std::string_view::npos; });
        if (!all) continue;
        // The limit is tested only once a further match is in hand, so exactly limit matches leave
        // the flag alone. A limit of 0 gives no hits but still tells whether one exists.
        if (result.hits.size() == limit) {
            result.more = true;
            break;
        }
        const auto tab = static_cast<std::uint32_t>(id);
        result.hits.push_back(TabAreaHit{tab_summary(catalog, tab), catalog.folders[catalog.tabs[id].f]});
    }
    return result;
}

}  // namespace ortle::tabarea

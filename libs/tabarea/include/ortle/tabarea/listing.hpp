#pragma once
// The two read-only queries over a catalog: one folder listed (its sub-folders with their totals,
// its own tabs, its total) and the tabs that hold every word of a query. Their records are the
// answers of tabarea_browse and tabarea_search, written with their members in this order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/json/record/record.hpp"
#include "ortle/tabarea/catalog.hpp"

namespace ortle::tabarea {

// A folder of the TabArea collection, with the number of tabs in it and below it.
struct TabAreaFolder {
    std::string name;
    std::uint32_t count = 0;
    friend bool operator==(const TabAreaFolder&, const TabAreaFolder&) = default;
};

// One tab as listed or found: its id and copies of its index texts.
struct TabAreaTab {
    std::uint32_t id = 0;
    std::string name;
    std::string title;
    std::string artist;
    std::string by;
    std::string instruments;
    friend bool operator==(const TabAreaTab&, const TabAreaTab&) = default;
};

// A tab found by a search, with the folder names that lead to it.
struct TabAreaHit {
    TabAreaTab tab;
    std::vector<std::string> path;
    friend bool operator==(const TabAreaHit&, const TabAreaHit&) = default;
};

// tabarea_search's answer: the hits, and whether more lie beyond the limit.
struct TabAreaSearch {
    std::vector<TabAreaHit> hits;
    bool more = false;
    friend bool operator==(const TabAreaSearch&, const TabAreaSearch&) = default;
};

// tabarea_browse's answer: the path asked for, the folder's sub-folders and own tabs, its total.
struct FolderListing {
    std::vector<std::string> path;
    std::vector<TabAreaFolder> folders;
    std::vector<TabAreaTab> tabs;
    std::uint32_t total = 0;
    friend bool operator==(const FolderListing&, const FolderListing&) = default;
};

inline auto describe_json(json::Tag<TabAreaFolder>) {
    return json::record<TabAreaFolder>("TabAreaFolder", json::field("name", &TabAreaFolder::name),
                                       json::field("count", &TabAreaFolder::count));
}
inline auto describe_json(json::Tag<TabAreaTab>) {
    return json::record<TabAreaTab>("TabAreaTab", json::field("id", &TabAreaTab::id),
                                    json::field("name", &TabAreaTab::name), json::field("title", &TabAreaTab::title),
                                    json::field("artist", &TabAreaTab::artist), json::field("by", &TabAreaTab::by),
                                    json::field("instruments", &TabAreaTab::instruments));
}
inline auto describe_json(json::Tag<TabAreaHit>) {
    return json::record<TabAreaHit>("TabAreaHit", json::field("tab", &TabAreaHit::tab),
                                    json::field("path", &TabAreaHit::path));
}
inline auto describe_json(json::Tag<TabAreaSearch>) {
    return json::record<TabAreaSearch>("TabAreaSearch", json::field("hits", &TabAreaSearch::hits),
                                       json::field("more", &TabAreaSearch::more));
}
inline auto describe_json(json::Tag<FolderListing>) {
    return json::record<FolderListing>("FolderListing", json::field("path", &FolderListing::path),
                                       json::field("folders", &FolderListing::folders),
                                       json::field("tabs", &FolderListing::tabs),
                                       json::field("total", &FolderListing::total));
}

// The summary of tab `id`, which must be below the number of tabs.
TabAreaTab tab_summary(const TabAreaCatalog& catalog, std::uint32_t id);

// The folder reached from the top level by exact names (empty: the top level itself); none when
// the path names no folder.
std::optional<FolderListing> list_tabarea_folder(const TabAreaCatalog& catalog, const std::vector<std::string>& path);

// The words of a query: split at Unicode white space, empty pieces dropped, each lower-cased.
std::vector<std::string> search_words(std::string_view query);

// The tabs, in id order, whose search text holds every word of the query; at most `limit` of
// them, `more` set when a further tab matches. A query without words finds nothing.
TabAreaSearch search_tabarea_catalog(const TabAreaCatalog& catalog, std::string_view query, std::uint32_t limit);

}  // namespace ortle::tabarea

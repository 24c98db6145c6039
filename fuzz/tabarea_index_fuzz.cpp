// The TabArea index is a file beside the program that anyone may replace. Reading and building
// never crash; a built catalog keeps its invariants, and listing and searching it stay inside it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "ortle/tabarea/catalog.hpp"
#include "ortle/tabarea/listing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::tabarea;
    auto index = parse_tabarea_index(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!index) return 0;
    auto catalog = build_tabarea_catalog(std::move(*index));
    if (!catalog) return 0;
    ortle::fuzz::check(catalog->nodes.at(0).total == catalog->tabs.size());
    ortle::fuzz::check(catalog->search_texts.size() == catalog->tabs.size());
    std::size_t listed = 0;
    for (const FolderNode& node : catalog->nodes) listed += node.tabs.size();
    ortle::fuzz::check(listed == catalog->tabs.size());
    for (const auto& folder : catalog->folders) {
        const auto listing = list_tabarea_folder(*catalog, folder);
        ortle::fuzz::check(listing.has_value());
    }
    for (const IndexTab& tab : catalog->tabs) {
        const auto found = search_tabarea_catalog(*catalog, tab.n, 3);
        ortle::fuzz::check(found.hits.size() <= 3);
    }
    return 0;
}

#pragma once
// The orders some answers list their entries in. Each sort is stable: entries that compare
// equal keep their order. "Lower case" is Unicode's full lower-case mapping (name_sort_key);
// texts are then compared byte by byte, a prefix first.
//   the plug-in list: catalogued shipped plug-ins first, by catalogue position, then by
//     lower-cased name, then by vendor as it is;
//   credits and the shipped plug-ins' listings: by kind, then by lower-cased name;
//   song library entries: newest first by modification time, then by lower-cased name;
//   directory entries met while scanning: by file name as stored, case-sensitive.

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <string_view>
#include <utility>
#include <vector>

#include "ortle/base/text.hpp"

namespace ortle::desktop {

// The key a name sorts by: its full Unicode lower case ("Straße" → "straße", "İ" → "i̇"). For
// an ASCII name that is the ASCII lower case, made without a round trip through UTF-16.
inline std::string name_sort_key(std::string_view name) {
    std::string key(name);
    for (char& c : key) {
        if (static_cast<unsigned char>(c) >= 0x80) return base::to_lower_case(name);
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

// One entry of the shipped plug-ins' catalogue as the plug-in list order matches it.
struct CatalogueName {
    std::string_view name;    // compared exactly
    std::string_view bundle;  // the first folder below the shipped plug-ins folder, ASCII case ignored
};

// The catalogue position of a plug-in at `plugin_path` named `plugin_name`: the index of the
// first catalogue entry that names it, when the path lies inside `shipped_folder` (compared by
// "/"-components); none otherwise.
std::optional<std::size_t> catalogue_position(std::string_view plugin_path, std::string_view plugin_name,
                                              const std::filesystem::path& shipped_folder,
                                              std::span<const CatalogueName> catalogue);

namespace detail {

// Sorts `items` stably by the keys `key_of` computes once per item.
template <class T, class KeyOf, class Less>
void sort_by_keys(std::vector<T>& items, KeyOf key_of, Less less) {
    using Key = decltype(key_of(items.front()));
    std::vector<std::pair<Key, std::size_t>> keyed;
    keyed.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) keyed.emplace_back(key_of(items[i]), i);
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) { return less(a.first, b.first); });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const auto& k : keyed) sorted.push_back(std::move(items[k.second]));
    items = std::move(sorted);
}

}  // namespace detail

// Credits: kind(entry) and name(entry) give texts.
template <class T, class KindOf, class NameOf>
void sort_credits(std::vector<T>& entries, KindOf kind, NameOf name) {
    if (entries.empty()) return;
    detail::sort_by_keys(
        entries, [&](const T& e) { return std::pair<std::string, std::string>(std::string(kind(e)), name_sort_key(name(e))); },
        [](const auto& a, const auto& b) { return a < b; });
}

// Song library entries: modified(entry) gives a number (larger is newer), name(entry) a text.
template <class T, class ModifiedOf, class NameOf>
void sort_library_entries(std::vector<T>& entries, ModifiedOf modified, NameOf name) {
    if (entries.empty()) return;
    detail::sort_by_keys(
        entries, [&](const T& e) { return std::make_pair(modified(e), name_sort_key(name(e))); },
        [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
}

// The plug-in list: position(entry) gives the catalogue position (std::optional<std::size_t>),
// name(entry) and vendor(entry) texts. Each key is computed once per entry.
template <class T, class PositionOf, class NameOf, class VendorOf>
void sort_plugin_list(std::vector<T>& entries, PositionOf position, NameOf name, VendorOf vendor) {
    if (entries.empty()) return;
    detail::sort_by_keys(
        entries,
        [&](const T& e) {
            const std::optional<std::size_t> at = position(e);
            // Entries without a position sort after every position.
            return std::tuple<bool, std::size_t, std::string, std::string>(!at, at.value_or(0), name_sort_key(name(e)),
                                                                         std::string(vendor(e)));
        },
        [](const auto& a, const auto& b) { return a < b; });
}

// Directory entries: name(entry) gives the file name.
template <class T, class NameOf>
void sort_directory_entries(std::vector<T>& entries, NameOf name) {
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const T& a, const T& b) { return std::string_view(name(a)) < std::string_view(name(b)); });
}

}  // namespace ortle::desktop

#pragma once
// The orders some answers list their entries in. Each sort is stable: entries that compare
// equal keep their order. "Lower case" is Unicode's full lower-case mapping; texts are then
// compared byte by byte.
//   credits (the shipped plug-ins' credits): by kind, then by lower-cased name;
//   song library entries: newest first by modification time, then by lower-cased name;
//   directory entries met while scanning: by file name as stored, case-sensitive.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ortle/base/text.hpp"

namespace ortle::desktop {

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
        entries, [&](const T& e) { return std::pair<std::string, std::string>(std::string(kind(e)), base::to_lower_case(name(e))); },
        [](const auto& a, const auto& b) { return a < b; });
}

// Song library entries: modified(entry) gives a number (larger is newer), name(entry) a text.
template <class T, class ModifiedOf, class NameOf>
void sort_library_entries(std::vector<T>& entries, ModifiedOf modified, NameOf name) {
    if (entries.empty()) return;
    detail::sort_by_keys(
        entries, [&](const T& e) { return std::make_pair(modified(e), base::to_lower_case(name(e))); },
        [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
}

// Directory entries: name(entry) gives the file name.
template <class T, class NameOf>
void sort_directory_entries(std::vector<T>& entries, NameOf name) {
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const T& a, const T& b) { return std::string_view(name(a)) < std::string_view(name(b)); });
}

}  // namespace ortle::desktop

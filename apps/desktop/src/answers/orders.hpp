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
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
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

// Sorts `items` stably by the keys `key_of` computes once per item: the keys stay where they
// were made and only their indices move while sorting, so no key is copied or moved per
// comparison.
template <class T, class KeyOf, class Less>
void sort_by_keys(std::vector<T>& items, KeyOf key_of, Less less) {
    using Key = decltype(key_of(items.front()));
    std::vector<Key> keys;
    keys.reserve(items.size());
    for (const T& item : items) keys.push_back(key_of(item));
    std::vector<std::size_t> order(items.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return less(keys[a], keys[b]); });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const std::size_t i : order) sorted.push_back(std::move(items[i]));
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
// name(entry) and vendor(entry) texts the entry holds (references or views into it, never
// temporaries: the keys point into the entries). Each key is made once per entry; a name
// already in lower case and every vendor are compared where they lie, without a copy.
template <class T, class PositionOf, class NameOf, class VendorOf>
void sort_plugin_list(std::vector<T>& entries, PositionOf position, NameOf name, VendorOf vendor) {
    static_assert(std::is_lvalue_reference_v<decltype(name(entries.front()))> ||
                      std::is_same_v<std::remove_cvref_t<decltype(name(entries.front()))>, std::string_view>,
                  "name(entry) must give a text the entry holds");
    static_assert(std::is_lvalue_reference_v<decltype(vendor(entries.front()))> ||
                      std::is_same_v<std::remove_cvref_t<decltype(vendor(entries.front()))>, std::string_view>,
                  "vendor(entry) must give a text the entry holds");
    if (entries.empty()) return;
    // The keys are small and trivially copied: the rank (no position sorts after every
    // position), the first 8 bytes of the name's lower case as one number (zeros past its end:
    // names that differ there compare as their bytes do, a prefix first), views of the whole
    // lower case (the name itself when it is its own lower case, as most are; else a text made
    // once in `lowered`) and of the vendor, and the entry's place.
    struct Key {
        std::size_t rank;
        std::uint64_t head;
        std::string_view name;
        std::string_view vendor;
        std::size_t place;
    };
    const auto own_lower_case = [](std::string_view name) {
        for (const char c : name)
            if (static_cast<unsigned char>(c) >= 0x80 || (c >= 'A' && c <= 'Z')) return false;
        return true;
    };
    std::vector<std::string> lowered;
    lowered.reserve(entries.size());  // never reallocated: the views below point into it
    std::vector<Key> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const T& e = entries[i];
        const std::optional<std::size_t> at = position(e);
        std::string_view n = name(e);
        if (!own_lower_case(n)) n = lowered.emplace_back(name_sort_key(n));
        std::uint64_t head = 0;
        for (std::size_t k = 0; k < 8; ++k)
            head = (head << 8) | (k < n.size() ? static_cast<unsigned char>(n[k]) : 0u);
        keys.push_back({at ? *at : static_cast<std::size_t>(-1), head, n, std::string_view(vendor(e)), i});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (a.head != b.head) return a.head < b.head;
        if (const int c = a.name.compare(b.name); c != 0) return c < 0;
        return a.vendor < b.vendor;
    });
    std::vector<T> sorted;
    sorted.reserve(entries.size());
    for (const Key& k : keys) sorted.push_back(std::move(entries[k.place]));
    entries = std::move(sorted);
}

// Directory entries: name(entry) gives the file name.
template <class T, class NameOf>
void sort_directory_entries(std::vector<T>& entries, NameOf name) {
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const T& a, const T& b) { return std::string_view(name(a)) < std::string_view(name(b)); });
}

}  // namespace ortle::desktop

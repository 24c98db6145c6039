// Id numbers, the next free id, and the repair of repeated ids.

#include "ortle/project/upkeep/ids.hpp"

#include <limits>
#include <unordered_set>

namespace ortle::project {

std::optional<std::uint64_t> id_number(std::string_view id, std::string_view prefix) {
    if (id.size() < prefix.size() || id.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view rest = id.substr(prefix.size());
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (const char c : rest) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

namespace {

// The largest number among the ids, if any has one.
template <class Ids, class Get>
std::optional<std::uint64_t> largest_number(const Ids& ids, std::string_view prefix, Get get) {
    std::optional<std::uint64_t> largest;
    for (const auto& id : ids) {
        const auto n = id_number(get(id), prefix);
        if (n && (!largest || *n > *largest)) largest = n;
    }
    return largest;
}

// The smallest number from `from` on whose plain id is not in `taken`, found within
// taken.size() + 1 tries; `from` moves past it, since `taken` only grows.
std::string smallest_untaken(const std::unordered_set<std::string>& taken, std::string_view prefix,
                             std::uint64_t& from) {
    for (;; ++from) {
        std::string id = std::string(prefix) + std::to_string(from);
        if (!taken.contains(id)) {
            ++from;
            return id;
        }
    }
}

}  // namespace

std::string next_free_id(std::span<const std::string> ids, std::string_view prefix) {
    const auto largest = largest_number(ids, prefix, [](const std::string& s) -> const std::string& { return s; });
    if (!largest) return std::string(prefix) + "1";
    if (*largest < std::numeric_limits<std::uint64_t>::max()) return std::string(prefix) + std::to_string(*largest + 1);
    std::uint64_t from = 1;
    return smallest_untaken(std::unordered_set<std::string>(ids.begin(), ids.end()), prefix, from);
}

void make_ids_unique(std::span<std::string* const> ids, std::string_view prefix) {
    std::unordered_set<std::string> seen;
    // The largest number of the whole list; every id given here becomes the new largest.
    auto largest = largest_number(ids, prefix, [](const std::string* s) -> const std::string& { return *s; });
    std::optional<std::unordered_set<std::string>> all;  // only once numbers have run out
    std::uint64_t from = 1;
    for (std::string* id : ids) {
        if (!id->empty() && seen.insert(*id).second) continue;
        if (!largest || *largest < std::numeric_limits<std::uint64_t>::max()) {
            const std::uint64_t n = largest ? *largest + 1 : 1;
            largest = n;
            *id = std::string(prefix) + std::to_string(n);
        } else {
            if (!all) {
                all.emplace();
                for (const std::string* other : ids) all->insert(*other);
            }
            *id = smallest_untaken(*all, prefix, from);
            all->insert(*id);
        }
        seen.insert(*id);
    }
}

}  // namespace ortle::project

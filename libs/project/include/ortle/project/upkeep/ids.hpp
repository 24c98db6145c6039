#pragma once
// Ids of the project's numbered records: a prefix ("t-", "b-", "a-", "take-", "clip-", …)
// followed by a decimal number, and the rule that gives a new record the next free number.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ortle::project {

// The number of `id` for `prefix`: the rest after the prefix is one or more ASCII digits,
// optionally after one "+", with a value that fits 64 bits (leading zeros allowed). None otherwise.
std::optional<std::uint64_t> id_number(std::string_view id, std::string_view prefix);

// The prefix followed by one more than the largest number any of `ids` has for it (1 when none
// has one). When that largest number is already the largest 64-bit value, the smallest number
// that no id of the list holds instead, so the result is always unique in the list.
std::string next_free_id(std::span<const std::string> ids, std::string_view prefix);

// Gives every id of the list that is empty or repeats an earlier one a new one by the
// next-free rule over the whole list as it stands at that moment; the first holder keeps its
// id. Takes time proportional to the list, whatever its ids hold.
void make_ids_unique(std::span<std::string* const> ids, std::string_view prefix);

}  // namespace ortle::project

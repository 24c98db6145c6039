#pragma once
// Decimal numbers as the Hub's texts write them: an optional "+", then one digit or more and
// nothing else; none on overflow.

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace ortle::hub::detail {

inline std::optional<std::uint64_t> read_decimal(std::string_view text,
                                                 std::uint64_t max = std::numeric_limits<std::uint64_t>::max()) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace ortle::hub::detail

/*
 * Splits a line at its commas by moving a view along it, copying out the trimmed fields.
 */
#include "midicsv_fields.hpp"

#include "ortle/base/text.hpp"

namespace ortle::core::testing {

std::vector<std::string> midicsv_fields(std::string_view line) {
    std::vector<std::string> out;
    if (line.empty() || line.front() == '#') return out;
    // Cut before splitting, so commas in quoted text are never seen; without a quote the whole
    // line stays.
    line = line.substr(0, line.find('"'));
    while (!line.empty()) {
        const auto comma = line.find(',');
        const std::string_view field = base::trim_white_space(line.substr(0, comma));
        if (!field.empty()) out.emplace_back(field);
        line = comma == std::string_view::npos ? std::string_view{} : line.substr(comma + 1);
    }
    return out;
}

}  // namespace ortle::core::testing

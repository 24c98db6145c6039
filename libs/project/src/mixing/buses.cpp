#include "ortle/project/mixing/buses.hpp"

namespace ortle::project {

const TrackGroup* group_of(const std::vector<TrackGroup>& groups, std::string_view track_id) {
    for (const TrackGroup& g : groups)
        for (const std::string& m : g.members)
            if (m == track_id) return &g;
    return nullptr;
}

float group_gain_of(const std::vector<TrackGroup>& groups, std::string_view track_id) {
    const TrackGroup* g = group_of(groups, track_id);
    return g ? g->gain_db : 0.0f;
}

std::optional<std::uint8_t> hardware_output_pair(std::string_view output) {
    constexpr std::string_view prefix = "hw:";
    if (output.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view digits = output.substr(prefix.size());
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    unsigned value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        // Once past 7 the number can only grow: keep it small however many digits follow.
        if (value < 8) value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value >= 8) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

}  // namespace ortle::project

#pragma once
// Finds the play segments that hold a song tick without visiting every segment: the same
// answer as `played_times_near`, for renders that ask it once per note and event.

#include <cstdint>
#include <vector>

#include "ortle/core/song/play_order.hpp"

namespace ortle::core::detail {

class SegmentLookup {
public:
    explicit SegmentLookup(const RealPlayOrder& order);

    // Replaces `found` with the indices, ascending, of the segments with
    // from − 0.000001 ≤ t < to − 0.000001.
    void find(double t, std::vector<std::uint32_t>& found) const;

    // Appends the played tick of t in every segment that holds it, in play order.
    void append_played_times(double t, std::vector<double>& times) const;

    const RealPlayOrder& order() const { return *order_; }

private:
    void collect(std::size_t node, std::size_t node_lo, std::size_t node_hi, std::size_t limit, double t,
                 std::vector<std::uint32_t>& found) const;

    const RealPlayOrder* order_;
    std::vector<std::uint32_t> by_low_;  // segment indices in ascending from − 0.000001
    std::vector<double> low_;            // from − 0.000001 in that order
    std::vector<double> high_max_;       // max of to − 0.000001 over each tree node
    std::size_t leaves_ = 1;
    mutable std::vector<std::uint32_t> scratch_;
};

}  // namespace ortle::core::detail

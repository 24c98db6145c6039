/*
 * Finds the play segments that hold a song tick by pairing a binary search with a pruned tree
 * walk. The constructor sorts the segments once and builds the tree; find then turns a tick into a
 * prefix length, collects matching leaves within it and puts them back in play order.
 * append_played_times maps each hit onto the played timeline. The lookup keeps a pointer to the
 * play order, which must outlive it and stay unchanged.
 */
#include "segment_lookup.hpp"

#include <algorithm>
#include <limits>
#include <numeric>

namespace ortle::core::detail {

namespace {
// Taken off both ends of a segment, so a tick a hair below a boundary counts as the next
// segment's. With segments 0 to 960 and 960 to 1920, tick 959.9999995 falls in the second only.
constexpr double tolerance = 0.000001;
}

// A max tree over the segments sorted by their lower bound: the segments whose lower bound
// is at most t form a prefix, and within it the tree skips every subtree whose highest
// upper bound does not lie beyond t.
SegmentLookup::SegmentLookup(const RealPlayOrder& order) : order_(&order) {
    const std::size_t count = order.size();
    by_low_.resize(count);
    std::iota(by_low_.begin(), by_low_.end(), 0u);
    std::stable_sort(by_low_.begin(), by_low_.end(), [&](std::uint32_t a, std::uint32_t b) {
        return order[a].from - tolerance < order[b].from - tolerance;
    });
    low_.reserve(count);
    for (std::uint32_t index : by_low_) low_.push_back(order[index].from - tolerance);
    while (leaves_ < count) leaves_ *= 2;
    // Unused leaves stay at minus infinity, so no tick is below them and collect never reaches
    // by_low_ past its end.
    high_max_.assign(2 * leaves_, -std::numeric_limits<double>::infinity());
    for (std::size_t i = 0; i < count; ++i) high_max_[leaves_ + i] = order[by_low_[i]].to - tolerance;
    for (std::size_t node = leaves_; node-- > 1;) {
        high_max_[node] = std::max(high_max_[2 * node], high_max_[2 * node + 1]);
    }
}

void SegmentLookup::collect(std::size_t node, std::size_t node_lo, std::size_t node_hi, std::size_t limit,
                            double t, std::vector<std::uint32_t>& found) const {
    if (node_lo >= limit || !(t < high_max_[node])) return;
    if (node >= leaves_) {
        found.push_back(by_low_[node - leaves_]);
        return;
    }
    const std::size_t mid = node_lo + (node_hi - node_lo) / 2;
    collect(2 * node, node_lo, mid, limit, t, found);
    collect(2 * node + 1, mid, node_hi, limit, t, found);
}

void SegmentLookup::find(double t, std::vector<std::uint32_t>& found) const {
    found.clear();
    const std::size_t limit =
        static_cast<std::size_t>(std::upper_bound(low_.begin(), low_.end(), t) - low_.begin());
    if (limit == 0) return;
    collect(1, 0, leaves_, limit, t, found);
    // Leaves come out in order of lower bound, while callers need play order, which is ascending
    // index.
    std::sort(found.begin(), found.end());
}

void SegmentLookup::append_played_times(double t, std::vector<double>& times) const {
    // scratch_ is shared by calls on the same lookup, so two threads must not call this on one
    // object at once.
    find(t, scratch_);
    for (std::uint32_t index : scratch_) {
        const RealPlaySegment& segment = (*order_)[index];
        times.push_back(segment.played_start + (t - segment.from));
    }
}

}  // namespace ortle::core::detail

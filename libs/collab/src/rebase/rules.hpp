#pragma once
// The position rules that every transformation is built from, and the two kinds of edit
// whose rules are long enough for files of their own (pastes, track edits).

#include "ortle/collab/rebase.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace ortle::collab::detail {

using Pos = std::optional<std::uint64_t>;

// A range of spaces [from, to).
struct Range {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    bool operator==(const Range&) const = default;
};

// a + b, none when it does not fit 64 bits.
inline Pos checked_add(std::uint64_t a, std::uint64_t b) {
    if (a > std::numeric_limits<std::uint64_t>::max() - b) return std::nullopt;
    return a + b;
}
// a + b, at most 2^64 - 1 (the end of a range that runs past every space).
inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    const Pos sum = checked_add(a, b);
    return sum ? *sum : std::numeric_limits<std::uint64_t>::max();
}
// Where a space at or after the end of a replaced stretch lands.
Pos after_replace(std::uint64_t s, const SpaceEffect& e);

// A cell at space s; none: dropped.
Pos cell_rule(std::uint64_t s, const SpaceEffect& e, bool first);
// An insertion point p; none: the track is dropped.
Pos insert_point_rule(std::uint64_t p, const SpaceEffect& e, bool first);
// A range: the surviving ranges (none, one, or two when an insertion splits it).
std::vector<Range> range_rule(Range r, const SpaceEffect& e);
// A time-region range: moved whole, or dropped when its length would change.
std::optional<Range> region_range_rule(Range r, const SpaceEffect& e);

// The paste rules.
std::vector<Edit> transform_paste(const Edit::Paste& a, const AnchoredEdit& b, bool first);
// The rules of insertions, deletions and moves of tracks (a is one of them).
std::vector<Edit> transform_track_edit(const Edit& a, const Edit& b, bool first);
bool is_track_edit(const Edit& e);

// Track-list edits regroup their tracks by where each one lands: one group per key, in the order
// the keys are first met.
template <class Key>
struct Group {
    Key key;
    std::vector<std::uint64_t> tracks;
};
template <class Key>
void add_to_group(std::vector<Group<Key>>& groups, const Key& key, std::uint64_t track) {
    for (Group<Key>& g : groups) {
        if (g.key == key) {
            g.tracks.push_back(track);
            return;
        }
    }
    groups.push_back({key, {track}});
}

}  // namespace ortle::collab::detail

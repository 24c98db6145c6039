/*
 * Finds where a set of pitches can be played on a fretboard and picks the cheapest way. Candidates
 * come from listing the positions of each distinct pitch and combining them depth first, one
 * string per note within the allowed span. A shape is priced by skipped strings, stretch and
 * height, and moving the hand between shapes adds its own cost. refinger_notes chooses for a
 * single set, while choose_fingering carries the best running totals through a passage and walks
 * back from the cheapest end. Ties go to the earlier candidate, so the enumeration order is part
 * of the result.
 */
#include "ortle/core/fingering/fingering.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>

namespace ortle::core {

namespace {

// A fretboard can name at most 256 strings with a byte index; strings past that are not used.
constexpr std::size_t kMaxIndexedStrings = 256;

// Enumeration stops after this many shapes. No fretboard of eight strings or fewer reaches it
// (at most 8! shapes exist there); it only bounds the work on unusual many-string fretboards.
constexpr std::size_t kMaxCandidates = 65536;

// A total order on floats (negative zero below positive zero, NaNs at the ends by sign).
std::int32_t total_order_key(float value) {
    // For a negative value the shift yields a mask of 31 ones, which flips everything but the sign
    // bit; for a positive one the mask is 0. Without the flip, negative floats would compare
    // backwards as integers, with -1 below -2.
    auto bits = std::bit_cast<std::int32_t>(value);
    bits ^= static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
    return bits;
}

// Sorting with plain `<` would break the comparator's contract if a cost were NaN; this order
// stays consistent for such values too.
bool total_less(float a, float b) { return total_order_key(a) < total_order_key(b); }

// With an anchor the cost is the distance in frets: from 9 to 5 costs 4. Without one, a hand at 7
// pays (7 - 4) * 0.5 = 1.5 and a hand at 4 or below pays nothing.
float move_cost(float hand, std::optional<std::uint8_t> anchor) {
    if (anchor) return std::fabs(hand - static_cast<float>(*anchor));
    // Open strings are free while the hand stays within the first four frets.
    return std::fmax(hand - 4.0f, 0.0f) * 0.5f;
}

// Depth-first enumeration of the shapes of ascending distinct pitches.
class ShapeEnumerator {
public:
    // Keeps a reference to the positions, so they must outlive the enumerator. `used_` has 256
    // entries so that any byte string index is in range.
    ShapeEnumerator(const std::vector<std::vector<FretPosition>>& positions, std::uint8_t max_span)
        : positions_(positions), max_span_(max_span), used_(kMaxIndexedStrings, false) {}

    // Callable only on an rvalue because it moves the results out, which makes an enumerator good
    // for one run.
    std::vector<FretShape> run() && {
        current_.reserve(positions_.size());
        extend(0, 0, std::numeric_limits<int>::max());
        return std::move(found_);
    }

private:
    // Places the pitch at `depth` and recurses for the rest. The fret bounds are passed by value,
    // so stepping back needs to restore only `used_` and `current_`.
    void extend(std::size_t depth, int largest, int smallest_stopped) {
        if (found_.size() >= kMaxCandidates) return;
        if (depth == positions_.size()) {
            found_.push_back(current_);
            return;
        }
        for (const FretPosition& position : positions_[depth]) {
            // A string can sound one note of the shape.
            if (used_[position.string]) continue;
            int next_largest = largest;
            int next_smallest = smallest_stopped;
            // Open strings leave both bounds alone, so they don't count towards the span.
            if (position.fret > 0) {
                next_largest = std::max<int>(largest, position.fret);
                next_smallest = std::min<int>(smallest_stopped, position.fret);
                // Adding notes can only widen the span, so cutting here loses no valid shape. With
                // a span of 4, frets 3 and 8 are 5 apart and the branch ends.
                if (next_largest - next_smallest > max_span_) continue;
            }
            used_[position.string] = true;
            current_.push_back(position);
            extend(depth + 1, next_largest, next_smallest);
            current_.pop_back();
            used_[position.string] = false;
            // Checked again after the recursion so that the outer levels also stop once the cap is
            // reached.
            if (found_.size() >= kMaxCandidates) return;
        }
    }

    const std::vector<std::vector<FretPosition>>& positions_;
    int max_span_;
    std::vector<bool> used_;
    FretShape current_;
    std::vector<FretShape> found_;
};

// The playable positions of one pitch, by string index ascending.
std::vector<FretPosition> positions_of(const Fretboard& fretboard, std::size_t strings, std::int16_t pitch) {
    std::vector<FretPosition> out;
    for (std::size_t s = 0; s < strings; ++s) {
        // The fret is the pitch difference in 16-bit arithmetic, compared signed.
        const auto fret = static_cast<std::int16_t>(static_cast<std::uint16_t>(pitch) -
                                                    static_cast<std::uint16_t>(fretboard.open_pitches[s]));
        // Fret 0 is playable whatever the string's lowest fret says.
        bool playable = fret == 0;
        if (!playable) {
            // A missing or zero entry means the string can be stopped from fret 1. An entry of 6
            // rules out frets 1 to 5 but leaves the open string. Since the lowest is at least 1,
            // pitches below the open string, which give negative frets, fail here.
            std::uint8_t lowest = s < fretboard.lowest_frets.size() ? fretboard.lowest_frets[s] : 0;
            if (lowest == 0) lowest = 1;
            playable = fret >= lowest && fret <= fretboard.highest_fret;
        }
        if (playable) out.push_back(FretPosition{static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(fret)});
    }
    return out;
}

// One kept candidate of a set in the passage search.
struct PassageState {
    FretShape shape;
    float cost = 0.0f;                    // shape_cost
    std::optional<std::uint8_t> anchor;   // shape_anchor
    float total = 0.0f;                   // best cost of the chain ending here
    std::size_t predecessor = 0;          // index into the previous chain set's states
    // Stays empty while no shape on the chain has a stopped note; moving on from such a state
    // costs nothing.
    std::optional<float> hand;            // hand position after this shape
};

}  // namespace

// Six open pitches from low to high, no lowest frets, so each string can be stopped from fret 1,
// and 24 as the highest fret.
Fretboard default_fingering_options() { return Fretboard{{40, 45, 50, 55, 59, 64}, {}, 24}; }

std::vector<FretShape> fingering_candidates(const Fretboard& fretboard, std::span<const std::int16_t> pitches,
                                            const FingeringOptions& options) {
    std::vector<std::int16_t> distinct(pitches.begin(), pitches.end());
    // Repeated pitches collapse and the order becomes ascending: {64, 40, 64} gives shapes with
    // two positions, for 40 and then 64. Callers must match positions to notes by that order, not
    // by their own.
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    const std::size_t strings = std::min(fretboard.open_pitches.size(), kMaxIndexedStrings);
    // Each distinct pitch needs its own string, so more pitches than strings can't have a shape.
    if (distinct.empty() || distinct.size() > strings) return {};

    std::vector<std::vector<FretPosition>> positions;
    positions.reserve(distinct.size());
    for (std::int16_t pitch : distinct) {
        positions.push_back(positions_of(fretboard, strings, pitch));
        // One pitch with no position rules out the whole set; partial shapes are not produced.
        if (positions.back().empty()) return {};
    }
    return ShapeEnumerator(positions, options.max_span).run();
}

// The lowest stopped fret, or nothing when the shape is empty or all open strings.
std::optional<std::uint8_t> shape_anchor(const FretShape& shape) {
    std::optional<std::uint8_t> anchor;
    for (const FretPosition& p : shape) {
        if (p.fret > 0 && (!anchor || p.fret < *anchor)) anchor = p.fret;
    }
    return anchor;
}

// Strings 0, 1 and 3 at frets 3, 5 and 0, with no target fret, cost 0.5 for the one skipped
// string, (5 - 3) * 0.6 = 1.2 for stretch and a mean of 4 * 0.08 = 0.32 for height, 2.02 in all.
float shape_cost(const FretShape& shape, const FingeringOptions& options) {
    std::vector<std::uint8_t> strings;
    strings.reserve(shape.size());
    int largest = 0;
    int smallest = std::numeric_limits<int>::max();
    int stopped = 0;
    float fret_sum = 0.0f;
    for (const FretPosition& p : shape) {
        strings.push_back(p.string);
        if (p.fret > 0) {
            largest = std::max<int>(largest, p.fret);
            smallest = std::min<int>(smallest, p.fret);
            fret_sum += static_cast<float>(p.fret);
            ++stopped;
        }
    }
    // Shapes are ordered by pitch, which need not be string order, so the gaps can only be counted
    // after sorting.
    std::sort(strings.begin(), strings.end());
    std::int64_t skipped_strings = 0;
    for (std::size_t i = 1; i < strings.size(); ++i) skipped_strings += strings[i] - strings[i - 1] - 1;

    const float skipped = static_cast<float>(skipped_strings) * 0.5f;
    const float stretch = stopped > 0 ? static_cast<float>(largest - smallest) * 0.6f : 0.0f;
    float height = 0.0f;
    if (options.target_fret) {
        // With a target fret, a shape of open strings is measured as if it sat at fret 0.
        const float lowest = stopped > 0 ? static_cast<float>(smallest) : 0.0f;
        height = std::fabs(lowest - *options.target_fret) * 0.4f;
    } else if (stopped > 0) {
        height = fret_sum / static_cast<float>(stopped) * 0.08f;
    }
    // The grouping affects rounding, and a changed last bit could turn a tie into a win for
    // another shape.
    return skipped + (stretch + height);
}

float hand_move_cost(float hand, const FretShape& shape) { return move_cost(hand, shape_anchor(shape)); }

// Scores each candidate and returns the lowest, or nothing if the set can't be played. Without a
// hand position the shape cost alone decides.
std::optional<FretShape> refinger_notes(const Fretboard& fretboard, std::span<const std::int16_t> pitches,
                                        std::optional<float> hand, const FingeringOptions& options) {
    std::vector<FretShape> candidates = fingering_candidates(fretboard, pitches, options);
    std::optional<std::size_t> best;
    float best_score = 0.0f;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        float score = shape_cost(candidates[i], options);
        if (hand) score += hand_move_cost(*hand, candidates[i]);
        if (!best || total_less(score, best_score)) {
            best = i;
            best_score = score;
        }
    }
    if (!best) return std::nullopt;
    return std::move(candidates[*best]);
}

std::vector<std::optional<FretShape>> choose_fingering(const Fretboard& fretboard,
                                                       std::span<const std::vector<std::int16_t>> sets,
                                                       const FingeringOptions& options) {
    // One entry per input set; those without candidates stay empty.
    std::vector<std::optional<FretShape>> chosen(sets.size());
    // At least one state must be kept, since the next set links to a state of this one.
    const std::uint64_t keep = std::max<std::uint64_t>(options.keep, 1);

    // The sets that have candidates, in order, each with its kept states.
    std::vector<std::size_t> chain;
    std::vector<std::vector<PassageState>> states;

    for (std::size_t set = 0; set < sets.size(); ++set) {
        std::vector<FretShape> candidates = fingering_candidates(fretboard, sets[set], options);
        // An unplayable set is left out of the chain, so the next playable set measures its move
        // from the last one before the gap.
        if (candidates.empty()) continue;

        std::vector<float> costs(candidates.size());
        std::vector<std::size_t> order(candidates.size());
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            costs[i] = shape_cost(candidates[i], options);
            order[i] = i;
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return total_less(costs[a], costs[b]); });
        // The cut goes by shape cost alone, before hand movement is known, so a dearer shape near
        // the hand can be dropped here.
        if (order.size() > keep) order.resize(static_cast<std::size_t>(keep));

        // Points into `states`, so it is valid only until the push_back at the end of this pass,
        // which may reallocate.
        const std::vector<PassageState>* previous = states.empty() ? nullptr : &states.back();
        std::vector<PassageState> current;
        current.reserve(order.size());
        for (std::size_t index : order) {
            PassageState state;
            state.cost = costs[index];
            // Must be read before the next line moves the candidate away.
            state.anchor = shape_anchor(candidates[index]);
            state.shape = std::move(candidates[index]);
            if (previous == nullptr) {
                state.total = state.cost;
                state.predecessor = 0;
                if (state.anchor) state.hand = static_cast<float>(*state.anchor);
            } else {
                float best_score = 0.0f;
                for (std::size_t j = 0; j < previous->size(); ++j) {
                    const PassageState& from = (*previous)[j];
                    // Example: earlier states at hand 3 with total 1.0 and hand 7 with total 0.5
                    // both lie 2 frets from anchor 5, scoring 3.0 and 2.5, so the second becomes
                    // the predecessor.
                    const float move = from.hand ? move_cost(*from.hand, state.anchor) : 0.0f;
                    const float score = move + from.total;
                    if (j == 0 || total_less(score, best_score)) {
                        best_score = score;
                        state.predecessor = j;
                    }
                }
                state.total = state.cost + best_score;
                // A shape of open strings doesn't place the hand, so it inherits the position of
                // its chosen predecessor.
                state.hand = state.anchor ? std::optional<float>(static_cast<float>(*state.anchor))
                                          : (*previous)[state.predecessor].hand;
            }
            current.push_back(std::move(state));
        }
        chain.push_back(set);
        states.push_back(std::move(current));
    }

    // Must come before `states.back()`, which is undefined on an empty vector.
    if (chain.empty()) return chosen;
    std::size_t pick = 0;
    const std::vector<PassageState>& last = states.back();
    for (std::size_t i = 1; i < last.size(); ++i) {
        if (total_less(last[i].total, last[pick].total)) pick = i;
    }
    // Walks from the last set to the first. The test and decrement in one step keep the unsigned
    // index from wrapping below 0.
    for (std::size_t link = chain.size(); link-- > 0;) {
        PassageState& state = states[link][pick];
        chosen[chain[link]] = std::move(state.shape);
        pick = state.predecessor;
    }
    return chosen;
}

}  // namespace ortle::core

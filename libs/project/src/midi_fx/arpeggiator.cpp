// The arpeggiator: at every step of its rate it plays one entry of a pattern built from the
// notes held at that moment.

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <limits>
#include <vector>

#include "effect_kinds.hpp"
#include "ortle/base/numbers.hpp"

namespace ortle::project::detail {

namespace {

// Upper bound on the step loop, so very long notes at a fine rate can't make it run without end.
constexpr std::uint64_t max_passes = 1'000'000;

// One position of the pattern: the key to play and the velocity of the held note it came from.
struct Entry {
    std::uint8_t key;
    std::uint8_t velocity;
};

// The rate is used as an index unchecked and must be 0 to 5, which the parameter table guarantees.
// A space is a sixteenth, so a sixteenth triplet is two thirds of one.
std::uint64_t step_ticks(int rate) {
    static const double spaces[] = {0.5, 1.0, 2.0 / 3.0, 2.0, 4.0 / 3.0, 4.0};
    const auto ticks = base::round_to<std::uint64_t>(spaces[rate] * static_cast<double>(ticks_per_space));
    // A step of zero would divide by zero in the caller and keep its loop from advancing.
    return ticks < 1 ? 1 : ticks;
}

// t rounded up to a multiple of step, held at the largest multiple that fits.
std::uint64_t round_up(std::uint64_t t, std::uint64_t step) {
    // For t 10 and step 4 the remainder is 2 and the result 12. Where the sum would not fit, the
    // largest tick comes back, and that ends the caller's loop.
    const std::uint64_t rem = t % step;
    if (rem == 0) return t;
    const std::uint64_t up = step - rem;
    return up > std::numeric_limits<std::uint64_t>::max() - t ? std::numeric_limits<std::uint64_t>::max() : t + up;
}

std::vector<Entry> pattern_of(const std::vector<TimedNote>& held, int mode, int octaves) {
    std::vector<TimedNote> order = held;
    // Mode 3 keeps the order in which notes joined the held list; the others start from ascending
    // keys.
    if (mode != 3) {
        std::stable_sort(order.begin(), order.end(),
                         [](const TimedNote& a, const TimedNote& b) { return a.key < b.key; });
    }
    std::vector<Entry> pattern;
    for (int o = 0; o < octaves; ++o) {
        for (const TimedNote& n : order) {
            // Octaves are stacked above the whole chord: 60 and 64 over two octaves give 60, 64,
            // 72, 76. Keys past 127 are left out, so the pattern may be shorter than notes times
            // octaves.
            const int key = n.key + 12 * o;
            if (key <= 127) pattern.push_back({static_cast<std::uint8_t>(key), n.velocity});
        }
    }
    if (mode == 1) {
        std::reverse(pattern.begin(), pattern.end());
    } else if (mode == 2 && pattern.size() >= 3) {
        // Appends the inner entries backwards: 60, 64, 67 becomes 60, 64, 67, 64. Top and bottom
        // are not repeated, so neither sounds twice in a row when the pattern wraps. The size test
        // above also keeps the unsigned subtraction from going below zero.
        for (std::size_t i = pattern.size() - 2; i >= 1; --i) {
            const Entry back = pattern[i];
            pattern.push_back(back);
        }
    }
    return pattern;
}

}  // namespace

std::vector<TimedNote> arpeggiate(const MidiEffect& e, const std::vector<TimedNote>& notes) {
    std::vector<TimedNote> out;
    if (notes.empty()) return out;
    const std::uint64_t step = step_ticks(rounded_param(e, "rate"));
    const int mode = rounded_param(e, "mode");
    const int octaves = rounded_param(e, "octaves");
    // The gate is a share of the step: a step of 100 ticks with gate 0.8 sounds for 80. At least
    // one tick remains, so no note has zero length.
    std::uint64_t gate = base::round_to<std::uint64_t>(static_cast<double>(step) * midi_effect_param(e, "gate"));
    if (gate < 1) gate = 1;

    std::uint64_t first = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t last = 0;
    for (const TimedNote& n : notes) {
        first = std::min(first, n.start);
        last = std::max(last, n.end);
    }
    std::vector<TimedNote> order = notes;
    // The sweep below looks at the next unjoined note alone, which works when starts ascend.
    sort_timed_notes(order);
    std::size_t pos = 0;

    // Steps lie on multiples of the step length counted from tick 0, not from the first note. With
    // a first start of 10 and a step of 4, t begins at 8, finds nothing held and jumps to 12.
    std::uint64_t t = first / step * step;
    std::vector<TimedNote> held;
    std::bitset<256> previous;  // the keys held at the step before
    std::vector<Entry> pattern;
    std::uint64_t next_release = std::numeric_limits<std::uint64_t>::max();  // earliest end among held
    std::uint64_t counter = 0;
    // The held list, the previous keys and the pattern change only when a note joins or ends,
    // so each step costs little however many notes are held.
    for (std::uint64_t pass = 0; t < last && pass < max_passes; ++pass) {
        bool changed = false;
        while (pos < order.size() && order[pos].start <= t) {
            held.push_back(order[pos++]);
            changed = true;
        }
        if (changed || next_release <= t) {
            const std::size_t before = held.size();
            // A note ending exactly on a step no longer counts there. One that begins and ends
            // between two steps joins and leaves in the same pass and is not heard.
            std::erase_if(held, [&](const TimedNote& n) { return n.end <= t; });
            changed = changed || held.size() != before;
            next_release = std::numeric_limits<std::uint64_t>::max();
            for (const TimedNote& n : held) next_release = std::min(next_release, n.end);
        }

        if (held.empty()) {
            if (pos == order.size()) break;
            // Skips the silence in one move. The waiting note starts at or before the new t, so it
            // joins on the next pass; the pattern starts afresh from its first entry.
            t = round_up(order[pos].start, step);
            previous.reset();
            pattern.clear();
            counter = 0;
            continue;
        }

        if (changed || previous.none()) {
            // Unchanged since the step before, the held keys are the previous keys: no restart.
            const std::uint64_t window = t < step ? 0 : t - step;
            const bool new_key =
                std::any_of(held.begin(), held.end(), [&](const TimedNote& n) { return !previous[n.key]; });
            const bool recent =
                std::any_of(held.begin(), held.end(), [&](const TimedNote& n) { return n.start > window; });
            // The pattern restarts when a key that was not held before appears and some held note
            // began within the last step. A mere release leaves the counter running, so the
            // shorter pattern goes on from where it was.
            if (previous.any() && new_key && recent) counter = 0;
            previous.reset();
            for (const TimedNote& n : held) previous.set(n.key);
            pattern = pattern_of(held, mode, octaves);
        }

        if (!pattern.empty()) {
            const std::uint64_t size = pattern.size();
            std::uint64_t index;
            if (mode == 4) {
                // The seed comes from the tick and the counter, so the same notes give the same
                // random choice on each run.
                const std::uint64_t seed = (t * 0x9E3779B97F4A7C15ull) ^ ((counter % 256) << 32);
                const double r = seeded_fraction(seed, 0xA4);
                // The remainder guards the index in case the multiplication rounds up to the size
                // itself.
                index = base::saturate_cast<std::uint64_t>(std::floor(static_cast<double>(size) * r)) % size;
            } else {
                index = counter % size;
            }
            TimedNote note;
            note.start = t;
            // No output rings past the end of the last input note.
            note.end = std::min(add_ticks(t, gate), last);
            note.key = pattern[index].key;
            note.velocity = pattern[index].velocity;
            note.mark = held.front().mark;
            out.push_back(note);
        }
        ++counter;
        t = add_ticks(t, step);
    }
    return out;
}

}  // namespace ortle::project::detail

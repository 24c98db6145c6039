/*
 * Makes, checks and applies grooves, which hold a timing offset and an accent factor for each grid
 * step of a repeating length. groove_steps is the shared gate that turns length and grid into a
 * step count, for the makers as for validate_groove. apply_groove picks a note's step by clip
 * start plus note position, so the pattern doesn't restart with each clip.
 */
#include "ortle/project/groove/groove.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "ortle/base/format.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/song/queries.hpp"

namespace ortle::project {

namespace {

constexpr const char* needs_steps = "A groove needs a grid and a length of at least one step.";
constexpr const char* whole_steps = "A groove's length must be a whole number of grid steps (at most 1024).";
constexpr double step_tolerance = 0.000001;

// The step of a position: its nearest grid line (halves away from zero) taken modulo the step
// count, never negative; also gives the line.
std::size_t step_of(double position, double grid, std::uint32_t steps, double& line) {
    line = base::round_half_away(position / grid);
    const std::int64_t k = base::saturate_cast<std::int64_t>(line);
    std::int64_t s = k % static_cast<std::int64_t>(steps);
    if (s < 0) s += steps;
    return static_cast<std::size_t>(s);
}

// x held within lo..hi; NaN takes lo.
double hold(double x, double lo, double hi) {
    if (!(x >= lo)) return lo;
    if (x > hi) return hi;
    return x;
}

std::string shortest(double x) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, res.ptr);
}

}  // namespace

base::Result<std::uint32_t> groove_steps(double length, double grid) {
    // The comparisons are negated so that NaN fails them too.
    if (!(length >= grid) || !(std::isfinite(grid) && grid > 0) || !std::isfinite(length)) return base::fail(needs_steps);
    const double n = base::round_half_away(length / grid);
    // Length 4.5 on grid 1 rounds to 5 steps, misses by 0.5 and is refused. The upper bound also
    // keeps the cast below in range.
    if (n > max_groove_steps || std::abs(grid * n - length) > step_tolerance) return base::fail(whole_steps);
    return static_cast<std::uint32_t>(n);
}

base::Result<Groove> swing_groove(double grid, double amount) {
    if (!(amount >= 50 && amount <= 75)) return base::fail("Swing goes from 50 % (straight) to 75 %.");
    // The count is known to be 2; the call is made for its check of the grid.
    ORTLE_TRY(groove_steps(grid + grid, grid));
    // The amount is the first step's share of the pair: 50 gives no delay, and 75 on grid 1 gives
    // (0.75 - 0.5) * 2 = 0.5, so the second step comes half a step late.
    const double d = (amount / 100 - 0.5) * 2 * grid;
    return Groove{grid + grid, grid, {0.0, d}, {1.0, 1.0}};
}

base::Result<Groove> groove_from_clip(const std::vector<GrooveHit>& notes, double grid, double length) {
    ORTLE_TAKE(counted, groove_steps(length, grid));
    if (notes.empty()) return base::fail("That clip has no notes to take a groove from.");
    const std::uint32_t steps = counted;
    std::vector<double> offset_sum(steps, 0.0);
    std::vector<std::uint64_t> count(steps, 0);
    std::vector<double> velocity_sum(steps, 0.0);
    double all = 0;
    for (const GrooveHit& n : notes) {
        double line = 0;
        const std::size_t s = step_of(n.position, grid, steps, line);
        // Signed distance from the nearest line: early hits count as negative and can cancel late
        // ones in the average.
        offset_sum[s] += n.position - line * grid;
        count[s] += 1;
        velocity_sum[s] += n.velocity;
        all += n.velocity;
    }
    const double mean = all / static_cast<double>(notes.size());
    Groove g{length, grid, std::vector<double>(steps, 0.0), std::vector<double>(steps, 1.0)};
    for (std::uint32_t s = 0; s < steps; ++s) {
        // A step without hits keeps offset 0 and accent 1.
        if (count[s] == 0) continue;
        const auto c = static_cast<double>(count[s]);
        g.offsets[s] = offset_sum[s] / c;
        // A step averaging 120 in a clip averaging 80 gets accent 1.5. The cap of 4 is the most
        // validate_groove accepts.
        if (mean > 0) g.velocities[s] = std::clamp(velocity_sum[s] / c / mean, 0.0, 4.0);
    }
    return g;
}

base::Result<void> validate_groove(const Groove& groove) {
    ORTLE_TAKE(steps, groove_steps(groove.length, groove.grid));
    if (groove.offsets.size() != steps || groove.velocities.size() != steps)
        return base::fail(
            base::fill("A groove of {} steps needs {} offsets and {} accents.", steps, steps, steps));
    for (double o : groove.offsets) {
        // NaN needs its own test, as it would pass the comparison with the grid.
        if (!std::isfinite(o) || std::abs(o) > groove.grid)
            return base::fail("A groove step can be off its line by at most one step.");
    }
    for (double v : groove.velocities) {
        if (!std::isfinite(v) || v < 0 || v > 4) return base::fail("A groove's accents go from 0 to 4.");
    }
    return {};
}

void apply_groove(const Groove& groove, std::vector<MidiNote>& notes, const std::vector<std::size_t>& chosen,
                  double clip_start, double clip_length, double timing, double accent) {
    if (chosen.empty()) return;
    const double t = hold(timing, 0.0, 1.0);
    const double a = hold(accent, 0.0, 1.0);
    const auto steps = static_cast<std::uint32_t>(groove.offsets.size());
    if (steps == 0 || groove.velocities.size() < steps) return;  // not a checked groove: nothing to lay
    const double grid = groove.grid;
    // A note keeps at least a hundredth of a step, or the whole clip if that is shorter, and
    // latest_start leaves room for it.
    const double shortest_length = std::min(0.01 * grid, clip_length);
    const double latest_start = std::max(clip_length - shortest_length, 0.0);
    for (std::size_t index : chosen) {
        if (index >= notes.size()) continue;
        MidiNote& n = notes[index];
        const double p = clip_start + n.at;
        double line = 0;
        const std::size_t s = step_of(p, grid, steps, line);
        // Moves the note the share t of the way to its line plus offset: from 4.3 towards 4.2 at t
        // 0.5 is a move of -0.05.
        const double start = hold(n.at + (line * grid + groove.offsets[s] - p) * t, 0.0, latest_start);
        // Taken before n.at changes, so the note's end stays put and its length takes up the move,
        // within the clip.
        const double end = n.at + n.length;
        n.length = std::min(std::max(end - start, shortest_length), clip_length - start);
        n.at = start;
        // Accent 1.5 at half strength gives 1.25, so velocity 80 becomes 100. The result stays at
        // 1 or more because MIDI reads a note-on with velocity 0 as a note-off.
        const double f = (groove.velocities[s] - 1) * a + 1;
        const double v = base::round_half_away(static_cast<double>(n.velocity) * f);
        n.velocity = static_cast<std::uint8_t>(std::clamp(base::saturate_cast<int>(v), 1, 127));
    }
}

std::vector<GroovePreset> groove_presets() {
    struct GridName {
        double grid;
        const char* name;
    };
    static const GridName grids[] = {{2, "8ths"}, {1, "16ths"}};
    static const double amounts[] = {54, 58, 62, 66.7, 71, 75};
    std::vector<GroovePreset> out;
    for (const GridName& g : grids) {
        for (double a : amounts) {
            // The exact comparison holds because a is a copy of the same literal in amounts.
            const std::string label = a == 66.7 ? std::string("66.7% (triplet)") : shortest(a) + "%";
            out.push_back({std::string("Swing ") + g.name + " " + label, SwingGroove{g.grid, a}});
        }
    }
    return out;
}

std::vector<double> bar_starts(const core::Song& song) {
    std::vector<double> starts;
    for (const core::BarLine& line : core::bar_line_map(song)) {
        const double at = line.space;
        // A song whose first line lies past 0 gets a bar start at 0 in front of it.
        if (starts.empty() && at > 0) starts.push_back(0);
        // Lines at the same place are merged, so no bar of length 0 is listed.
        if (!starts.empty() && starts.back() == at) continue;
        starts.push_back(at);
    }
    if (starts.empty()) starts.push_back(0);
    return starts;
}

}  // namespace ortle::project

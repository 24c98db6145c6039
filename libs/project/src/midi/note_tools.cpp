/*
 * Applies one editing tool to the notes of one MIDI clip, all or nothing. apply_note_tool resolves
 * a groove where one is needed, finds the clip and turns the chosen numbers into checked indices.
 * The tool then works on a copy of the notes, reached through Work. The copy replaces the clip's
 * notes after both the tool and the note check succeed, so an error leaves them as they were.
 * Sorting comes last, because tools may move starts or keys.
 */
#include "ortle/project/midi/note_tools.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/base/try.hpp"
#include "ortle/project/midi/midi_join.hpp"
#include "ortle/project/midi/midi_notes.hpp"
#include "ortle/project/midi/midi_ops.hpp"

namespace ortle::project {

namespace {

constexpr double kLatestStartGap = 0.000001;  // spaces a note's start keeps before the clip's end
constexpr double kShortest = 0.000001;        // a quantised length at or below this is no length
constexpr double kLegatoGap = 0.000000001;    // a later start must lie further on than this

// The upper bound is applied last and so wins over 0. A NaN start comes out as 0, because std::max
// keeps its first argument when the comparison fails.
double clamp_start(double at, double latest) { return std::min(latest, std::max(0.0, at)); }

// NaN is answered before the cast because clamping would not remove it. Other values are rounded
// and held to 1..127: 63.5 gives 64, 0 gives 1 and 200 gives 127.
std::uint8_t velocity_of(double v) {
    if (std::isnan(v)) return 1;
    return static_cast<std::uint8_t>(std::clamp(base::saturate_cast<int>(base::round_half_away(v)), 1, 127));
}

// Context shared by the tools: the clip's length L, H = max(L − 0.000001, 0), the copy and the
// chosen indices.
struct Work {
    // Both are references, so the note copy and the index list must outlive the Work. Tools write
    // to notes in place; erase also shrinks it, after which the indices in chosen no longer fit.
    std::vector<MidiNote>& notes;
    const std::vector<std::size_t>& chosen;
    double clip_length;
    double latest;
};

// Moves starts toward the grid and, with ends set, the note ends too. Without it an end stays
// where it was and the length changes: a note at 1.2 of length 1 on grid 1 starts at 1, still ends
// at 2.2 and is 1.2 long.
base::Result<void> quantize(Work& w, const QuantizeTool& t) {
    const double grid = t.grid;
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // grids; the grid is a divisor below.
    if (!(grid > 0) || !std::isfinite(grid)) return base::fail("Choose a grid.");
    const double strength = std::min(1.0, std::max(0.0, t.strength.value_or(1.0)));
    const bool ends = t.ends.value_or(false);
    // Strength is the share of the way to the nearest grid line: 1.3 on grid 1 at strength 0.5
    // becomes 1.3 - 0.3 * 0.5 = 1.15.
    const auto toward_grid = [&](double x) { return x + (base::round_half_away(x / grid) * grid - x) * strength; };
    for (std::size_t i : w.chosen) {
        MidiNote& n = w.notes[i];
        const double start = clamp_start(toward_grid(n.at), w.latest);
        double end = n.at + n.length;
        if (ends) end = toward_grid(end);
        if (end - start > kShortest) {
            n.length = end - start;
        } else {
            // The start has reached or passed the end, so the note gets one grid step, cut at the
            // clip's end. On grid 1 a note at 3.6 of length 0.3 starts at 4 while its end stays at
            // 3.9; it becomes 1 long.
            const double room = w.clip_length - start;
            n.length = std::isnan(room) ? grid : std::min(grid, room);
        }
        n.at = start;
    }
    return {};
}

base::Result<void> transpose(Work& w, const TransposeTool& t) {
    // Summed in 64 bits, so that a shift near the 32-bit limits names the key it would really
    // give. A refusal drops the whole copy, so no note of the clip moves.
    for (std::size_t i : w.chosen) {
        const std::int64_t key = static_cast<std::int64_t>(w.notes[i].key) + t.semitones;
        // Key 120 moved by 12 gives 132 and is refused. The cast to eight bits below relies on
        // this range test.
        if (key < 0 || key > 127)
            return base::fail(base::fill("A note would go past the MIDI range (key {}).", std::to_string(key)));
        w.notes[i].key = static_cast<std::uint8_t>(key);
    }
    return {};
}

// A given set value wins over scale and add. Otherwise scale applies before add: 100 with scale
// 1.5 and add -10 is 140, held at 127.
base::Result<void> velocity(Work& w, const VelocityTool& t) {
    const double scale = t.scale.value_or(1.0);
    const double add = static_cast<double>(t.add.value_or(0));
    for (std::size_t i : w.chosen) {
        MidiNote& n = w.notes[i];
        n.velocity = t.set ? velocity_of(*t.set) : velocity_of(static_cast<double>(n.velocity) * scale + add);
    }
    return {};
}

// Notes are clamped one by one, not as a group, so spacing is lost at the edges: starts 1 and 2
// nudged by -3 both land on 0. Lengths stay as they are.
base::Result<void> nudge(Work& w, const NudgeTool& t) {
    for (std::size_t i : w.chosen) w.notes[i].at = clamp_start(w.notes[i].at + t.by, w.latest);
    return {};
}

base::Result<void> length(Work& w, const LengthTool& t) {
    if (t.legato.value_or(false)) {
        // Every note's start, in order: a note's end is the first start lying more than 1e-9
        // beyond its own (chosen or not), else the clip's end.
        std::vector<double> starts;
        starts.reserve(w.notes.size());
        for (const MidiNote& n : w.notes) starts.push_back(n.at);
        std::sort(starts.begin(), starts.end());
        for (std::size_t i : w.chosen) {
            MidiNote& n = w.notes[i];
            const double at = n.at;
            // The search needs the sorted starts. Notes of a chord skip one another's starts and
            // end together: starts 0, 0 and 2 give the first two a length of 2.
            const auto next =
                std::partition_point(starts.begin(), starts.end(), [&](double s) { return !(s - at > kLegatoGap); });
            const double end = next == starts.end() ? w.clip_length : *next;
            const double l = end - at;
            // Reached, for example, when a note starts at or beyond the clip's end and no later
            // start follows it.
            if (!(l > 0) || !std::isfinite(l)) return base::fail("Choose a length.");
            n.length = l;
        }
        return {};
    }
    // With no notes to change the tool succeeds before looking at the requested length, so an
    // empty clip raises no error.
    if (w.chosen.empty()) return {};
    if (!t.set || !(*t.set > 0) || !std::isfinite(*t.set)) return base::fail("Choose a length.");
    for (std::size_t i : w.chosen) w.notes[i].length = *t.set;
    return {};
}

// Flags make the order of the chosen indices and any repeats irrelevant. The survivors are then
// packed toward the front in their old order; kept is at most i, so no unread note is overwritten.
base::Result<void> erase(Work& w) {
    std::vector<bool> gone(w.notes.size(), false);
    for (std::size_t i : w.chosen) gone[i] = true;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < w.notes.size(); ++i)
        if (!gone[i]) w.notes[kept++] = w.notes[i];
    w.notes.resize(kept);
    return {};
}

}  // namespace

base::Result<void> apply_note_tool(Arrangement& arrangement, std::string_view clip_id,
                                   const std::vector<std::uint64_t>& chosen, const NoteTool& tool,
                                   const GrooveContext& context) {
    std::optional<Groove> groove;
    // Filled before the visit below, whose last branch dereferences it. A source that can't be
    // resolved returns its error here.
    if (const auto* g = std::get_if<GrooveTool>(&tool)) {
        ORTLE_TAKE(resolved, groove_of_source(arrangement, g->source, context));
        groove = std::move(resolved);
    }
    MidiClip* clip = find_midi_clip(arrangement, clip_id);
    if (!clip) return base::fail(base::fill("No MIDI clip {}.", clip_id));

    std::vector<std::size_t> selection;
    // An empty choice means the whole clip, not nothing.
    if (chosen.empty()) {
        selection.resize(clip->notes.size());
        for (std::size_t i = 0; i < selection.size(); ++i) selection[i] = i;
    } else {
        selection.reserve(chosen.size());
        for (const std::uint64_t i : chosen) {
            // One stale index refuses the whole edit. Repeats are kept, so a relative tool such as
            // transpose acts on a note once per mention.
            if (i >= clip->notes.size()) return base::fail("A chosen note no longer exists.");
            selection.push_back(static_cast<std::size_t>(i));
        }
    }

    std::vector<MidiNote> notes = clip->notes;
    // A clip of length 16 gives a latest start of 15.999999; one shorter than the gap gives 0
    // instead of a negative start.
    Work work{notes, selection, clip->length, std::max(clip->length - kLatestStartGap, 0.0)};
    const base::Result<void> done = std::visit(
        [&](const auto& t) -> base::Result<void> {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, QuantizeTool>) return quantize(work, t);
            else if constexpr (std::is_same_v<T, TransposeTool>) return transpose(work, t);
            else if constexpr (std::is_same_v<T, VelocityTool>) return velocity(work, t);
            else if constexpr (std::is_same_v<T, NudgeTool>) return nudge(work, t);
            else if constexpr (std::is_same_v<T, LengthTool>) return length(work, t);
            else if constexpr (std::is_same_v<T, DeleteTool>) return erase(work);
            else {
                apply_groove(*groove, notes, selection, clip->start, clip->length, t.timing.value_or(1.0),
                             t.velocity.value_or(1.0));
                return {};
            }
        },
        tool);
    if (!done) return done;
    // Checks the finished copy against the clip's length while the clip still holds its old notes.
    // This must stay ahead of the move below.
    ORTLE_TRY(check_midi_notes(clip->length, notes, clip->cc));
    clip->notes = std::move(notes);
    // Note indices taken before the edit may point to other notes after this sort.
    insertion_sort_notes(clip->notes);
    sort_midi_cc(clip->cc);
    return {};
}

}  // namespace ortle::project

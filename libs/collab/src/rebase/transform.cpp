#include "rules.hpp"

#include <algorithm>
#include <limits>
#include <type_traits>

namespace ortle::collab {

namespace {

using detail::Range;

// The tracks of a range edit (`Clear`, `DeleteSpaces`), each mapped and its range moved,
// grouped by resulting range and ordered by range start, highest first (ties: first seen).
std::vector<detail::Group<Range>> range_groups(const std::vector<std::uint64_t>& tracks, Range range, const AnchoredEdit& b) {
    std::vector<detail::Group<Range>> groups;
    for (const std::uint64_t t : tracks) {
        const auto mapped = map_track_index(t, b.edit);
        if (!mapped) continue;
        for (const Range& r : detail::range_rule(range, space_effect(t, b))) detail::add_to_group(groups, r, *mapped);
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const detail::Group<Range>& x, const detail::Group<Range>& y) { return x.key.from > y.key.from; });
    return groups;
}

// Bar lines stand on the boundaries between spaces. A shift of bar lines opens `n` boundaries
// right after `at` (a positive count: every line after `at` moves on by n) or closes the
// boundaries (at, at + n] (a negative count: lines strictly inside are gone, a line at at + n
// comes to `at`, later ones move back by n). Inserting or deleting bars shifts the lines
// beside the spaces of every track, so bar-line edits follow these openings and closings with
// the same ties as spaces follow insertions and deletions: the lines of a pending insertion at
// the same place as another go after the other's, as its spaces do.
struct Grid {
    bool opens = true;
    std::uint64_t at = 0;
    std::uint64_t n = 0;
};

std::optional<Grid> grid_of(const Edit::ShiftBarLines& s) {
    if (s.count == 0) return std::nullopt;
    const std::uint64_t n = s.count > 0 ? std::uint64_t(s.count) : std::uint64_t(-std::int64_t{s.count});
    return Grid{s.count > 0, s.at, n};
}

constexpr std::uint64_t kLastLine = std::numeric_limits<std::uint32_t>::max();

std::optional<std::uint32_t> line_place(std::uint64_t p) {
    if (p > kLastLine) return std::nullopt;
    return static_cast<std::uint32_t>(p);
}

// Where a bar line at boundary p goes; none when the other side closed it up.
std::optional<std::uint32_t> line_over(std::uint64_t p, const Grid& g) {
    if (g.opens) return line_place(p > g.at ? p + g.n : p);
    if (p <= g.at) return line_place(p);
    if (p < g.at + g.n) return std::nullopt;
    return line_place(p - g.n);
}

std::optional<Edit> shift_edit(std::uint64_t at, std::uint64_t n, bool opens) {
    if (at > kLastLine || n == 0 || n > std::uint64_t{std::numeric_limits<std::int32_t>::max()}) return std::nullopt;
    const std::int64_t count = opens ? std::int64_t(n) : -std::int64_t(n);
    return Edit(Edit::ShiftBarLines{static_cast<std::uint32_t>(at), static_cast<std::int32_t>(count)});
}

// A shift of bar lines over another one applied before it.
std::vector<Edit> shift_over(const Edit::ShiftBarLines& a, const Grid& b, bool first) {
    const std::optional<Grid> own = grid_of(a);
    if (!own) return {Edit(a)};
    const std::uint64_t at = own->at;
    const std::uint64_t n = own->n;
    std::vector<Edit> out;
    const auto push = [&](std::uint64_t where, std::uint64_t count) {
        if (auto e = shift_edit(where, count, own->opens)) out.push_back(std::move(*e));
    };
    if (own->opens) {
        if (b.opens) push(at < b.at || (at == b.at && !first) ? at : at + b.n, n);
        else if (at <= b.at) push(at, n);
        else push(at < b.at + b.n ? b.at : at - b.n, n);
        return out;
    }
    // a closes (at, at + n].
    const std::uint64_t end = at + n;
    if (b.opens) {
        if (b.at <= at) push(at + b.n, n);
        else if (b.at >= end) push(at, n);
        else {
            // The other side opened boundaries inside the stretch: they are spared, the two
            // pieces around them closed, the later one first.
            push(b.at + b.n, end - b.at);
            push(at, b.at - at);
        }
        return out;
    }
    const auto end_over = [&](std::uint64_t e) { return e <= b.at ? e : e < b.at + b.n ? b.at : e - b.n; };
    const std::uint64_t from = end_over(at);
    const std::uint64_t to = end_over(end);
    if (from < to) push(from, to - from);
    return out;
}

template <class T>
constexpr bool is_cell_edit =
    std::is_same_v<T, Edit::SetNote> || std::is_same_v<T, Edit::SetTechnique> || std::is_same_v<T, Edit::SetText> ||
    std::is_same_v<T, Edit::MoveNoteString> || std::is_same_v<T, Edit::SetTrackEffect> ||
    std::is_same_v<T, Edit::RemoveTrackEffect> || std::is_same_v<T, Edit::RemoveTimeRegion>;

template <class T>
constexpr bool is_bar_line_edit =
    std::is_same_v<T, Edit::AddBarLine> || std::is_same_v<T, Edit::RemoveBarLine> || std::is_same_v<T, Edit::SetBarLine>;

template <class T>
constexpr bool is_song_wide =
    std::is_same_v<T, Edit::AddBars> || std::is_same_v<T, Edit::RemoveUnusedBars> ||
    std::is_same_v<T, Edit::RemoveBarsAfter> || std::is_same_v<T, Edit::SetSongInfo> ||
    std::is_same_v<T, Edit::SetTempo> || std::is_same_v<T, Edit::RecreateBarLines>;

}  // namespace

std::vector<Edit> transform_edit(const Edit& a, const AnchoredEdit& b, bool first) {
    const auto* shift = std::get_if<Edit::ShiftBarLines>(&b.edit.op);
    return std::visit(
        [&](const auto& e) -> std::vector<Edit> {
            using T = std::decay_t<decltype(e)>;
            if constexpr (is_cell_edit<T>) {
                const auto track = map_track_index(e.track, b.edit);
                const auto space = detail::cell_rule(e.space, space_effect(e.track, b), first);
                if (!track || !space) return {};
                T out = e;
                out.track = *track;
                out.space = *space;
                return {Edit(std::move(out))};
            } else if constexpr (std::is_same_v<T, Edit::Clear>) {
                std::vector<Edit> out;
                for (auto& g : range_groups(e.tracks, {e.from, e.to}, b))
                    out.emplace_back(Edit::Clear{std::move(g.tracks), g.key.from, g.key.to, e.effects});
                return out;
            } else if constexpr (std::is_same_v<T, Edit::DeleteSpaces>) {
                std::vector<Edit> out;
                for (auto& g : range_groups(e.tracks, {e.at, detail::saturating_add(e.at, e.count)}, b))
                    out.emplace_back(Edit::DeleteSpaces{std::move(g.tracks), g.key.from, g.key.to - g.key.from});
                return out;
            } else if constexpr (std::is_same_v<T, Edit::InsertSpaces>) {
                std::vector<detail::Group<std::uint64_t>> groups;
                for (const std::uint64_t t : e.tracks) {
                    const auto mapped = map_track_index(t, b.edit);
                    const auto at = detail::insert_point_rule(e.at, space_effect(t, b), first);
                    if (mapped && at) detail::add_to_group(groups, *at, *mapped);
                }
                std::vector<Edit> out;
                for (auto& g : groups) out.emplace_back(Edit::InsertSpaces{std::move(g.tracks), g.key, e.count});
                return out;
            } else if constexpr (std::is_same_v<T, Edit::Paste>) {
                return detail::transform_paste(e, b, first);
            } else if constexpr (is_bar_line_edit<T>) {
                // A line the other side removed already stays removed: carried on, the removal
                // would meet whatever line a shift brings to that place.
                if constexpr (std::is_same_v<T, Edit::RemoveBarLine>)
                    if (const auto* removed = std::get_if<Edit::RemoveBarLine>(&b.edit.op); removed && removed->space == e.space)
                        return {};
                const std::optional<Grid> grid = shift ? grid_of(*shift) : std::nullopt;
                if (!grid) return {Edit(e)};
                const auto space = line_over(e.space, *grid);
                if (!space) return {};
                T out = e;
                out.space = *space;
                return {Edit(std::move(out))};
            } else if constexpr (std::is_same_v<T, Edit::ShiftBarLines>) {
                const std::optional<Grid> grid = shift ? grid_of(*shift) : std::nullopt;
                if (!grid) return {Edit(e)};
                return shift_over(e, *grid, first);
            } else if constexpr (is_song_wide<T>) {
                return {Edit(e)};
            } else if constexpr (std::is_same_v<T, Edit::AddTrack> || std::is_same_v<T, Edit::DeleteTrack> ||
                                 std::is_same_v<T, Edit::MoveTrack>) {
                return detail::transform_track_edit(a, b.edit, first);
            } else if constexpr (std::is_same_v<T, Edit::SetTrackProps>) {
                const auto track = map_track_index(e.track, b.edit);
                if (!track) return {};
                std::vector<Edit> out{Edit(e)};
                std::get<T>(out.front().op).track = *track;
                return out;
            } else if constexpr (std::is_same_v<T, Edit::SetTimeRegion>) {
                const auto track = map_track_index(e.track, b.edit);
                const auto range = detail::region_range_rule({e.from, e.to}, space_effect(e.track, b));
                if (!track || !range) return {};
                T out = e;
                out.track = *track;
                out.from = range->from;
                out.to = range->to;
                return {Edit(std::move(out))};
            } else {
                static_assert(std::is_same_v<T, Edit::SetVelocity>, "every kind of edit has its rule");
                const auto track = map_track_index(e.track, b.edit);
                if (!track) return {};
                const SpaceEffect effect = space_effect(e.track, b);
                T out{*track, {}, e.change};
                for (const auto& [space, string] : e.notes)
                    if (const auto moved = detail::cell_rule(space, effect, first)) out.notes.emplace_back(*moved, string);
                if (out.notes.empty()) return {};
                return {Edit(std::move(out))};
            }
        },
        a.op);
}

AnchoredList transform_anchored(const AnchoredEdit& a, const AnchoredEdit& b, bool first) {
    if (const auto* r = std::get_if<Edit::RemoveTimeRegion>(&a.edit.op); r && a.region) {
        const Region& region = *a.region;
        const auto track = map_track_index(r->track, b.edit);
        if (!track || region[1] < region[0]) return {};
        const auto range = detail::region_range_rule({region[0], region[1]}, space_effect(r->track, b));
        if (!range) return {};
        return {AnchoredEdit{Edit::RemoveTimeRegion{*track, range->from, r->portion},
                             Region{range->from, range->to, region[2]}, std::nullopt}};
    }
    if (const auto* r = std::get_if<Edit::RemoveBarLine>(&a.edit.op); r && a.line && *a.line == r->space) {
        // The first line of a stretch that its own change closes (the time editor deletes the
        // last bar so): where the other side opened bars at that very line, the line meant is
        // the one before the bar that followed, which now stands after the opened stretch.
        const auto* shift = std::get_if<Edit::ShiftBarLines>(&b.edit.op);
        const std::optional<Grid> grid = shift ? grid_of(*shift) : std::nullopt;
        std::vector<Edit> moved;
        if (first && grid && grid->opens && r->space == grid->at) {
            if (const auto space = line_place(std::uint64_t{r->space} + grid->n)) moved.emplace_back(Edit::RemoveBarLine{*space});
        } else {
            moved = transform_edit(a.edit, b, first);
        }
        AnchoredList out;
        for (Edit& edit : moved) {
            const std::uint32_t space = std::get<Edit::RemoveBarLine>(edit.op).space;
            out.push_back({std::move(edit), std::nullopt, space});
        }
        return out;
    }
    AnchoredList out;
    for (Edit& edit : transform_edit(a.edit, b, first)) out.push_back({std::move(edit), std::nullopt, std::nullopt});
    return out;
}

}  // namespace ortle::collab

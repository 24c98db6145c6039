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

// A bar-line position moved by a shift of bar lines; none when it leaves 0..2^32 - 1.
std::optional<std::uint32_t> shifted(std::uint32_t space, std::int32_t count) {
    const std::int64_t moved = std::int64_t{space} + count;
    if (moved < 0 || moved > std::int64_t{std::numeric_limits<std::uint32_t>::max()}) return std::nullopt;
    return static_cast<std::uint32_t>(moved);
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
                if (!shift || !(shift->at < e.space)) return {Edit(e)};
                const auto space = shifted(e.space, shift->count);
                if (!space) return {};
                T out = e;
                out.space = *space;
                return {Edit(std::move(out))};
            } else if constexpr (std::is_same_v<T, Edit::ShiftBarLines>) {
                if (!shift || !(shift->at <= e.at)) return {Edit(e)};
                const auto at = shifted(e.at, shift->count);
                if (!at) return {};
                return {Edit(Edit::ShiftBarLines{*at, e.count})};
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
    if (const auto* s = std::get_if<Edit::ShiftBarLines>(&a.edit.op); s && a.line) {
        std::uint32_t e = *a.line;
        if (const auto* shift = std::get_if<Edit::ShiftBarLines>(&b.edit.op); shift && shift->at < e) {
            const std::int64_t moved = std::int64_t{e} + shift->count;
            if (moved < 0 || moved > std::int64_t{std::numeric_limits<std::uint32_t>::max()}) return {};
            e = static_cast<std::uint32_t>(moved);
        }
        return {AnchoredEdit{Edit::ShiftBarLines{e == 0 ? 0 : e - 1, s->count}, std::nullopt, e}};
    }
    AnchoredList out;
    for (Edit& edit : transform_edit(a.edit, b, first)) out.push_back({std::move(edit), std::nullopt, std::nullopt});
    return out;
}

}  // namespace ortle::collab

/*
 * Fits edits to a given song before they are shared or transformed. Edits that list several tracks
 * can be trimmed to each track's own length and split, with tracks whose trimmed ranges agree kept
 * together in one edit. Separately, an edit can be anchored: the time region or bar line it
 * depends on is read from the song and travels with it in the shared tab form. Anchors describe
 * the song as it stands before the edit, so they must be read before it is applied.
 */
#include "rules.hpp"

#include "ortle/core/song/queries.hpp"

#include <algorithm>

namespace ortle::collab {

namespace {

// The space count of a track; 0 for a track that does not exist.
std::uint64_t length_of(const core::Song& song, std::uint64_t track) {
    return track < song.tracks.size() ? song.tracks[static_cast<std::size_t>(track)].space_count : 0;
}

}  // namespace

std::vector<Edit> split_edit_by_track_ranges(const Edit& edit, const core::Song& song) {
    using Pair = std::pair<std::uint64_t, std::uint64_t>;
    if (const auto* e = std::get_if<Edit::Clear>(&edit.op)) {
        std::vector<detail::Group<Pair>> groups;
        for (const std::uint64_t t : e->tracks) {
            if (t >= song.tracks.size()) continue;
            // A clear of [4, 20) over tracks of 10, 10 and 30 spaces becomes [4, 10) for the first
            // two and [4, 20) for the third; a track of 4 spaces or fewer drops out.
            const std::uint64_t to = std::min(length_of(song, t), e->to);
            if (e->from < to) detail::add_to_group(groups, Pair{e->from, to}, t);
        }
        std::vector<Edit> out;
        for (auto& g : groups) out.emplace_back(Edit::Clear{std::move(g.tracks), g.key.first, g.key.second, e->effects});
        return out;
    }
    if (const auto* e = std::get_if<Edit::InsertSpaces>(&edit.op)) {
        std::vector<detail::Group<std::uint64_t>> groups;
        // A point past the end is pulled back to it: 12 on a track of 10 spaces becomes 10.
        for (const std::uint64_t t : e->tracks) detail::add_to_group(groups, std::min(length_of(song, t), e->at), t);
        std::vector<Edit> out;
        for (auto& g : groups) out.emplace_back(Edit::InsertSpaces{std::move(g.tracks), g.key, e->count});
        return out;
    }
    if (const auto* e = std::get_if<Edit::DeleteSpaces>(&edit.op)) {
        std::vector<detail::Group<Pair>> groups;
        for (const std::uint64_t t : e->tracks) {
            const std::uint64_t length = length_of(song, t);
            const std::uint64_t at = std::min(length, e->at);
            // Clamping `at` first keeps this subtraction from wrapping below zero. With length 10,
            // at 8 and count 5, 2 spaces remain.
            const std::uint64_t count = std::min(length - at, e->count);
            if (count != 0) detail::add_to_group(groups, Pair{at, count}, t);
        }
        std::vector<Edit> out;
        for (auto& g : groups) out.emplace_back(Edit::DeleteSpaces{std::move(g.tracks), g.key.first, g.key.second});
        return out;
    }
    // Other kinds of edit pass through whole.
    return {edit};
}

std::optional<Region> shared_cell_at(const core::Song& song, std::uint64_t track, std::uint64_t space, bool portion) {
    if (track >= song.tracks.size()) return std::nullopt;
    const core::SongTrack& t = song.tracks[static_cast<std::size_t>(track)];
    if (space >= t.space_count) return std::nullopt;
    const core::TimeRegionPair cell = core::time_region_at(t, space);
    if (cell == core::TimeRegionPair{}) return std::nullopt;
    // The run of equal cells around the space: [s0, s1).
    std::uint64_t s0 = space;
    while (s0 > 0 && core::time_region_at(t, s0 - 1) == cell) --s0;
    std::uint64_t s1 = space + 1;
    while (s1 < t.space_count && core::time_region_at(t, s1) == cell) ++s1;
    const std::uint64_t n = cell.spaces;
    if (portion) {
        // Neighbouring regions with equal values form one run, so portions are counted from its
        // start: in the run [4, 10) with n = 3, space 8 gives k = 1 and the region [7, 10).
        const std::uint64_t k = (space - s0) / n;
        const std::uint64_t start = s0 + k * n;
        if (start + n > s1) return std::nullopt;
        return Region{start, start + n, cell.in_time_of};
    }
    // The whole run counts only when it divides into full portions; 6 spaces of 3 in the time of 2
    // yield a total of 4.
    if ((s1 - s0) % n != 0) return std::nullopt;
    return Region{s0, s1, ((s1 - s0) / n) * cell.in_time_of};
}

AnchoredEdit anchor_edit(const Edit& edit, const core::Song& song) {
    AnchoredEdit out{edit, std::nullopt, std::nullopt};
    if (const auto* r = std::get_if<Edit::RemoveTimeRegion>(&edit.op)) {
        out.region = shared_cell_at(song, r->track, r->space, r->portion);
    } else if (const auto* s = std::get_if<Edit::ShiftBarLines>(&edit.op)) {
        for (const core::BarLine& line : core::bar_line_map(song)) {
            // A line exactly at `at` does not move with the shift, so it is passed over.
            if (line.space > s->at) {
                out.line = line.space;
                break;
            }
        }
    }
    return out;
}

std::vector<core::shared::Tab> make_tab_ops(const std::vector<Edit>& edits, const core::Song& song,
                                            const std::vector<std::string>& track_ids) {
    std::vector<core::shared::Tab> out;
    out.reserve(edits.size());
    for (const Edit& edit : edits) out.push_back(tab_from_anchored(anchor_edit(edit, song), track_ids));
    return out;
}

AnchoredEdit anchored_from_tab(const core::shared::Tab& tab) { return {tab.edit, tab.region, tab.line}; }

core::shared::Tab tab_from_anchored(AnchoredEdit edit, std::vector<std::string> track_ids) {
    return {std::move(edit.edit), std::move(track_ids), edit.region, edit.line};
}

}  // namespace ortle::collab

/*
 * Works out which edits undo a given edit, reading the song as it stands before that edit is
 * applied. inverse_edits picks the invert overload for the edit's type. No value means that no
 * inverse is offered, an empty list means that there is nothing to undo, and otherwise the edits
 * are to be applied in list order. Note content is mostly put back by pasting a copy of the old
 * spaces, with separate edits for effect changes, added length, bar lines and regions.
 */
#include "ortle/core/edit/inverse.hpp"

#include "edit/edit_support.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/song/queries.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <utility>

namespace ortle::core {

namespace {

using Edits = std::vector<Edit>;
using MaybeEdits = std::optional<Edits>;

// The pointer leads into the song's own track list, so it holds only while that list is unchanged.
const SongTrack* track_at(const Song& song, std::uint64_t index) {
    return index < song.tracks.size() ? &song.tracks[index] : nullptr;
}

bool has_duplicates(const std::vector<std::uint64_t>& tracks) {
    return std::set<std::uint64_t>(tracks.begin(), tracks.end()).size() != tracks.size();
}

// The edit that takes away the spaces a single-space edit at `space` added past the track's end.
void undo_growth(Edits& out, std::uint64_t track_index, const SongTrack& track, std::uint64_t space) {
    // Inside the track nothing was added, and beyond the slack check_single_space refuses the
    // edit, so neither case needs an undo. For a track of 100 spaces and an edit at 104, the
    // inverse deletes 5 spaces from 100 on.
    if (space < track.space_count || space > std::uint64_t{track.space_count} + detail::kPositionSlack) return;
    out.push_back(Edit::DeleteSpaces{{track_index}, track.space_count, space + 1 - track.space_count});
}

// Effect changes of kinds 1-10 at positions [from, to), in list order, as edits that set them.
void effects_as_edits(Edits& out, std::uint64_t track_index, const SongTrack& track, std::uint64_t from,
                      std::uint64_t to) {
    for (const EffectChangeAt& change : track_effect_changes_at(track)) {
        if (change.space < from || change.space >= to) continue;
        if (const auto kind = effect_kind_from_code(change.kind))
            out.push_back(Edit::SetTrackEffect{track_index, change.space, *kind, change.value});
    }
}

std::optional<BarLine> bar_line_at(const Song& song, std::uint64_t space) {
    for (const BarLine& line : bar_line_map(song))
        if (line.space == space) return line;
    return std::nullopt;
}

// The repeat count is passed on only if the line closes a repeat; no value stands for a line that
// closes none.
Edit old_marks(const BarLine& line) {
    return Edit::SetBarLine{line.space, line.double_bar, line.open_repeat,
                            line.close_repeat ? std::optional<std::uint8_t>(line.repeat_count) : std::nullopt};
}

// The note goes back before its velocity, because a velocity edit passes over places without a
// fretted or muted note. A place outside the track has no old cell to read, so no inverse is
// offered for it.
MaybeEdits invert(const Edit::SetNote& e, const Song& song) {
    const SongTrack* track = track_at(song, e.track);
    if (!track || e.space >= track->space_count || e.string >= kMaxStrings) return std::nullopt;
    Edits out;
    out.push_back(Edit::SetNote{e.track, e.space, e.string, decode_cell(track->notes, e.space, e.string)});
    const std::uint8_t letter = track->notes[e.space * kSpaceBytes + kTechniqueOffset + e.string];
    if (letter != 0) out.push_back(Edit::SetTechnique{e.track, e.space, e.string, letter});
    const auto v = track->velocities.find(
        NotePlace{static_cast<std::uint32_t>(e.space), static_cast<std::uint8_t>(e.string)});
    if (v != track->velocities.end())
        out.push_back(Edit::SetVelocity{e.track, {{e.space, e.string}}, VelocityChange::Set{v->second}});
    return out;
}

MaybeEdits invert(const Edit::SetTechnique& e, const Song& song) {
    const SongTrack* track = track_at(song, e.track);
    if (!track || e.space >= track->space_count || e.string >= kMaxStrings) return std::nullopt;
    const std::uint8_t letter = track->notes[e.space * kSpaceBytes + kTechniqueOffset + e.string];
    // A stored zero means no technique, which the edit expresses as an absent value.
    return Edits{Edit::SetTechnique{e.track, e.space, e.string,
                                    letter ? std::optional<std::uint8_t>(letter) : std::nullopt}};
}

MaybeEdits invert(const Edit::SetText& e, const Song& song) {
    const SongTrack* track = track_at(song, e.track);
    if (!track) return std::nullopt;
    Edits out;
    // A space past the end has no old content to copy; undo_growth then removes what the edit
    // added.
    if (e.space < track->space_count) {
        if (auto restore = restore_paste_edit(song, e.track, e.space, e.space + 1)) out.push_back(std::move(*restore));
    }
    // Writing a text character lengthens a short track and turns its line on: both go back.
    undo_growth(out, e.track, *track, e.space);
    const bool line_was_on = e.line == TextLine::Top ? track->top_text : track->bottom_text;
    // The flag needs a step of its own, since pasting the old space back does not cover the
    // track's properties. A line that was already on is left on.
    if (!line_was_on) {
        TrackProps props;
        (e.line == TextLine::Top ? props.top_text : props.bottom_text) = false;
        out.push_back(Edit::SetTrackProps{e.track, std::move(props)});
    }
    return out;
}

MaybeEdits invert(const Edit::MoveNoteString& e, const Song& song) {
    if (!track_at(song, e.track)) return std::nullopt;
    Edits out;
    // Guards e.space + 1, which would wrap to 0 for the largest value.
    if (e.space < std::numeric_limits<std::uint64_t>::max()) {
        if (auto restore = restore_paste_edit(song, e.track, e.space, e.space + 1)) out.push_back(std::move(*restore));
    }
    return out;
}

MaybeEdits invert(const Edit::Clear& e, const Song& song) {
    Edits out;
    for (const std::uint64_t t : e.tracks) {
        const SongTrack* track = track_at(song, t);
        if (!track) return std::nullopt;
        // The range is cut at the track's end. If it is empty, restore_paste_edit gives nothing
        // and no paste is added.
        const std::uint64_t end = std::min<std::uint64_t>(track->space_count, e.to);
        if (auto restore = restore_paste_edit(song, t, e.from, end)) out.push_back(std::move(*restore));
        // Effect changes get edits of their own, and only when the clear was asked to take them
        // away too.
        if (e.effects) effects_as_edits(out, t, *track, e.from, end);
    }
    return out;
}

MaybeEdits invert(const Edit::InsertSpaces& e, const Song& song) {
    // The spaces went in at `at` capped at each track's end: take them out there.
    bool plain = !has_duplicates(e.tracks);
    for (const std::uint64_t t : e.tracks) {
        const SongTrack* track = track_at(song, t);
        if (track && e.at > track->space_count) plain = false;
    }
    if (plain) return Edits{Edit::DeleteSpaces{e.tracks, e.at, e.count}};
    std::map<std::uint64_t, std::uint64_t> lengths;
    Edits steps;
    for (const std::uint64_t t : e.tracks) {
        const SongTrack* track = track_at(song, t);
        if (!track) return Edits{Edit::DeleteSpaces{e.tracks, e.at, e.count}};  // the edit is refused
        // Follows each track's length as the insertions add up; for a track listed again,
        // try_emplace keeps the length reached so far. Inserting 10 spaces at 150 twice into a
        // track of 100 puts them at 100 and then at 110.
        auto [it, fresh] = lengths.try_emplace(t, track->space_count);
        (void)fresh;
        steps.push_back(Edit::DeleteSpaces{{t}, std::min(e.at, it->second), e.count});
        it->second += e.count;
    }
    // The last insertion has to come out first: in that example the spaces at 110 go before those
    // at 100.
    std::reverse(steps.begin(), steps.end());
    return steps;
}

MaybeEdits invert(const Edit::DeleteSpaces& e, const Song& song) {
    // A track listed twice loses spaces twice: each step is read from the song as it then stands.
    const bool repeated = has_duplicates(e.tracks);
    // The song is copied only if a track is repeated; otherwise each track can be read from the
    // original.
    std::optional<Song> work;
    if (repeated) work = song;
    std::vector<Edits> steps;
    for (const std::uint64_t t : e.tracks) {
        const Song& now = work ? *work : song;
        const SongTrack* track = track_at(now, t);
        if (!track) return std::nullopt;
        // Clips the deletion to what the track has: at 90 with count 20 in a track of 100, p is 90
        // and n is 10.
        const std::uint64_t p = std::min<std::uint64_t>(e.at, track->space_count);
        const std::uint64_t n = std::min<std::uint64_t>(e.count, track->space_count - p);
        SpaceCursor cursor{p, p + n};
        // No inverse is offered once a deleted space lies in a time region.
        if (next_region_space(*track, cursor)) return std::nullopt;
        Edits step;
        if (n > 0) {
            // The room has to be made first, because the paste writes over existing spaces and the
            // effect changes refer to positions within them.
            step.push_back(Edit::InsertSpaces{{t}, p, n});
            if (auto restore = restore_paste_edit(now, t, p, p + n)) step.push_back(std::move(*restore));
            effects_as_edits(step, t, *track, p, p + n);
        }
        steps.push_back(std::move(step));
        // Carries out the deletion on the copy, so that the next entry for the same track sees the
        // shortened track.
        if (work && !apply_edit_to_song(*work, Edit::DeleteSpaces{{t}, e.at, e.count})) return std::nullopt;
    }
    // Repeated deletions are undone last to first, since each step was read from the song left by
    // the one before.
    if (repeated) std::reverse(steps.begin(), steps.end());
    Edits out;
    for (Edits& step : steps)
        for (Edit& edit : step) out.push_back(std::move(edit));
    return out;
}

// Each clip of the paste covers one track, counted up from e.track, and is undone by pasting the
// old spaces of that track back. If one track cannot be restored, the whole inverse is given up,
// so a partial undo is never returned.
MaybeEdits invert(const Edit::Paste& e, const Song& song) {
    Edits out;
    for (std::size_t i = 0; i < e.clip.size(); ++i) {
        // Keeps e.track + i from wrapping round to a low track index.
        if (e.track > std::numeric_limits<std::uint64_t>::max() - i) return std::nullopt;
        const std::uint64_t t = e.track + i;
        const SongTrack* track = track_at(song, t);
        if (!track) return std::nullopt;
        const std::uint64_t k = e.clip[i].slots.size() / kSpaceBytes;
        // A paste that runs past the track's end gets no inverse. Comparing k with the room left
        // avoids the sum e.at + k, which could overflow.
        if (e.at > track->space_count || k > track->space_count - e.at) return std::nullopt;
        auto restore = restore_paste_edit(song, t, e.at, e.at + k);
        if (!restore) return std::nullopt;
        out.push_back(std::move(*restore));
    }
    return out;
}

MaybeEdits invert(const Edit::AddBarLine& e, const Song& song) {
    // Where a line already stands the edit adds nothing, so removing it as an undo would take away
    // an older line.
    if (bar_line_at(song, e.space)) return Edits{};
    return Edits{Edit::RemoveBarLine{e.space}};
}

MaybeEdits invert(const Edit::RemoveBarLine& e, const Song& song) {
    const auto line = bar_line_at(song, e.space);
    if (!line) return Edits{};
    // The line has to exist again before its marks can be set.
    return Edits{Edit::AddBarLine{e.space}, old_marks(*line)};
}

MaybeEdits invert(const Edit::SetBarLine& e, const Song& song) {
    const auto line = bar_line_at(song, e.space);
    if (!line) return Edits{};
    return Edits{old_marks(*line)};
}

bool is_stroke(std::uint16_t code) {
    return code == effect_kind_code(EffectKind::StrokeDown) || code == effect_kind_code(EffectKind::StrokeUp);
}

// Putting back the changes at one space after a change of `kind` was set or removed there.
MaybeEdits restore_effects_at(const SongTrack& track, std::uint64_t track_index, std::uint64_t space,
                              EffectKind kind, bool set) {
    // Finds the first touched change at the space and sets it and all those behind it again in
    // their old order. With A, B, C at a space, setting B anew leaves A, C, B; setting the old B
    // and then C brings back A, B, C.
    const std::uint16_t code = effect_kind_code(kind);
    Edits out;
    bool found = false;
    bool after = false;
    for (const EffectChangeAt& change : track_effect_changes_at(track)) {
        if (change.space != space) continue;
        // Setting a stroke also takes away the other stroke at that space.
        const bool touched = change.kind == code || (set && is_stroke(code) && is_stroke(change.kind));
        if (touched && !found) {
            found = true;
            after = true;
            out.push_back(Edit::SetTrackEffect{track_index, space, *effect_kind_from_code(change.kind), change.value});
        } else if (after) {
            // Setting a change puts it after the others at its space: set the later ones again so
            // that they keep their places behind it.
            const auto other = effect_kind_from_code(change.kind);
            // A kind without an EffectKind cannot be set by an edit, so the old order could not be
            // rebuilt.
            if (!other) return std::nullopt;
            out.push_back(Edit::SetTrackEffect{track_index, space, *other, change.value});
        }
    }
    // Nothing of this kind stood here before, so taking the kind away is the inverse.
    if (!found) out.push_back(Edit::RemoveTrackEffect{track_index, space, kind});
    return out;
}

MaybeEdits invert(const Edit::SetTrackEffect& e, const Song& song) {
    const SongTrack* track = track_at(song, e.track);
    if (!track) return std::nullopt;
    auto out = restore_effects_at(*track, e.track, e.space, e.kind, true);
    // An effect set past the end also lengthens the track, which is undone after the effect
    // itself.
    if (out) undo_growth(*out, e.track, *track, e.space);
    return out;
}

MaybeEdits invert(const Edit::RemoveTrackEffect& e, const Song& song) {
    const SongTrack* track = track_at(song, e.track);
    if (!track) return std::nullopt;
    return restore_effects_at(*track, e.track, e.space, e.kind, false);
}

MaybeEdits invert(const Edit::AddTrack& e, const Song& song) {
    const std::uint64_t n = song.tracks.size();
    std::uint64_t p = n;
    // Must work out the same position as add_track: with 3 tracks, after = 0 gives 1, and a
    // missing or too large value gives 3.
    if (e.after && *e.after < n) p = *e.after + 1;
    return Edits{Edit::DeleteTrack{p}};
}

MaybeEdits invert(const Edit::MoveTrack& e, const Song& song) {
    const std::uint64_t last = song.tracks.empty() ? 0 : song.tracks.size() - 1;
    // move_track caps its target at the last index, so the track is fetched from there. Among 4
    // tracks a move from 0 to 9 ends at 3, and the inverse moves 3 to 0.
    return Edits{Edit::MoveTrack{std::min(e.to, last), e.from}};
}

bool pair_is(const SongTrack& track, std::uint64_t space, std::uint8_t in_time_of, std::uint8_t spaces) {
    const TimeRegionPair pair = time_region_at(track, space);
    return pair.in_time_of == in_time_of && pair.spaces == spaces;
}

bool effect_change_in(const SongTrack& track, std::uint64_t from, std::uint64_t to) {
    for (const EffectChangeAt& change : track_effect_changes_at(track))
        if (change.space >= from && change.space < to) return true;
    return false;
}

// The inverse removes the region and then pastes the old spaces, because rounding back need not
// put every note where it was. The removal brings the stretch back to its old length, so the paste
// fits it exactly.
MaybeEdits invert(const Edit::SetTimeRegion& e, const Song& song) {
    const SongTrack* track = track_at(song, e.track);
    if (!track) return std::nullopt;
    SpaceCursor cursor{e.from, std::min<std::uint64_t>(track->space_count, e.to)};
    // set_time_region refuses a selection that touches a region, so there would be nothing to
    // undo.
    if (cursor.next < cursor.end && next_region_space(*track, cursor)) return std::nullopt;
    // Effect changes inside the stretch are moved by rounding, and the paste below is not relied
    // on to put them back.
    if (effect_change_in(*track, e.from, e.to)) return std::nullopt;
    // remove_time_region takes adjoining spaces with an equal pair as one region. A neighbour with
    // this pair, here or behind the stretch, would be removed along with the new region.
    if (e.from > 0 && e.from - 1 < track->space_count && pair_is(*track, e.from - 1, e.in_time_of, e.spaces))
        return std::nullopt;
    if (e.to < track->space_count && pair_is(*track, e.to, e.in_time_of, e.spaces)) return std::nullopt;
    Edits out{Edit::RemoveTimeRegion{e.track, e.from, false}};
    if (auto restore = restore_paste_edit(song, e.track, e.from, e.to)) out.push_back(std::move(*restore));
    return out;
}

// Finds the stretch just as remove_time_region does, so the two must stay in step. Where that
// function would refuse, as for an incomplete group, no inverse is offered.
MaybeEdits invert(const Edit::RemoveTimeRegion& e, const Song& song) {
    const SongTrack* track = track_at(song, e.track);
    if (!track || e.space >= track->space_count) return std::nullopt;
    const TimeRegionPair pair = time_region_at(*track, e.space);
    if (pair == TimeRegionPair{}) return std::nullopt;
    const std::uint64_t m = pair.in_time_of;
    const std::uint64_t n = pair.spaces;
    std::uint64_t start = e.space;
    while (start > 0 && time_region_at(*track, start - 1) == pair) --start;
    std::uint64_t end = e.space + 1;
    while (end < track->space_count && time_region_at(*track, end) == pair) ++end;
    std::uint64_t s = start;
    std::uint64_t t = end;
    if (e.portion) {
        s = start + n * ((e.space - start) / n);
        t = s + n;
        if (t > end) return std::nullopt;
    } else if ((end - start) % n != 0) {
        return std::nullopt;
    }
    if (effect_change_in(*track, s, t)) return std::nullopt;
    // After the removal the k groups take up m spaces each, and that is the stretch to select. For
    // 3 in the time of 2 on [10, 16), k is 2, so the inverse selects [10, 14), which grows back to
    // 6 spaces and then receives the old content.
    const std::uint64_t k = (t - s) / n;
    Edits out{Edit::SetTimeRegion{e.track, s, s + k * m, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(m)}};
    if (auto restore = restore_paste_edit(song, e.track, s, t)) out.push_back(std::move(*restore));
    return out;
}

MaybeEdits invert(const Edit::ShiftBarLines& e, const Song& song) {
    // Only lines behind e.at are shifted, so the first of them tells where the shifted part
    // begins.
    std::optional<std::uint32_t> first;
    for (const BarLine& line : bar_line_map(song)) {
        if (line.space > e.at) {
            first = line.space;
            break;
        }
    }
    if (!first) return Edits{};
    // New place of that first line, in 64 bits so the sum cannot overflow. With lines at 0, 16 and
    // 32, at = 10 and count = 4, the line at 16 moves to 20, and the inverse shifts by -4 from 19
    // on.
    const std::int64_t n = std::int64_t{*first} + e.count;
    // The place must be above 0 and fit 32 bits, and the smallest 32-bit count has no positive
    // counterpart to shift back by.
    if (n <= 0 || n >= (std::int64_t{1} << 32) || e.count == std::numeric_limits<std::int32_t>::min())
        return std::nullopt;
    Edits out{Edit::ShiftBarLines{static_cast<std::uint32_t>(n - 1), -e.count}};
    // Moving the end out lengthens the tracks that fell short of it: shorten them again.
    if (e.count > 0) {
        // Runs the edit on a copy to learn how much each track grew. A shift does not change the
        // track list, so the indexes match.
        Song after = song;
        if (apply_edit_to_song(after, e)) {
            for (std::size_t t = 0; t < song.tracks.size(); ++t) {
                const std::uint32_t before = song.tracks[t].space_count;
                const std::uint32_t now = after.tracks[t].space_count;
                if (now > before) out.push_back(Edit::DeleteSpaces{{t}, before, now - before});
            }
        }
    }
    return out;
}

MaybeEdits invert(const Edit::SetVelocity& e, const Song& song) {
    const SongTrack* track = track_at(song, e.track);
    if (!track) return std::nullopt;
    // One group per old velocity (and one for notes without), in the order of their first notes.
    std::vector<std::pair<std::optional<std::uint8_t>, Edit::SetVelocity>> groups;
    for (const auto& [space, string] : e.notes) {
        // The edit passes over places without a fretted or muted note: so does its undo, which
        // would otherwise be refused for a group of such places alone.
        if (space >= track->space_count || string >= track->strings) continue;
        const NoteValue cell = decode_cell(track->notes, space, string);
        if (!std::holds_alternative<NoteValue::Fret>(cell.value) && !std::holds_alternative<NoteValue::Muted>(cell.value))
            continue;
        std::optional<std::uint8_t> old;
        const auto v =
            track->velocities.find(NotePlace{static_cast<std::uint32_t>(space), static_cast<std::uint8_t>(string)});
        if (v != track->velocities.end()) old = v->second;
        // Notes at old velocities 90, none and 90 form two groups: a Set to 90 with the first and
        // third note, and a Clear with the second.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == old; });
        if (group == groups.end()) {
            VelocityChange change = old ? VelocityChange(VelocityChange::Set{*old}) : VelocityChange(VelocityChange::Clear{});
            groups.push_back({old, Edit::SetVelocity{e.track, {}, change}});
            group = std::prev(groups.end());
        }
        group->second.notes.emplace_back(space, string);
    }
    Edits out;
    for (auto& group : groups) out.push_back(std::move(group.second));
    return out;
}

// Overload resolution prefers the exact overloads above, so this one is chosen just for edit types
// without their own. A new edit type therefore compiles without an invert of its own and has no
// inverse.
template <class E>
MaybeEdits invert(const E&, const Song&) {
    return std::nullopt;  // bars added or removed, tracks deleted, properties, info, tempo
}

}  // namespace

// Copies the spaces [from, to) of one track into a paste that writes them back at the same place.
// An empty range, an unknown track or a failed copy gives no value, and callers differ in whether
// they skip that or give up.
std::optional<Edit> restore_paste_edit(const Song& song, std::uint64_t track, std::uint64_t from, std::uint64_t to) {
    if (from >= to || track >= song.tracks.size()) return std::nullopt;
    auto clip = copy_track_clip(song, track, from, to);
    if (!clip) return std::nullopt;
    return Edit::Paste{track, from, {std::move(*clip)}};
}

// Call this before the edit is applied, as the old content is read from the song passed in.
std::optional<std::vector<Edit>> inverse_edits(const Edit& edit, const Song& song) {
    return std::visit([&](const auto& e) { return invert(e, song); }, edit.op);
}

}  // namespace ortle::core

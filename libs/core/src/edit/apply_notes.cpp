// Edits of note content: cells, technique letters, text lines, clearing, inserting and
// deleting spaces, moving a note to the neighbouring string, and pasting clips.

#include "edit/apply_groups.hpp"
#include "edit/edit_support.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/edit/apply.hpp"

#include <algorithm>
#include <limits>
#include <string_view>

namespace ortle::core::detail {
namespace {

// Matched byte by byte; the doubled backslash is a single character. A zero byte isn't in the set,
// so a letter is cleared by passing no technique rather than 0.
constexpr std::string_view kTechniqueLetters = "hp/\\^brv~tsx(<{w";

// The strings an edit may address: the stored count, never past the 8 cells of a record.
std::uint64_t usable_strings(const SongTrack& track) { return std::min(track.strings, kMaxStrings); }

base::Result<void> check_string(const SongTrack& track, std::uint64_t string) {
    // Strings count from 0, so a track with 6 strings accepts 0 to 5.
    if (string >= usable_strings(track)) return base::fail(base::fill("The track has {} strings.", track.strings));
    return {};
}

// `offset` picks the byte inside the record: a string number for its cell, kTechniqueOffset plus
// the string for its letter, or one of the text bytes.
std::size_t byte_at(std::uint64_t space, std::size_t offset) {
    return static_cast<std::size_t>(space) * kSpaceBytes + offset;
}

// Narrows both numbers, so callers pass values already bounded by the track or the clip.
NotePlace place(std::uint64_t space, std::uint64_t string) {
    return NotePlace{static_cast<std::uint32_t>(space), static_cast<std::uint8_t>(string)};
}

int open_pitch(const SongTrack& track, std::uint64_t string) {
    // Both arrays are indexed directly, so `string` must already be known to be usable. Working in
    // int lets the tuning lower the pitch as well as raise it.
    return int{kStandardPitches[string]} + int{track.tuning[string]};
}

// Velocities whose space lies in [from, to) are removed.
void erase_velocities(SongTrack& track, std::uint64_t from, std::uint64_t to) {
    if (from >= to) return;
    // The map is ordered by space first, so the places to remove form one unbroken run starting
    // here.
    auto first = track.velocities.lower_bound(place(from, 0));
    auto last = first;
    while (last != track.velocities.end() && last->first.space < to) ++last;
    track.velocities.erase(first, last);
}

base::Result<void> set_note(Song& song, const Edit::SetNote& e) {
    ORTLE_TAKE(found, track_for_edit(song.tracks, e.track));
    SongTrack& track = *found;
    ORTLE_TRY(check_string(track, e.string));
    ORTLE_TRY(check_single_space(track, e.space));
    std::uint8_t cell = kCellEmpty;
    if (const auto* fret = std::get_if<NoteValue::Fret>(&e.value.value)) {
        // The fret is checked against this track's own limit before it is added to kCellFret;
        // other note values have their own cell codes.
        const std::uint8_t highest = effective_highest_fret(track);
        if (fret->fret > highest) return base::fail(base::fill("Highest fret on this track is {}.", highest));
        cell = static_cast<std::uint8_t>(kCellFret + fret->fret);
    } else {
        cell = cell_from_note_value(e.value);
    }
    // Growing comes after all the checks, so a refused note doesn't lengthen the track, and before
    // the write, which needs the record to exist.
    ORTLE_TRY(ensure_track_spaces(track, e.space + 1));
    track.notes[byte_at(e.space, e.string)] = cell;
    // Emptying a cell takes its letter and velocity with it. A stop drops only the velocity and
    // keeps the letter; frets and mutes leave both as they were.
    if (std::holds_alternative<NoteValue::Empty>(e.value.value)) {
        track.notes[byte_at(e.space, kTechniqueOffset + e.string)] = 0;
        track.velocities.erase(place(e.space, e.string));
    } else if (std::holds_alternative<NoteValue::Stop>(e.value.value)) {
        track.velocities.erase(place(e.space, e.string));
    }
    return {};
}

base::Result<void> set_technique(Song& song, const Edit::SetTechnique& e) {
    ORTLE_TAKE(found, track_for_edit(song.tracks, e.track));
    SongTrack& track = *found;
    ORTLE_TRY(check_string(track, e.string));
    ORTLE_TRY(check_single_space(track, e.space));
    if (e.technique && kTechniqueLetters.find(static_cast<char>(*e.technique)) == std::string_view::npos) {
        // The refused byte is encoded as UTF-8 for the message, since a byte above 127 would not
        // be valid text on its own.
        std::string shown;
        base::append_utf8(shown, static_cast<char32_t>(*e.technique));
        return base::fail(base::fill("'{}' is not a technique letter.", shown));
    }
    ORTLE_TRY(ensure_track_spaces(track, e.space + 1));
    // No technique writes 0, which clears the letter. The cell isn't consulted, so a letter can
    // stand on a string without a note.
    track.notes[byte_at(e.space, kTechniqueOffset + e.string)] = e.technique.value_or(0);
    return {};
}

base::Result<void> set_text(Song& song, const Edit::SetText& e) {
    ORTLE_TAKE(found, track_for_edit(song.tracks, e.track));
    SongTrack& track = *found;
    ORTLE_TRY(check_single_space(track, e.space));
    // Only printable ASCII, 32 to 126, is accepted; an absent character skips the test and clears
    // the byte.
    if (e.ch && (*e.ch < 32 || *e.ch > 126)) return base::fail("Text lines take plain characters only.");
    ORTLE_TRY(ensure_track_spaces(track, e.space + 1));
    // The flag of the chosen line is switched on below even when the character is being cleared.
    const bool top = e.line == TextLine::Top;
    track.notes[byte_at(e.space, top ? kTopTextByte : kBottomTextByte)] = e.ch.value_or(0);
    (top ? track.top_text : track.bottom_text) = true;
    return {};
}

base::Result<void> clear(Song& song, const Edit::Clear& e) {
    for (const auto index : e.tracks) {
        ORTLE_TAKE(found, track_for_edit(song.tracks, index));
        SongTrack& track = *found;
        // Clips the range to the track, so clearing past the end neither fails nor lengthens it; a
        // range that starts past the end skips the track.
        const std::uint64_t end = std::min<std::uint64_t>(e.to, track.space_count);
        if (e.from >= end) continue;
        // Zeroes whole records, so technique letters and both text bytes go along with the cells.
        // The number of spaces stays the same.
        std::fill(track.notes.begin() + static_cast<std::ptrdiff_t>(byte_at(e.from, 0)),
                  track.notes.begin() + static_cast<std::ptrdiff_t>(byte_at(end, 0)), std::uint8_t{0});
        erase_velocities(track, e.from, end);
        // Effect changes are removed only on request, and with the same half-open range: one at
        // `end` stays.
        if (e.effects) {
            auto changes = track_effect_changes_at(track);
            std::erase_if(changes, [&](const auto& c) { return c.space >= e.from && c.space < end; });
            store_effect_changes(track, std::move(changes));
        }
    }
    return {};
}

base::Result<void> insert_spaces(Song& song, const Edit::InsertSpaces& e) {
    for (const auto index : e.tracks) {
        ORTLE_TAKE(found, track_for_edit(song.tracks, index));
        SongTrack& track = *found;
        // Compares the count with the room left instead of adding first, so a huge count can't
        // overflow. The inner min makes the room 0 for a track already over the limit, where a
        // plain subtraction would wrap.
        if (e.count > kMaxTrackSpaces - std::min(track.space_count, kMaxTrackSpaces))
            return base::fail(track_too_long_sentence());
        if (e.count == 0) continue;
        // A position past the end is pulled back to it, so the new spaces are appended.
        const std::uint64_t p = std::min<std::uint64_t>(e.at, track.space_count);
        const std::uint64_t count = e.count;
        track.notes.insert(track.notes.begin() + static_cast<std::ptrdiff_t>(byte_at(p, 0)),
                           static_cast<std::size_t>(count) * kSpaceBytes, std::uint8_t{0});
        if (track.time_regions) {
            auto& pairs = *track.time_regions;
            // The region list holds two bytes per space. Its length is respected separately, since
            // it may end before position `p`.
            const std::size_t at = std::min(static_cast<std::size_t>(p) * 2, pairs.size());
            // New spaces get the pair 1, 1, so the pairs behind them stay lined up with their own
            // spaces.
            pairs.insert(pairs.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::size_t>(count) * 2,
                         std::uint8_t{1});
        }
        track.space_count = static_cast<std::uint32_t>(track.space_count + count);

        // Map keys can't be changed in place, so the map is rebuilt. The shift keeps the order of
        // the keys, which makes the end the right hint. With p = 4 and two new spaces, a velocity
        // at space 3 stays and one at space 4 moves to 6.
        std::map<NotePlace, std::uint8_t> moved;
        for (const auto& [key, velocity] : track.velocities) {
            NotePlace k = key;
            if (k.space >= p) k.space = static_cast<std::uint32_t>(k.space + count);
            moved.emplace_hint(moved.end(), k, velocity);
        }
        track.velocities = std::move(moved);

        auto changes = track_effect_changes_at(track);
        for (auto& c : changes)
            if (c.space >= p) c.space += count;
        store_effect_changes(track, std::move(changes));
    }
    return {};
}

base::Result<void> delete_spaces(Song& song, const Edit::DeleteSpaces& e) {
    for (const auto index : e.tracks) {
        ORTLE_TAKE(found, track_for_edit(song.tracks, index));
        SongTrack& track = *found;
        const std::uint64_t p = std::min<std::uint64_t>(e.at, track.space_count);
        // Limits the count to what lies behind `p`: with 20 spaces, at = 18 and count = 5, two are
        // deleted. `p` is already capped, so the subtraction can't wrap.
        const std::uint64_t n = std::min<std::uint64_t>(e.count, track.space_count - p);
        if (n == 0) continue;
        track.notes.erase(track.notes.begin() + static_cast<std::ptrdiff_t>(byte_at(p, 0)),
                          track.notes.begin() + static_cast<std::ptrdiff_t>(byte_at(p + n, 0)));
        if (track.time_regions) {
            auto& pairs = *track.time_regions;
            // Both ends are capped to the list's length, so a list that stops earlier loses only
            // the part it has.
            const std::size_t from = std::min(static_cast<std::size_t>(p) * 2, pairs.size());
            const std::size_t to = std::min(static_cast<std::size_t>(p + n) * 2, pairs.size());
            pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(from),
                        pairs.begin() + static_cast<std::ptrdiff_t>(to));
        }
        track.space_count = static_cast<std::uint32_t>(track.space_count - n);

        std::map<NotePlace, std::uint8_t> moved;
        for (const auto& [key, velocity] : track.velocities) {
            // Velocities inside the gap are dropped before later ones move into their places. With
            // p = 4 and n = 2, space 3 stays, 4 and 5 go, and 6 becomes 4.
            if (key.space >= p && key.space < p + n) continue;
            NotePlace k = key;
            if (k.space >= p + n) k.space = static_cast<std::uint32_t>(k.space - n);
            moved.emplace_hint(moved.end(), k, velocity);
        }
        track.velocities = std::move(moved);

        auto changes = track_effect_changes_at(track);
        // Erasing must come before shifting. In the other order, a change at space 6 would first
        // move to 4 and then be erased as if it had been in the gap.
        std::erase_if(changes, [&](const auto& c) { return c.space >= p && c.space < p + n; });
        for (auto& c : changes)
            if (c.space >= p + n) c.space -= n;
        store_effect_changes(track, std::move(changes));
    }
    return {};
}

base::Result<void> move_note_string(Song& song, const Edit::MoveNoteString& e) {
    ORTLE_TAKE(found, track_for_edit(song.tracks, e.track));
    SongTrack& track = *found;
    ORTLE_TRY(check_string(track, e.string));
    // Checked before the subtraction below, which would wrap for string 0.
    if (!e.up && e.string == 0) return base::fail("No string in that direction.");
    const std::uint64_t target = e.up ? e.string + 1 : e.string - 1;
    if (target >= usable_strings(track)) return base::fail("No string in that direction.");
    if (e.space >= track.space_count) return base::fail("There is no note here to move.");

    const std::size_t source_cell = byte_at(e.space, e.string);
    const std::size_t source_letter = byte_at(e.space, kTechniqueOffset + e.string);
    const std::size_t target_cell = byte_at(e.space, target);
    const std::size_t target_letter = byte_at(e.space, kTechniqueOffset + target);
    // The target must be free of both a note and a letter, because both are overwritten by the
    // move.
    if (!std::holds_alternative<NoteValue::Empty>(note_value_from_cell(track.notes[target_cell]).value) ||
        track.notes[target_letter] != 0)
        return base::fail("That string already has something on this space.");

    const NoteValue source = note_value_from_cell(track.notes[source_cell]);
    std::uint8_t cell = kCellEmpty;
    if (const auto* fret = std::get_if<NoteValue::Fret>(&source.value)) {
        // The fret that gives the same pitch on the other string. From an open pitch of 40 to one
        // of 45, fret 7 becomes 40 + 7 - 45 = 2, while fret 3 would need -2 and is refused.
        const int g = open_pitch(track, e.string) + fret->fret - open_pitch(track, target);
        if (g < 0 || g > effective_highest_fret(track))
            return base::fail("The same pitch isn't playable on that string.");
        cell = static_cast<std::uint8_t>(kCellFret + g);
    } else if (std::holds_alternative<NoteValue::Empty>(source.value)) {
        // An empty cell can still carry a letter, which may be moved by itself; with neither there
        // is nothing to move.
        if (track.notes[source_letter] == 0) return base::fail("There is no note here to move.");
    } else {
        cell = cell_from_note_value(source);
    }

    // Cell and letter move together. The text bytes belong to the space rather than to a string
    // and stay put.
    track.notes[target_cell] = cell;
    track.notes[target_letter] = track.notes[source_letter];
    track.notes[source_cell] = 0;
    track.notes[source_letter] = 0;
    if (auto it = track.velocities.find(place(e.space, e.string)); it != track.velocities.end()) {
        // Copied first, because erasing the entry invalidates `it`.
        const std::uint8_t velocity = it->second;
        track.velocities.erase(it);
        track.velocities[place(e.space, target)] = velocity;
    }
    return {};
}

base::Result<void> paste(Song& song, const Edit::Paste& e) {
    const std::uint64_t track_count = song.tracks.size();
    // Comparing first keeps the subtraction from wrapping when the start track is past the last
    // one; the room is then 0.
    const std::uint64_t fit = e.track < track_count ? track_count - e.track : 0;
    if (e.clip.size() > fit)
        return base::fail(base::fill("The clipboard holds {} tracks but only {} fit from track {}; paste on an earlier track.",
                                     e.clip.size(), fit, one_based(e.track)));
    // Every target track must stay within the most spaces a track can hold before anything changes.
    for (std::size_t i = 0; i < e.clip.size(); ++i) {
        // Integer division counts whole records only.
        const std::uint64_t k = e.clip[i].slots.size() / kSpaceBytes;
        // Guards the addition below, so a huge position can't wrap round to a small one and pass
        // the limit.
        if (k > std::numeric_limits<std::uint64_t>::max() - e.at) return base::fail(track_too_long_sentence());
        const std::uint64_t needed = e.at + k;
        // The limit matters only when the paste would lengthen the track; pasting inside its
        // present length is accepted.
        if (needed > song.tracks[e.track + i].space_count && needed > kMaxTrackSpaces)
            return base::fail(track_too_long_sentence());
    }
    for (std::size_t i = 0; i < e.clip.size(); ++i) {
        const Clip& clip = e.clip[i];
        SongTrack& track = song.tracks[e.track + i];
        const std::uint64_t k = clip.slots.size() / kSpaceBytes;
        ORTLE_TRY(ensure_track_spaces(track, e.at + k));
        // Copies only strings that both sides have. A clip of 6 strings on a track of 4 loses two,
        // and a clip of 4 on a track of 7 leaves strings 4 to 6 untouched.
        const std::uint64_t m = std::min<std::uint64_t>({usable_strings(track), clip.strings, kMaxStrings});
        for (std::uint64_t j = 0; j < k; ++j) {
            const std::uint64_t s = e.at + j;
            const std::uint8_t* from = clip.slots.data() + j * kSpaceBytes;
            for (std::uint64_t x = 0; x < m; ++x) {
                // Cells are copied as they are, without adjusting frets for another tuning. Empty
                // clip cells overwrite too, so the paste replaces what was on these strings.
                track.notes[byte_at(s, x)] = from[x];
                track.notes[byte_at(s, kTechniqueOffset + x)] = from[kTechniqueOffset + x];
                // Clip velocities are keyed by space within the clip, hence `j` here and `s` for
                // the track. Without an entry in the clip, the old velocity is erased so that the
                // pasted note doesn't take it over.
                const auto it = clip.velocities.find(place(j, x));
                if (it != clip.velocities.end())
                    track.velocities[place(s, x)] = it->second;
                else
                    track.velocities.erase(place(s, x));
            }
            track.notes[byte_at(s, kTopTextByte)] = from[kTopTextByte];
            track.notes[byte_at(s, kBottomTextByte)] = from[kBottomTextByte];
        }
    }
    return {};
}

}  // namespace

// At most one of these tests can match, since a variant holds a single alternative, so their order
// doesn't matter. An operation of another group ends in the failure.
base::Result<void> apply_note_edit(Song& song, const Edit& edit) {
    if (const auto* e = std::get_if<Edit::SetNote>(&edit.op)) return set_note(song, *e);
    if (const auto* e = std::get_if<Edit::SetTechnique>(&edit.op)) return set_technique(song, *e);
    if (const auto* e = std::get_if<Edit::SetText>(&edit.op)) return set_text(song, *e);
    if (const auto* e = std::get_if<Edit::Clear>(&edit.op)) return clear(song, *e);
    if (const auto* e = std::get_if<Edit::InsertSpaces>(&edit.op)) return insert_spaces(song, *e);
    if (const auto* e = std::get_if<Edit::DeleteSpaces>(&edit.op)) return delete_spaces(song, *e);
    if (const auto* e = std::get_if<Edit::MoveNoteString>(&edit.op)) return move_note_string(song, *e);
    if (const auto* e = std::get_if<Edit::Paste>(&edit.op)) return paste(song, *e);
    return base::fail("This edit is not a note edit.");
}

}  // namespace ortle::core::detail

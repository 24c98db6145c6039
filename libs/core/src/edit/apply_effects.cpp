// Edits of a track's effect changes and of the velocities of its notes.

#include "edit/edit_support.hpp"
#include "edit/structure_edits.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/edit/apply.hpp"

#include <algorithm>
#include <cmath>

namespace ortle::core::detail {
namespace {

// Groups both stroke directions, which set_track_effect treats as one slot per space.
bool is_stroke(std::uint16_t kind) {
    return kind == effect_kind_code(EffectKind::StrokeDown) || kind == effect_kind_code(EffectKind::StrokeUp);
}

// The velocity a note plays with when it has none of its own: the last Volume change at or
// before its space, else the track volume, each capped at 127.
std::int64_t default_velocity(const std::vector<EffectChangeAt>& changes, const SongTrack& track,
                              std::uint64_t space) {
    std::int64_t velocity = std::min<std::uint8_t>(track.volume, 127);
    // There is no early exit: later matches overwrite earlier ones, so the list must be in
    // position order. With a track volume of 100 and Volume changes of 80 at space 0 and 60 at
    // space 8, a note at space 5 gets 80 and one at space 8 gets 60.
    for (const auto& change : changes) {
        if (change.space <= space && change.kind == effect_kind_code(EffectKind::Volume))
            velocity = std::min<std::uint16_t>(change.value, 127);
    }
    return velocity;
}

}  // namespace

base::Result<void> set_track_effect(Song& song, const Edit::SetTrackEffect& e) {
    std::uint16_t value = e.value;
    // The value is settled before the track is looked up. Strokes carry their direction in the
    // kind and store 0, a tempo outside its range is refused, and the level-like kinds are capped,
    // so 200 becomes 127.
    switch (e.kind) {
        case EffectKind::StrokeDown:
        case EffectKind::StrokeUp: value = 0; break;
        case EffectKind::Tempo:
            if (value < 30 || value > 500) return base::fail("Tempo must be 30–500 BPM.");
            break;
        case EffectKind::Instrument:
        case EffectKind::PitchBend: break;
        case EffectKind::Volume:
        case EffectKind::Pan:
        case EffectKind::Chorus:
        case EffectKind::Reverb:
        case EffectKind::Modulation: value = std::min<std::uint16_t>(value, 127); break;
    }
    ORTLE_TAKE(found, track_for_edit(song.tracks, e.track));
    SongTrack& track = *found;
    // The space is checked before the track grows, so a refused position doesn't lengthen it.
    ORTLE_TRY(check_single_space(track, e.space));
    ORTLE_TRY(ensure_track_spaces(track, e.space + 1));

    const std::uint16_t kind = effect_kind_code(e.kind);
    auto changes = track_effect_changes_at(track);
    // A space keeps one change per kind, and one stroke in either direction: setting StrokeUp also
    // drops a StrokeDown there. Other kinds on the same space stay.
    std::erase_if(changes, [&](const EffectChangeAt& ch) {
        return ch.space == e.space && (ch.kind == kind || (is_stroke(kind) && is_stroke(ch.kind)));
    });
    // The new change goes at the back whatever its space, so the list handed on may be out of
    // position order.
    changes.push_back({e.space, kind, value});
    store_effect_changes(track, std::move(changes));
    return {};
}

base::Result<void> remove_track_effect(Song& song, const Edit::RemoveTrackEffect& e) {
    ORTLE_TAKE(found, track_for_edit(song.tracks, e.track));
    SongTrack& track = *found;
    const std::uint16_t kind = effect_kind_code(e.kind);
    auto changes = track_effect_changes_at(track);
    // Only the exact kind is removed, so removing StrokeDown leaves a StrokeUp alone. Finding no
    // match still counts as success.
    std::erase_if(changes, [&](const EffectChangeAt& ch) { return ch.space == e.space && ch.kind == kind; });
    store_effect_changes(track, std::move(changes));
    return {};
}

base::Result<void> set_velocity(Song& song, const Edit::SetVelocity& e) {
    ORTLE_TAKE(found, track_for_edit(song.tracks, e.track));
    SongTrack& track = *found;
    constexpr const char* kNoNotes = "Select notes to change their velocity.";
    if (e.notes.empty()) return base::fail(kNoNotes);

    const auto changes = track_effect_changes_at(track);
    // The stored string count may exceed the cells of a record, so it is capped before it is used
    // to index one.
    const std::uint64_t strings = std::min(track.strings, kMaxStrings);
    bool processed = false;
    for (const auto& [space, string] : e.notes) {
        if (space >= track.space_count || string >= strings) continue;
        const std::uint8_t cell = track.notes[space * kSpaceBytes + string];
        // Only fretted and muted cells take a velocity. Other cells are skipped, as are places
        // outside the track, so a mixed selection still works.
        if (cell < kCellFret && cell != kCellMuted) continue;
        // Set before the Clear branch, so clearing a note that has no velocity of its own still
        // counts as a change.
        processed = true;
        const NotePlace place{static_cast<std::uint32_t>(space), static_cast<std::uint8_t>(string)};
        if (std::holds_alternative<VelocityChange::Clear>(e.change.value)) {
            track.velocities.erase(place);
            continue;
        }
        // Add and Scale start from the velocity the note plays with now: its own, or else the
        // inherited default.
        const auto stored = track.velocities.find(place);
        const std::int64_t current = stored != track.velocities.end() ? std::int64_t{stored->second}
                                                                      : default_velocity(changes, track, space);
        double next = 0.0;
        if (const auto* set = std::get_if<VelocityChange::Set>(&e.change.value)) {
            next = set->velocity;
        } else if (const auto* add = std::get_if<VelocityChange::Add>(&e.change.value)) {
            next = double(current + add->amount);
        } else if (const auto* scale = std::get_if<VelocityChange::Scale>(&e.change.value)) {
            // NaN and negative factors become 0, which keeps NaN out of the rounding; the clamp
            // then turns the result into 1.
            const double factor = (std::isnan(scale->factor) || scale->factor < 0) ? 0.0 : double(scale->factor);
            next = double(current) * factor;
        }
        const std::int64_t rounded = base::round_to<std::int64_t>(next);
        // Stored velocities stay within 1 to 127: 100 plus 40 is stored as 127, and 100 scaled by
        // 0.5 as 50. The note gets an entry of its own even when the result equals its default, so
        // later Volume changes no longer affect it.
        track.velocities[place] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(rounded, 1, 127));
    }
    if (!processed) return base::fail(kNoNotes);
    return {};
}

}  // namespace ortle::core::detail

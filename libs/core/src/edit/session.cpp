/*
 * Creates an editing session around a song and carries out the changes, copies and saves made on
 * it. A session starts either as a blank song or from a loaded one, which is first brought to the
 * current format. Batched edits work on the live song with a snapshot held back, which becomes the
 * undo step on success or the rollback on failure. The revision counter ties the rest together:
 * changes raise it, and saving records which revision was written.
 */
#include "ortle/core/edit/session.hpp"

#include "edit/edit_support.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/edit/bars.hpp"
#include "ortle/core/edit/upgrade.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/core/song/queries.hpp"

#include <algorithm>

namespace ortle::core {

// Out-of-range sizes are adjusted rather than refused. For 2 bars of 16 spaces the lines stand at
// 0, 16 and 32, giving two bars of length 16 and a guitar track of 32 spaces; a request for 0 bars
// gives one.
EditSession new_song_session(std::uint32_t bars, std::uint32_t spaces_per_bar) {
    const std::uint32_t m = std::clamp<std::uint32_t>(spaces_per_bar, 1, 64);
    // The song file counts bars in 16 bits and a track holds a bounded number of spaces, so a
    // larger request gets the most bars that can be stored.
    const std::uint32_t n = std::min({std::max<std::uint32_t>(bars, 1), kMaxBars, kMaxTrackSpaces / m});

    Song song;
    // One more line than bars, since a bar is the stretch between two neighbouring lines.
    std::vector<BarLine> lines(std::size_t{n} + 1);
    for (std::uint32_t i = 0; i <= n; ++i) lines[i].space = i * m;
    set_bar_list(song, lines);
    song.tracks.push_back(new_track(InstrumentKind::Guitar{6}, n * m));

    EditSession session = edit_session_from_song(std::move(song));
    session.saved_revision = kNeverSaved;
    return session;
}

EditSession new_song_session_default(std::uint32_t bars) { return new_song_session(bars, 16); }

EditSession edit_session_from_song(Song song) {
    EditSession session;
    // Must be read before the upgrade, which overwrites the song's format.
    const std::uint8_t format = song.format;
    upgrade_song_format(song);
    session.song = std::move(song);
    if (format != kCurrentFormat) session.upgraded_from = format;
    return session;
}

// All or nothing: if the third edit fails, the first two are rolled back too. A successful batch
// is one undo step and one revision, however many edits it holds.
base::Result<void> session_apply_edits(EditSession& session, std::span<const Edit> edits) {
    if (edits.empty()) return {};
    Song snapshot = session.song;
    for (const Edit& edit : edits) {
        if (auto applied = apply_edit_to_song(session.song, edit); !applied) {
            session.song = std::move(snapshot);
            return applied;
        }
    }
    // Edits that cancel out or set what was already there add no undo step and keep the redo
    // steps.
    if (session.song == snapshot) return {};
    if (session.history_enabled) {
        session.undo_stack.push_back(std::move(snapshot));
        // At most one snapshot is added per call, so dropping the oldest one is enough to keep the
        // limit.
        if (session.undo_stack.size() > MAX_UNDO) session.undo_stack.erase(session.undo_stack.begin());
        session.redo_stack.clear();
    }
    ++session.revision;
    return {};
}

base::Result<void> session_apply_edit(EditSession& session, const Edit& edit) {
    return session_apply_edits(session, std::span<const Edit>(&edit, 1));
}

// Takes no snapshot, so it records no undo step and does no rollback of its own. The revision
// rises after any successful edit, even one that changes nothing.
base::Result<void> apply_edit_counted(EditSession& session, const Edit& edit) {
    ORTLE_TRY(apply_edit_to_song(session.song, edit));
    ++session.revision;
    return {};
}

void set_history_enabled(EditSession& session, bool on) {
    session.history_enabled = on;
    if (on) return;
    session.undo_stack.clear();
    session.redo_stack.clear();
}

void replace_session_song(EditSession& session, Song song) {
    session.song = std::move(song);
    ++session.revision;
}

// Replaces the track's whole velocity map, so places missing from the argument lose their
// velocity.
void set_track_velocities(EditSession& session, std::uint64_t track_index,
                          const std::map<NotePlace, std::uint8_t>& velocities) {
    if (track_index >= session.song.tracks.size()) return;
    SongTrack& track = session.song.tracks[track_index];
    const std::uint64_t strings = std::min(track.strings, kMaxStrings);
    std::map<NotePlace, std::uint8_t> kept;
    for (const auto& [place, velocity] : velocities) {
        if (place.space >= track.space_count || place.string >= strings) continue;
        const std::uint8_t cell = track.notes[std::size_t{place.space} * kSpaceBytes + place.string];
        if (cell < kCellFret && cell != kCellMuted) continue;
        // The source map is walked in key order, so the end is always the right hint. A velocity
        // of 0 is stored as 1, and 200 as 127.
        kept.emplace_hint(kept.end(), place, std::clamp<std::uint8_t>(velocity, 1, 127));
    }
    track.velocities = std::move(kept);
}

base::Result<void> set_track_tempo_changes(EditSession& session, std::uint64_t track_index,
                                           std::span<const TempoAtSpace> changes) {
    ORTLE_TAKE(found, track_for_edit(session.song.tracks, track_index));
    SongTrack& track = *found;
    if (changes.empty()) return {};
    // All tempos are checked before the track is touched.
    for (const TempoAtSpace& change : changes) {
        if (change.bpm < 30 || change.bpm > 500) return base::fail(base::fill("Tempo must be 30–500 BPM, not {}.", change.bpm));
    }
    std::map<std::uint64_t, std::uint16_t> tempo_at;
    // When a space is listed twice, the later entry wins.
    for (const TempoAtSpace& change : changes) tempo_at.insert_or_assign(change.space, change.bpm);
    const std::uint64_t last = tempo_at.rbegin()->first;
    ORTLE_TRY(detail::check_single_space(track, last));
    // Spaces count from 0, so a change at space 40 needs a track of at least 41.
    ORTLE_TRY(ensure_track_spaces(track, last + 1));

    const std::uint16_t tempo = effect_kind_code(EffectKind::Tempo);
    auto list = track_effect_changes_at(track);
    // Only tempo changes at the given spaces give way; other effects there and tempos elsewhere
    // stay.
    std::erase_if(list, [&](const EffectChangeAt& ch) {
        return ch.kind == tempo && tempo_at.contains(ch.space);
    });
    for (const auto& [space, bpm] : tempo_at) list.push_back({space, tempo, bpm});
    detail::store_effect_changes(track, std::move(list));
    ++session.revision;
    return {};
}

// Clips come back in the order of the given indices, and one failing track fails the whole copy.
base::Result<std::vector<Clip>> copy_clip(const EditSession& session, std::span<const std::uint64_t> tracks,
                                          std::uint64_t from, std::uint64_t to) {
    std::vector<Clip> clips;
    clips.reserve(tracks.size());
    for (const std::uint64_t track : tracks) {
        ORTLE_TAKE(clip, copy_track_clip(session.song, track, from, to));
        clips.push_back(std::move(clip));
    }
    return clips;
}

base::Result<std::vector<std::uint8_t>> save_session_song(EditSession& session) {
    reset_song_header_for_save(session.song);
    auto bytes = write_kve_song(session.song);
    // Marked as saved only when writing succeeded; the caller receives the bytes and has to store
    // them.
    if (bytes) session.saved_revision = session.revision;
    return bytes;
}

}  // namespace ortle::core

#include "ortle/core/import/imported_song.hpp"

#include "ortle/base/format.hpp"

namespace ortle::core {

EditSession new_import_session(std::uint32_t bars, std::uint32_t spaces_per_bar) {
    EditSession session = new_song_session(bars, spaces_per_bar);
    set_history_enabled(session, false);
    return session;
}

base::Result<void> apply_import_edit(EditSession& session, const Edit& edit) {
    auto applied = apply_edit_counted(session, edit);
    if (!applied) return base::fail(base::fill("{}: {}", debug_text(edit), applied.error()));
    return {};
}

base::Result<std::vector<std::uint8_t>> import_song_bytes(EditSession& session) {
    return save_session_song(session);
}

std::vector<std::map<NotePlace, std::uint8_t>> session_velocities(const EditSession& session) {
    std::vector<std::map<NotePlace, std::uint8_t>> out;
    out.reserve(session.song.tracks.size());
    for (const SongTrack& track : session.song.tracks) out.push_back(track.velocities);
    return out;
}

}  // namespace ortle::core

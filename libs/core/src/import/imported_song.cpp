/*
 * Gives importers a small set of steps over an edit session: open one with history off, apply
 * edits singly or bar lines as a batch, then save the song to bytes. Edits act on the session
 * directly, so those made before a failure stay in it. A refused edit is reported as its debug
 * text followed by the reason.
 */
#include "ortle/core/import/imported_song.hpp"

#include "ortle/base/format.hpp"
#include "ortle/base/latin1.hpp"
#include "ortle/core/edit/bar_line_batch.hpp"

#include <string>

namespace ortle::core {
namespace {

std::string import_refusal(const Edit& edit, const std::string& sentence) {
    return base::fill("{}: {}", debug_text(edit), sentence);
}

}  // namespace

// The round trip through Latin-1 limits the text to characters that encoding can hold, while the
// result is still UTF-8.
std::string song_file_text(std::string_view text) { return base::latin1_to_utf8(base::utf8_to_latin1(text)); }

EditSession new_import_session(std::uint32_t bars, std::uint32_t spaces_per_bar) {
    EditSession session = new_song_session(bars, spaces_per_bar);
    set_history_enabled(session, false);
    return session;
}

base::Result<void> apply_import_edit(EditSession& session, const Edit& edit) {
    auto applied = apply_edit_counted(session, edit);
    if (!applied) return base::fail(import_refusal(edit, applied.error()));
    return {};
}

base::Result<void> add_import_bar_lines(EditSession& session, std::span<const std::uint32_t> spaces) {
    BarLineBatch batch(session.song);
    for (const std::uint32_t space : spaces) {
        const Edit::AddBarLine add{space};
        if (auto taken = batch.apply(add); !taken) {
            // The lines accepted before the refusal are still written, so a failed call can leave
            // the session changed.
            apply_bar_line_batch(session, batch);
            return base::fail(import_refusal(add, taken.error()));
        }
    }
    apply_bar_line_batch(session, batch);
    return {};
}

base::Result<std::vector<std::uint8_t>> import_song_bytes(EditSession& session) {
    return save_session_song(session);
}

// The maps are copied in track order, so the result stays valid after the session is gone.
std::vector<std::map<NotePlace, std::uint8_t>> session_velocities(const EditSession& session) {
    std::vector<std::map<NotePlace, std::uint8_t>> out;
    out.reserve(session.song.tracks.size());
    for (const SongTrack& track : session.song.tracks) out.push_back(track.velocities);
    return out;
}

}  // namespace ortle::core

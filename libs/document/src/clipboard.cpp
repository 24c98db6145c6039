/*
 * Copies, cuts and pastes ranges of tracks through the clipboard kept in the open document.
 * Copying stores clips and leaves the song alone; cutting and pasting build a list of edits that
 * goes through apply_edits as one unmerged step. The plain variants take a position as a number
 * and look up the space for it on each track, where the others use one space index for all the
 * tracks.
 */
#include "ortle/document/clipboard.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/editjson/to_core.hpp"
#include "ortle/document/edit_path.hpp"

namespace ortle::document {

namespace {

namespace ej = core::editjson;

constexpr std::string_view kClipboardEmpty = "The clipboard is empty.";

// Applies clearing or pasting edits as one step of their own and answers as every clipboard
// operation does.
base::Result<DocumentView> apply_and_reply(OpenDocument& d, DocumentEngine& engine, const std::vector<core::Edit>& edits) {
    // Read before the edits, so that edit_reply can tell whether a refused list changed the
    // document all the same.
    const std::uint64_t change_before = d.change;
    const base::Result<bool> applied = apply_edits(d, edits, false);
    return edit_reply(d, engine, change_before, applied);
}

std::string fit_sentence(std::size_t clips, std::size_t tracks, std::uint64_t track) {
    // A start past the last track counts as 0 fitting instead of wrapping below zero. With 3
    // clips, 5 tracks and index 3, 2 fit and the sentence says track 4, since the reader counts
    // from 1.
    const std::uint64_t fitting = track < tracks ? tracks - track : 0;
    return base::fill("The clipboard holds {} tracks but only {} fit from track {}; paste on an earlier track.", clips,
                      fitting, track + 1);
}

}  // namespace

base::Result<DocumentView> copy_tracks(Docs& docs, const std::vector<std::uint64_t>& tracks, std::uint64_t from,
                                       std::uint64_t to, bool cut) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<DocumentView> {
        ORTLE_TAKE(clips, core::copy_clip(d.session, tracks, from, to));
        d.clipboard = std::move(clips);
        if (!cut) return document_view(d, docs.engine().catalogue());
        std::vector<core::Edit> edits;
        for (const std::uint64_t t : tracks)
            for (core::Edit& e : ej::clear_range_edits(t, d.song().tracks[t], from, to, false)) edits.push_back(std::move(e));
        return apply_and_reply(d, docs.engine(), edits);
    });
}

base::Result<DocumentView> paste_tracks(Docs& docs, std::uint64_t track, std::uint64_t at) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<DocumentView> {
        if (d.clipboard.empty()) return base::fail(std::string(kClipboardEmpty));
        return apply_and_reply(d, docs.engine(), {core::Edit::Paste{track, at, d.clipboard}});
    });
}

base::Result<DocumentView> copy_plain(Docs& docs, const std::vector<std::uint64_t>& tracks, double from, double to,
                                      bool cut) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<DocumentView> {
        const core::Song& song = d.song();
        std::vector<core::Clip> clips;
        std::vector<core::Edit> edits;
        for (const std::uint64_t t : tracks) {
            ORTLE_TAKE(found, core::track_for_edit(song.tracks, t));
            const core::SongTrack& track = *found;
            // The same position can fall on a different space in each track, so the range is
            // looked up track by track.
            const std::uint64_t s = ej::plain_space_index(track, from);
            const std::uint64_t e = ej::plain_space_index(track, to);
            ORTLE_TAKE(clip, core::copy_track_clip(song, t, s, e));
            clips.push_back(std::move(clip));
            for (core::Edit& edit : ej::clear_range_edits(t, track, s, e, false)) edits.push_back(std::move(edit));
        }
        // Replaced only after the loop has copied each track; the clearing edits are not applied
        // until after this, so the clips hold the notes being cut.
        d.clipboard = std::move(clips);
        if (!cut) return document_view(d, docs.engine().catalogue());
        return apply_and_reply(d, docs.engine(), edits);
    });
}

base::Result<DocumentView> paste_plain(Docs& docs, std::uint64_t track, double at) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<DocumentView> {
        const std::size_t n = d.clipboard.size();
        if (n == 0) return base::fail(std::string(kClipboardEmpty));
        const std::size_t count = d.song().tracks.size();
        // Compared by subtraction, which cannot wrap because track < count is tested first; track
        // + n could overflow for a huge index.
        if (track >= count || n > count - track) return base::fail(fit_sentence(n, count, track));
        std::vector<core::Edit> edits;
        // One paste per clip, as each track has its own space for the position. All go in one
        // list, so that a single undo takes them back.
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint64_t t = track + k;
            const std::uint64_t s = ej::plain_space_index(d.song().tracks[t], at);
            edits.push_back(core::Edit::Paste{t, s, {d.clipboard[k]}});
        }
        return apply_and_reply(d, docs.engine(), edits);
    });
}

}  // namespace ortle::document

/*
 * Applies a batch of JSON edits together with the matching shift of the arrangement's clips, then
 * pushes the song to the engine. The edits are converted against the song as it stands before any
 * change, and the shifted arrangement is handed over with them in a single call.
 */
#include "ortle/document/edit_time.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "ortle/base/try.hpp"
#include "ortle/document/apply_edit_json.hpp"
#include "ortle/document/edit_path.hpp"
#include "ortle/document/install.hpp"
#include "ortle/project/clips/time_edit.hpp"

namespace ortle::document {

namespace {

constexpr std::string_view kNoStretch = "Choose a stretch of time first.";

// Infinity would pass the range tests, hence the finiteness check. The length must be above zero,
// though its seconds may be zero.
bool is_stretch(const TimeStretch& s) {
    const bool finite = std::isfinite(s.at) && std::isfinite(s.length) && std::isfinite(s.at_seconds) && std::isfinite(s.seconds);
    return finite && s.at >= 0 && s.at_seconds >= 0 && s.seconds >= 0 && s.length > 0;
}

}  // namespace

base::Result<DocumentView> edit_time(Docs& docs, std::vector<core::editjson::EditJson> ops, const TimeStretch& stretch) {
    if (!is_stretch(stretch)) return base::fail(std::string(kNoStretch));
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<DocumentView> {
        ORTLE_TAKE(edits, convert_edit_json(std::move(ops), d.song()));
        // Shifting a copy leaves the document's own arrangement alone until the edits go in with
        // it.
        project::Arrangement shifted = d.project.arrangement;
        project::shift_clips_for_time_edit(
            shifted, project::TimeEdit{stretch.at, stretch.length, stretch.at_seconds, stretch.seconds, stretch.remove});
        const std::uint64_t change_before = d.change;
        if (auto applied = apply_edits_with_arrangement(d, edits, std::move(shifted)); !applied) {
            // A failed apply can still have moved the change id; the engine is then synced before
            // the error is returned.
            if (d.change != change_before) sync_song_to_engine(d, docs.engine());
            return base::fail(applied.error());
        }
        return push_song_to_engine(d, docs.engine());
    });
}

}  // namespace ortle::document

/*
 * Works in three phases: a snapshot of the open document, the render step on that snapshot, and a
 * compare-and-replace inside the arrangement edit. The take ids and the track noted before the
 * step serve twice, to find the files the step added and to notice edits made meanwhile.
 */
#include "commands/arrange/render_frame.hpp"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "arrange/track_lookup.hpp"
#include "commands/arrange/arrange_commands.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/project/clips/clip_edits.hpp"
#include "ortle/project/root/media_folder.hpp"

namespace ortle::desktop {

namespace {

namespace fs = std::filesystem;

// The ids come in track order, then take order, so comparing two lists also notices a reordering.
// Equal lists mean no take was added anywhere since the snapshot, so an id that was new to the
// copy is still new to the document.
std::vector<std::string> all_take_ids(const project::Arrangement& a) {
    std::vector<std::string> ids;
    for (const project::AudioTrack& t : a.audio_tracks)
        for (const project::Take& take : t.takes) ids.push_back(take.id);
    return ids;
}

}  // namespace

base::Result<DocumentView> render_edit(Docs& docs, const std::string& track, const RenderStep& step,
                                       const BeforeCommit& before_commit) {
    // Holds values, not references, because it is used after the access to the document has ended.
    struct Copy {
        project::Arrangement arrangement;
        fs::path media_folder;
    };
    auto copy = with_open_document(docs, [&](OpenDocument& d) {
        return Copy{d.project.arrangement, docs.engine().media_folder(d)};
    });
    if (!copy) return base::fail(std::move(copy).error());

    const project::AudioTrack* found = find_audio_track(std::as_const(copy->arrangement), track);
    if (!found) return base::fail(base::fill("No audio track {}.", track));
    const project::AudioTrack before = project::clone_audio_track(*found);
    const std::vector<std::string> take_ids = all_take_ids(copy->arrangement);
    // A failing step returns here, before the new files are collected, so a step has to remove
    // what it wrote before it reports an error.
    ORTLE_TRY(step(copy->arrangement, copy->media_folder));
    const project::AudioTrack* changed = find_audio_track(std::as_const(copy->arrangement), track);
    if (!changed) return base::fail("The track went missing.");
    const project::AudioTrack rendered = project::clone_audio_track(*changed);
    // With takes a and b before and a, b and c after, only c's file is listed. The check for a
    // bare name keeps a later removal inside the media folder.
    std::vector<fs::path> new_files;
    for (const project::Take& t : rendered.takes)
        if (std::find(take_ids.begin(), take_ids.end(), t.id) == take_ids.end() && project::is_bare_file_name(t.file))
            new_files.push_back(copy->media_folder / t.file);

    if (before_commit) before_commit();
    auto view = arrangement_edit(docs, [&](project::Arrangement& a, const std::vector<std::string>&) -> base::Result<void> {
        const auto at = std::find_if(a.audio_tracks.begin(), a.audio_tracks.end(),
                                     [&](const project::AudioTrack& t) { return t.id == track; });
        if (at == a.audio_tracks.end()) return base::fail("That track was removed while it was being rendered.");
        if (all_take_ids(a) != take_ids || !project::audio_track_eq(*at, before))
            return base::fail("That track changed while it was being rendered, so the render was dropped. Try again.");
        *at = rendered;
        return {};
    });
    // Covers a refusal by the checks above as well as one by the edit itself. Removal errors are
    // ignored so that the caller gets the reason for the refusal.
    if (!view) {
        for (const fs::path& file : new_files) {
            std::error_code ignored;
            fs::remove(file, ignored);
        }
    }
    return view;
}

}  // namespace ortle::desktop

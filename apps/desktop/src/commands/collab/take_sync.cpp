// collab_sync_audio: the takes of the open shared song made to agree with the Hub's store of
// the shared project, with no lock held while files are hashed, read or written or the Hub is
// asked.

#include "commands/collab/collab_bodies.hpp"
#include "hub/project_audio_store.hpp"
#include "ortle/collab/take_sharing.hpp"

namespace ortle::desktop {

base::Result<std::uint64_t> collab_sync_audio(const App& app, Hub& hub, Docs& docs, const std::string& project_id) {
    base::Result<SharedProjectCopy> copy = shared_project_copy(docs);
    if (!copy) return base::fail(std::move(copy).error());
    const std::vector<collab::UploadEntry> uploads =
        collab::shareable_takes(copy->project, copy->media_folder, project::process_take_digests());
    const std::vector<collab::DownloadEntry> downloads = collab::missing_shared_takes(copy->project, copy->media_folder);
    if (uploads.empty() && downloads.empty()) return 0;

    LocalHub local = ensure_local_hub(app, hub);  // its note is not needed here
    HubProjectAudio store(std::move(local.client), project_id);
    base::Result<std::uint64_t> fetched =
        collab::sync_shared_audio(store, project_id, uploads, downloads, collab::process_known_takes());
    if (!fetched) return fetched;
    if (*fetched > 0)
        if (base::Result<void> pushed = reload_project_audio(docs); !pushed) return base::fail(std::move(pushed).error());
    return *fetched;
}

}  // namespace ortle::desktop

#include "ortle/document/shared_project.hpp"

#include <algorithm>
#include <cstdio>

#include "ortle/base/format.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/project/sharing/shared_takes.hpp"
#include "ortle/project/tracks/track_setup.hpp"

namespace ortle::document {

namespace {

const json::Array* tracks_of(const json::Value& project) {
    const json::Value* tracks = project.get("tracks");
    return tracks ? tracks->as_array() : nullptr;
}

}  // namespace

std::vector<std::string> shared_track_ids(const json::Value& project) {
    std::vector<std::string> ids;
    const json::Array* tracks = tracks_of(project);
    if (!tracks) return ids;
    ids.reserve(tracks->size());
    for (const json::Value& track : *tracks) {
        const json::Value* id = track.get("id");
        ids.push_back(id && id->as_string() ? *id->as_string() : std::string());
    }
    return ids;
}

void apply_shared_track_setups(OpenDocument& d, const collab::SharedSession& session) {
    const json::Array* tracks = tracks_of(session.local_project);
    if (!tracks) return;
    const std::size_t n = std::min(tracks->size(), d.project.tracks.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Only an object stands for a set-up here, although the set-up reader also takes the
        // array form: a shared value writes set-ups as objects, so anything else is skipped.
        const json::Value* setup = (*tracks)[i].get("setup");
        if (!setup || !setup->as_object()) continue;
        base::Result<project::TrackSetup> read = json::read_value<project::TrackSetup>(*setup);
        if (!read) continue;
        if (!(*read == d.project.tracks[i])) d.project.tracks[i] = std::move(*read);
    }
}

base::Result<void> apply_shared_arrangement(OpenDocument& d, const collab::SharedSession& session,
                                            const std::filesystem::path& media_folder) {
    const json::Value* shared = session.local_project.get("arrangement");
    if (!shared) return {};
    project::TakeDigests& digests = project::process_take_digests();
    if (*shared == project::content_address_takes(d.project.arrangement, media_folder, digests)) return {};
    base::Result<project::Arrangement> local =
        project::local_arrangement_from_shared(*shared, d.project.arrangement, media_folder, digests);
    if (!local) return base::fail(std::move(local).error());
    d.project.arrangement = std::move(*local);
    return {};
}

std::string unreadable_arrangement_warning(std::string_view reason) {
    return base::fill(
        "The arrangement from the shared song could not be read ({}). This copy keeps the arrangement it had and "
        "shares it again.",
        reason);
}

void follow_shared_arrangement(OpenDocument& d, const collab::SharedSession& session,
                               const std::filesystem::path& media_folder) {
    base::Result<void> followed = apply_shared_arrangement(d, session, media_folder);
    if (followed) return;
    std::fprintf(stderr, "Tunvale: shared arrangement not read (%s)\n", followed.error().c_str());
    std::string warning = unreadable_arrangement_warning(followed.error());
    if (std::find(d.warnings.begin(), d.warnings.end(), warning) == d.warnings.end())
        d.warnings.push_back(std::move(warning));
}

}  // namespace ortle::document

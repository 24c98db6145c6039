#include "ortle/document/shared_project.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <variant>

#include "ortle/base/format.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/project/sharing/shared_takes.hpp"
#include "ortle/project/arrangement/lane.hpp"
#include "ortle/project/tracks/track_setup.hpp"
#include "ortle/project/upkeep/ids.hpp"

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

namespace {

// Whether a set-up other than the one at `except` holds the id.
bool held_elsewhere(const std::vector<project::TrackSetup>& setups, std::string_view id, std::size_t except) {
    for (std::size_t k = 0; k < setups.size(); ++k)
        if (k != except && setups[k].id == id) return true;
    return false;
}

}  // namespace

bool is_added_track_id(std::string_view id) { return !id.empty() && !project::id_number(id, "t-"); }

std::vector<RenamedSetup> name_added_track_setups(OpenDocument& d, std::span<const std::string> ids) {
    std::vector<RenamedSetup> renamed;
    const std::size_t n = std::min(ids.size(), d.project.tracks.size());
    for (std::size_t j = 0; j < n; ++j) {
        project::TrackSetup& setup = d.project.tracks[j];
        if (!is_added_track_id(ids[j]) || setup.id == ids[j] || held_elsewhere(d.project.tracks, ids[j], j)) continue;
        renamed.push_back(RenamedSetup{j, std::exchange(setup.id, ids[j])});
        // A tab lane that names the set-up by the number this copy gave it follows it.
        for (project::Lane& lane : d.project.arrangement.lanes)
            if (auto* tab = std::get_if<project::TabLane>(&lane); tab && tab->id == renamed.back().former_id) tab->id = ids[j];
    }
    return renamed;
}

void apply_shared_track_setups(OpenDocument& d, const collab::SharedSession& session) {
    const json::Array* tracks = tracks_of(session.local_project);
    if (!tracks) return;
    const std::vector<std::string> ids = shared_track_ids(session.local_project);
    (void)name_added_track_setups(d, ids);
    const std::size_t n = std::min(tracks->size(), d.project.tracks.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Only an object stands for a set-up here, although the set-up reader also takes the
        // array form: a shared value writes set-ups as objects, so anything else is skipped.
        const json::Value* setup = (*tracks)[i].get("setup");
        // A track added in the session whose set-up no confirmed change holds yet (its rename
        // refused, say) has the default set-up in every other copy: this one shows it too.
        if ((!setup || setup->is_null()) && is_added_track_id(ids[i]) && d.project.tracks[i].id == ids[i]) {
            const project::TrackSetup plain{.id = ids[i]};
            if (!(d.project.tracks[i] == plain)) d.project.tracks[i] = plain;
            continue;
        }
        if (!setup || !setup->as_object()) continue;
        base::Result<project::TrackSetup> read = json::read_value<project::TrackSetup>(*setup);
        if (!read) continue;
        // A set-up's id names it among this copy's set-ups (lanes, chains): one that another
        // set-up here holds already is not taken over, so that no copy holds an id twice. A
        // track added in the session keeps the id its change gave it, whatever id a set-up
        // shared for it carries.
        if (is_added_track_id(ids[i]) && d.project.tracks[i].id == ids[i]) read->id = ids[i];
        else if (read->id != d.project.tracks[i].id && held_elsewhere(d.project.tracks, read->id, i))
            read->id = d.project.tracks[i].id;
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

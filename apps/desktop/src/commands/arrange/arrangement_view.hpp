#pragma once
// What the arrangement window reads: the arrangement as it shows it (tracks, lanes in step with
// them, the routing of each tab track) and each tab track's stretches of notes as clips on the
// played timeline, one for every pass over them; and the lane list it stores.

#include <string>
#include <vector>

#include "answers/replies.hpp"
#include "ortle/base/result.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/root/project.hpp"

namespace ortle::desktop {

// The arrangement of the project as the window draws it: audio tracks without a linked track
// that names no set-up, the lanes brought in step (sync_lanes; the stored list unchanged), the
// media folder setting as stored, and the routing of every set-up by id (of two set-ups with one
// id, the later).
project::ArrangementReply arrangement_view(const project::Project& project);

// The lane in its debug form: Tab { id: "t-1" }.
std::string lane_debug_text(const project::Lane& lane);

// Stores `lanes` as the arrangement's lane list, unchanged, when each names an existing thing
// of its kind (a tab lane one of `setup_ids`); "Unknown lane {}." naming the first that does
// not, the arrangement then unchanged.
base::Result<void> apply_lanes(project::Arrangement& arrangement, const std::vector<project::Lane>& lanes,
                               const std::vector<std::string>& setup_ids);

// The start of every space of the track that holds a fretted or muted note on any string, in
// spaces (its tick from `space_ticks` over 240).
std::vector<double> note_positions(const core::SongTrack& track, const std::vector<double>& space_ticks);

// The tab clips of the song: per track with a set-up id, every run of bars holding notes,
// placed once for every pass the play order makes over it, with its played seconds from the
// tempo walk; sorted by track id (bytes), then by start (total order).
std::vector<TabClipEntry> song_tab_clips(const core::Song& song, const std::vector<std::string>& setup_ids);

}  // namespace ortle::desktop

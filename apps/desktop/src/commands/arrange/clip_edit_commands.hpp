#pragma once
// The clip edits that keep their recordings (snap, nudge, reverse, crossfade, normalise), each in
// the arrangement edit (arrange_commands.hpp), and the clip renders (join, warp, transpose), each
// in the rendering edit (render_frame.hpp).

#include <optional>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "dispatch/commands.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/status.hpp"

namespace ortle::desktop {

// The open song's grid (project::grid_times) read under a hold of Docs of its own; "No song is open.".
base::Result<std::vector<double>> open_song_grid(Docs& docs, double step);

base::Result<DocumentView> snap_clips(Docs& docs, const std::string& track, const std::vector<std::string>& clips,
                                      double grid);
base::Result<DocumentView> nudge_clips(Docs& docs, const std::string& track, const std::vector<std::string>& clips,
                                       double seconds);
base::Result<DocumentView> reverse_clips(Docs& docs, const std::string& track, const std::vector<std::string>& clips);
// None: 0.02 s.
base::Result<DocumentView> crossfade_clips(Docs& docs, const std::string& track, const std::string& left,
                                           const std::string& right, std::optional<double> length);
// None: -0.3 dBFS.
base::Result<DocumentView> normalise_clips(Docs& docs, const std::string& track, const std::vector<std::string>& clips,
                                           std::optional<float> target_db);
base::Result<DocumentView> join_clips(Docs& docs, const std::string& track, const std::vector<std::string>& clips);
base::Result<DocumentView> transpose_clip(Docs& docs, const std::string& track, const std::string& clip,
                                          double semitones);
// The engine's timeline while it runs, else the open song's own tempo map; "No song is open."
// without a document.
base::Result<DocumentView> warp_clip(Docs& docs, Audio& audio, const std::string& track, const std::string& clip,
                                     double bpm, double first_beat);

// snap_clips, nudge_clips, reverse_clips, crossfade_clips, normalise_clips, join_clips,
// transpose_clip.
void register_clip_edit_commands(CommandSet& commands);

// warp_clip, which takes the Audio state as well (registered where that state is managed).
void register_warp_clip_command(CommandSet& commands);

}  // namespace ortle::desktop

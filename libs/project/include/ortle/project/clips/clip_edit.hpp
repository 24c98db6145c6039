#pragma once
// Edits of chosen audio clips of one audio track that leave their recordings alone: snapping
// their starts to a musical grid, nudging them, reversing them, crossfading two touching clips
// and normalising their gains to a peak. Each edit changes a copy of the track (clone_audio_track),
// sorts its clips by start (stably, in the total order of floats), checks the copy on its own
// (check_track_clips) and only then puts it in place: a refusal leaves the arrangement as it was.
// Times are seconds, gains dB.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/project/arrangement/arrangement.hpp"

namespace ortle::project {

// The song times in seconds of a grid of lines every `step` spaces (a step below 0.01 counts as
// 0.01) from 0 up to the song's played length, placed by its tempo changes; never empty.
std::vector<double> grid_times(const core::Song& song, double step);

// Moves each clip's start to the nearest grid line (halfway goes to the earlier line). Sentences:
// "There's no grid to snap to." (an empty grid), "No audio track {}.", "No clip {}.", the clip
// check's problems.
base::Result<void> snap_clips_op(Arrangement& arrangement, const std::string& track,
                                 const std::vector<std::string>& clips, const std::vector<double>& grid);

// Moves each clip by `seconds`; a start between -1e-9 and 0 is stored as 0. Sentences: "No audio
// track {}.", "No clip {}.", "That would move a clip before the song's start.", the check's problems.
base::Result<void> nudge_clips_op(Arrangement& arrangement, const std::string& track,
                                  const std::vector<std::string>& clips, double seconds);

// Switches each clip's reversed playback (a clip named twice ends where it began). Sentences:
// "No audio track {}.", "No clip {}.", the check's problems.
base::Result<void> reverse_clips_op(Arrangement& arrangement, const std::string& track,
                                    const std::vector<std::string>& clips);

// Joins the two clips (left before right, touching within 1 ms; an overlap first cut back to its
// middle) with an overlap of equal fades, taking at most half of `length` from each take's spare
// audio past the join. Sentences: "Choose a crossfade from 2 ms to 10 s.", "No audio track {}.",
// "No clip {}.", "The first clip must come before the second.", "Crossfades join clips that touch:
// move them together first.", "Neither take has audio past the join to crossfade with.", the
// check's problems.
base::Result<void> crossfade_clips_op(Arrangement& arrangement, const std::string& track, const std::string& left,
                                      const std::string& right, double length);

// A take file's decoded audio as the normaliser measures it.
struct TakeSamples {
    std::shared_ptr<const std::vector<float>> samples;  // interleaved
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 1;
};
// Reads a take file (the media folder joined with the take's file); its sentence on a failure.
using TakeSamplesReader = std::function<base::Result<TakeSamples>(const std::filesystem::path&)>;

// Sets each clip's gain so that its loudest sample (NaN samples skipped) plays at `target_db`
// dBFS, within -60..24 dB; a silent clip keeps its gain. Each take is read at most once. Sentences:
// "Normalise to between −30 and 0 dBFS.", "No audio track {}.", "No clip {}.", "Clip {} has no
// take.", "{track}: {file} is not a file of the media folder.", the reader's sentences, the
// check's problems.
base::Result<void> normalise_clips_op(Arrangement& arrangement, const std::string& track,
                                      const std::vector<std::string>& clips, const std::filesystem::path& media_folder,
                                      float target_db, const TakeSamplesReader& read);

}  // namespace ortle::project

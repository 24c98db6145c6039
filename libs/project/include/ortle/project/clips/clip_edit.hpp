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
#include <string>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/project/arrangement/arrangement.hpp"

namespace ortle::project {

// The most lines a grid holds: 4,194,304 (32 MB), a line every hundredth of a space (the finest
// grid) over 87 minutes at 120 BPM; a song whose repeats play for days would otherwise ask for
// gigabytes of lines.
inline constexpr std::size_t kMaxGridLines = std::size_t{1} << 22;

// The song times in seconds of a grid of lines every `step` spaces (a step below 0.01 counts as
// 0.01) from 0 up to the song's played length, placed by its tempo changes; never empty. A grid
// that would pass kMaxGridLines is refused: "That grid is too fine for a song this long; choose a
// coarser grid."
base::Result<std::vector<double>> grid_times(const core::Song& song, double step);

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

// A stretch of a take in seconds: from `offset`, `length` long.
struct TakeStretch {
    double offset = 0.0;
    double length = 0.0;
};
// Reads a take file (the media folder joined with the take's file) once and gives the largest
// absolute sample of each stretch (NaN samples passed over); its sentence on a failure.
using TakePeakReader =
    std::function<base::Result<std::vector<float>>(const std::filesystem::path&, const std::vector<TakeStretch>&)>;

// Sets each clip's gain so that its loudest sample (NaN samples skipped) plays at `target_db`
// dBFS, within -60..24 dB; a silent clip keeps its gain. Each take is read at most once, when its
// first clip comes, for every clip of the request from there on that plays it. Sentences:
// "Normalise to between −30 and 0 dBFS.", "No audio track {}.", "No clip {}.", "Clip {} has no
// take.", "{track}: {file} is not a file of the media folder.", the reader's sentences, the
// check's problems.
base::Result<void> normalise_clips_op(Arrangement& arrangement, const std::string& track,
                                      const std::vector<std::string>& clips, const std::filesystem::path& media_folder,
                                      float target_db, const TakePeakReader& read);

}  // namespace ortle::project

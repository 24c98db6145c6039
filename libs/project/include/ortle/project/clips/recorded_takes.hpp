#pragma once
// New takes on an audio track: a recording moved into the media folder and placed as a take with
// a clip over it, the comp that lays a stretch of a take over a track's clips, and the names and
// timestamps such takes get. Each operation changes only the arrangement it is given (a working
// copy) and, for a recording, files in the media folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"

namespace ortle::project {

// A range of song time in seconds: {from, to}.
using TimeRange = std::pair<double, double>;

// "YYYY-MM-DDTHH:MM:SSZ" for whole seconds since 1970 (UTC); the current time when none.
std::string utc_timestamp(std::optional<std::int64_t> unix_seconds = std::nullopt);

// Every letter or digit (of any script), "-" and blank stays; every other character becomes "_".
std::string file_safe_name(std::string_view name);

// The name an imported sample takes in the folder: "Sample - {stem}.wav", else "Sample - {stem}
// {k}.wav" from k = 2 while a file of that name exists; the stem is the source's file name without
// its extension ("sample" without a name) with letters, digits, blanks, "(", ")", "-" and "_"
// kept and every other character made "_". Only a first choice: the writer of the sample takes
// the name with no replacing rename and asks again when it was taken meanwhile.
std::string free_sample_name(const std::filesystem::path& folder, const std::filesystem::path& source);

// The problems of the track's clips as one text (joined with a space); success when none.
base::Result<void> check_track_clips(const AudioTrack& track);

// Lays [from, to] (cut to the take) of the take over the track: every clip overlapping it keeps
// only its parts outside it (a cut edge fades in or out over at most 5 ms; a part shorter than
// 10 ms, too short for a whole cut fade at each end, goes), then a clip of the take over the
// range is appended; clips sorted by start. Sentences: "No audio track {}.", "No take {}.",
// "That range is outside the take." (under 1 ms), the clip check's problems. On a failure the
// arrangement is as it was.
base::Result<void> comp_range_op(Arrangement& arrangement, const std::string& track, const std::string& take,
                                 double from, double to);

// Appends a take ("take-" and the next free number over every audio track; its start at least 0,
// created now) to the track and comps it over `range` (else over the whole take). Its id, or the
// sentences of comp_range_op and "No audio track {}.".
base::Result<std::string> add_take(Arrangement& arrangement, const std::string& track, std::string file, double start,
                                   double length, std::uint32_t sample_rate, std::uint16_t channels,
                                   TakeSource source, std::optional<TimeRange> range);

// Places one recorded pass (a mono WAV file) on the track: moves it into the media folder
// (created first) as "{take number:03} {safe track name}.wav" ("… (2).wav" and so on while a
// file of that name exists) and adds a recorded take with a clip over the punch range (or the
// whole take). False when the punch range leaves under 10 ms of the take: nothing is moved or
// added. Sentences: "Nothing was recorded." (no frames), "Could not create {folder}: {error}",
// "No audio track {}.", "Could not write {name}: {error}", those of add_take.
//
// Should the take not be added after the file was moved, the file is moved back first.
base::Result<bool> place_recorded_take(Arrangement& arrangement, const std::string& track,
                                       const std::filesystem::path& recording, std::uint64_t frames,
                                       std::uint32_t sample_rate, double start,
                                       const std::filesystem::path& media_folder, std::optional<TimeRange> punch);

// Moves a file: renamed within one file system, else copied and the original removed (a partial
// copy is removed, and so is the copy when the original cannot be). The system's error text on a
// failure, the file then left where it was.
base::Result<void> move_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace ortle::project

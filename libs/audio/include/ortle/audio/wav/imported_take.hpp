#pragma once
// A WAV file the user chose, brought into the arrangement: copied into the media folder as 32-bit
// float samples and added to an audio track as an imported take with a clip over its whole
// length.

#include <filesystem>
#include <string>

#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"

namespace ortle::audio {

// The stem of the copy's name: the chosen file's name without its last extension (".wav" alone
// stays ".wav"), bytes that are no UTF-8 replaced by U+FFFD; "import" for a path without a name.
std::string import_stem(const std::filesystem::path& chosen);

// Reads the file at the path as given (read_take_audio's sentences; "That WAV file is empty."),
// creates the media folder ("Could not create {folder}: {reason}"), writes the copy as
// "{n:03} {stem}.wav" with n one more than the takes of every audio track, "{n:03} {stem} ({k}).wav"
// from k = 2 while the name is taken ("Could not write {name}: {reason}"), and adds the take
// (source "imported" with the path as text, its start at least 0) with a clip over it that cuts
// the track's other clips out of its range (add_take's sentences). The copy's name; a refusal
// after the copy was written removes the copy again.
base::Result<std::string> import_audio_op(project::Arrangement& arrangement, const std::string& track,
                                          const std::filesystem::path& chosen, double start,
                                          const std::filesystem::path& media_folder);

}  // namespace ortle::audio

#pragma once
// Bringing a document's audio files along when it is saved to a place whose media folder is
// another one.

#include <filesystem>
#include <span>
#include <string>

#include "ortle/base/result.hpp"
#include "ortle/project/audio/audio_track.hpp"

namespace ortle::project {

// Copies the file of every take of every audio track, then every name of `further`, from
// `old_folder` into `new_folder` (created with its parents first, only when there is a name to
// copy). Nothing happens when the two folders are the same. A name already present in the new
// folder or missing from the old one is skipped, and so is a name that is absolute or climbs
// out of the folder with "..": only files inside the media folders are ever read or written.
// Fails with "Could not create {}: {}" (the new folder) or "Could not copy {}: {}" (the source
// file), with the system's error text; files copied before a failure stay, the old files stay.
base::Result<void> copy_media_files(std::span<const AudioTrack> audio_tracks, std::span<const std::string> further,
                                    const std::filesystem::path& old_folder, const std::filesystem::path& new_folder);

}  // namespace ortle::project

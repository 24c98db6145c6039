#pragma once
// The project archive a song package carries: project.json, song.kve and the plug-in states,
// packed in memory with the entries and settings of the project file.

#include <cstdint>
#include <span>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/project/root/project.hpp"

namespace ortle::project {

// Appends the archive of the project and the song's bytes to `buffer`: "project.json"
// (indented, deflated at level 6), "song.kve" (stored), then "plugins/<name>.state" (deflated)
// in ascending name order, every entry dated 1980-01-01 00:00:00. Refuses a state name that
// breaks the naming rule with "bad plugin state name {name}", and an archive writer failure
// with its text; a refusal leaves the buffer as it was.
base::Result<void> write_project_archive(std::vector<std::uint8_t>& buffer, std::span<const std::uint8_t> song_bytes,
                                         const Project& project);

}  // namespace ortle::project

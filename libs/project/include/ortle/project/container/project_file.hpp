#pragma once
// The project file: a zip holding project.json, the song as song.kve and the plug-in states
// as plugins/<name>.state. Opening reads all three; saving writes them to a temporary file
// beside the target, flushes it and renames it over the target.

#include <cstdint>
#include <filesystem>
#include <span>

#include "ortle/base/result.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/project/container/project_error.hpp"
#include "ortle/project/root/project.hpp"

namespace ortle::project {

struct OpenedProject {
    core::Song song;
    Project project;
};

// Opens a project file: the song from song.kve, the project from project.json with its
// set-ups fitted to the song's tracks, and the plug-in states. Refuses, in this order, a file
// that cannot be opened (Io), no zip archive (NotProject), a missing song.kve (NotProject), an
// unreadable entry or one past its cap (Io, project_zip.hpp), a song the song reader refuses
// (UnreadableSong, with the song limits' sentence for a song past them), a missing project.json
// (NotProject) and settings the JSON reader refuses (UnreadableSettings, with the limit's sentence
// for more automation points than a project holds).
base::Expected<OpenedProject, ProjectError> open_project(const std::filesystem::path& path);

// Saves `song_bytes` (a complete song file) and the project to `path`. Refuses a plug-in state
// name that fails is_valid_state_name (UnreadableSettings) and any write or rename failure
// (Io); on failure the target is left as it was and the temporary file is removed.
base::Expected<void, ProjectError> save_project(const std::filesystem::path& path,
                                                std::span<const std::uint8_t> song_bytes, const Project& project);

}  // namespace ortle::project

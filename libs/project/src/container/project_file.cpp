// Opening and saving project files.

#include "ortle/project/container/project_file.hpp"

#include <string_view>

#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/project/container/project_zip.hpp"
#include "ortle/project/upkeep/upkeep.hpp"

namespace ortle::project {

// Reads the song, then the settings, then the plug-in states, and stops at the first failure, so a
// project with several unreadable parts reports the earliest one.
base::Expected<OpenedProject, ProjectError> open_project(const std::filesystem::path& path) {
    ORTLE_TAKE(zip, ProjectZip::open(path));

    ORTLE_TAKE(song_bytes, zip.read_required("song.kve"));
    auto song = core::read_kve_song(song_bytes);
    if (!song)
        return base::unexpected(ProjectError{ProjectError::Kind::UnreadableSong, core::kve_read_error_message(song.error())});

    ORTLE_TAKE(json_bytes, zip.read_required("project.json"));
    // The view borrows json_bytes, which has to stay alive until the settings are parsed.
    const std::string_view text(reinterpret_cast<const char*>(json_bytes.data()), json_bytes.size());
    auto project = read_project_json(text);
    if (!project) return base::unexpected(ProjectError{ProjectError::Kind::UnreadableSettings, project.error()});

    // The number of track setups follows the song's track count, so this step needs both parts
    // already read.
    resize_track_setups(*project, song->song.tracks.size());

    ORTLE_TAKE(states, zip.plugin_states());
    project->plugin_states = std::move(states);
    return OpenedProject{std::move(song->song), std::move(*project)};
}

base::Expected<void, ProjectError> save_project(const std::filesystem::path& path,
                                                std::span<const std::uint8_t> song_bytes, const Project& project) {
    // The whole archive is built in memory before the target path is touched, so a refused state
    // name ends the save with nothing written.
    ORTLE_TAKE(zip, write_project_zip(write_project_json(project), song_bytes, project.plugin_states));
    auto written = base::write_file_safely(path, saving_path(path), zip);
    // The Io kind makes project_error_text return the write error's text without a prefix.
    if (!written) return base::unexpected(ProjectError{ProjectError::Kind::Io, written.error()});
    return {};
}

}  // namespace ortle::project

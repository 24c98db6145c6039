#pragma once
// The zip archive of a project file: written whole in memory (project.json deflated, song.kve
// stored, then plugins/<name>.state deflated in name order, every entry dated 1980-01-01
// 00:00:00 with no permissions and no extra fields, no folders, no comment) and read entry by entry from a file, each entry held to a
// size cap.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/project/container/project_error.hpp"

namespace ortle::project {

// The most bytes each entry of a project file may hold, checked against the size the entry
// declares and again as it inflates, before its bytes are kept. Each is what no real project
// comes near, and a file past one is refused with a sentence that names the entry.
//
// song.kve: a song within the song's limits (ortle/core/song/limits.hpp) writes under 100 MiB
// even in the uncompressed layout with every grid array at its worst run-length coding (40 MiB
// of note grid coded to 80 MiB, its time regions to 8 MiB, effect changes, bar lines and texts).
inline constexpr std::size_t kProjectSongMaxBytes = std::size_t{128} << 20;
// project.json: a million automation points (kMaxAutomationPoints, the most a project holds)
// take up to 190 MB in the file's indented layout; every other record of a real project is a
// small part of that.
inline constexpr std::size_t kProjectJsonMaxBytes = std::size_t{256} << 20;
// One plug-in state: a state is what a plug-in's host gave back in one reply line, and the
// program reads no reply line longer than 64 MiB, so no saved state is larger.
inline constexpr std::size_t kPluginStateMaxBytes = std::size_t{64} << 20;
// The plug-in states of a project together, counted as they are read (a name stored twice counts
// both times): a project's plug-ins save kilobytes to a few megabytes each, and the states are
// held in memory while the project is open.
inline constexpr std::size_t kPluginStatesMaxBytes = std::size_t{128} << 20;

// The bytes of a project file's archive. Refuses a state name that fails is_valid_state_name
// (UnreadableSettings, "bad plugin state name \"…\"") and a failure of the archive writer (Io).
base::Expected<std::vector<std::uint8_t>, ProjectError> write_project_zip(std::string_view project_json,
                                                                         std::span<const std::uint8_t> song_bytes,
                                                                         const PluginStates& states);

class ProjectZip {
public:
    // Opens the archive at `path`. Refuses a file that cannot be opened (Io) and one that is no
    // zip archive or whose directory is damaged (NotProject with the archive reader's text).
    static base::Expected<ProjectZip, ProjectError> open(const std::filesystem::path& path);

    ProjectZip(ProjectZip&&) noexcept;
    ProjectZip& operator=(ProjectZip&&) noexcept;
    ~ProjectZip();

    // The whole content of the entry of exactly this name ("song.kve" or "project.json", each
    // held to its size cap above; any other name to kProjectJsonMaxBytes). Refuses an entry that
    // cannot be found or opened (NotProject, "{name} is missing") and one whose bytes cannot be
    // read, fail their checksum, differ from the size they declare or pass the cap (Io, "This
    // project's song.kve holds more than 128 MiB, more than Tunvale opens.").
    base::Expected<std::vector<std::uint8_t>, ProjectError> read_required(std::string_view name);

    // The entries plugins/<name>.state whose name passes is_valid_state_name, in archive order
    // (a repeated name replaces the earlier bytes); every other entry is passed over. Refuses
    // an entry that cannot be fetched (NotProject) or read (Io), a state past
    // kPluginStateMaxBytes and states past kPluginStatesMaxBytes together (Io, with a sentence).
    base::Expected<PluginStates, ProjectError> plugin_states();

private:
    struct Archive;
    ProjectZip() = default;
    // The entry's bytes, at most `cap` of them; past it, Io with `too_large`.
    base::Expected<std::vector<std::uint8_t>, ProjectError> read_index(std::uint64_t index, std::string_view name,
                                                                      std::size_t cap, const std::string& too_large);

    std::unique_ptr<Archive> archive_;
};

}  // namespace ortle::project

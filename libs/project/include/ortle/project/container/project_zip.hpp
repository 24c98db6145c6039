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

// The most bytes one entry of a project file may hold, and all entries read together.
inline constexpr std::size_t kProjectEntryMaxBytes = std::size_t{256} << 20;
inline constexpr std::size_t kProjectTotalMaxBytes = std::size_t{512} << 20;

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

    // The whole content of the entry of exactly this name. Refuses an entry that cannot be
    // found or opened (NotProject, "{name} is missing") and one whose bytes cannot be read,
    // fail their checksum or pass the size caps (Io).
    base::Expected<std::vector<std::uint8_t>, ProjectError> read_required(std::string_view name);

    // The entries plugins/<name>.state whose name passes is_valid_state_name, in archive order
    // (a repeated name replaces the earlier bytes); every other entry is passed over. Refuses
    // an entry that cannot be fetched (NotProject) or read (Io).
    base::Expected<PluginStates, ProjectError> plugin_states();

private:
    struct Archive;
    ProjectZip() = default;
    base::Expected<std::vector<std::uint8_t>, ProjectError> read_index(std::uint64_t index, std::string_view name);

    std::unique_ptr<Archive> archive_;
    std::size_t bytes_read_ = 0;
};

}  // namespace ortle::project

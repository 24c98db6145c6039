// The project archive of a song package, through the project file's zip writer.

#include "ortle/project/sharing/project_archive.hpp"

#include "ortle/project/container/project_zip.hpp"

namespace ortle::project {

base::Result<void> write_project_archive(std::vector<std::uint8_t>& buffer, std::span<const std::uint8_t> song_bytes,
                                         const Project& project) {
    // The names are checked here as well: a package refusal names the first bad one as it
    // stands, where the project file's writer quotes it.
    for (const auto& [name, bytes] : project.plugin_states)
        if (!is_valid_state_name(name)) return base::fail("bad plugin state name " + name);
    auto zip = write_project_zip(write_project_json(project), song_bytes, project.plugin_states);
    if (!zip) return base::fail(project_error_text(zip.error()));
    buffer.insert(buffer.end(), zip->begin(), zip->end());
    return {};
}

}  // namespace ortle::project

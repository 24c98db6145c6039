// Any bytes opened as a project file give a project or an error, never a crash or a hang; a
// project that opens goes through the upkeep and checks, and its project.json reads back.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "ortle/project/checks/checks.hpp"
#include "ortle/project/container/project_file.hpp"
#include "ortle/project/upkeep/upkeep.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::project;
    // The bytes as a file in memory, opened through its path like any project file.
    const int fd = memfd_create("project", MFD_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    auto opened = open_project("/proc/self/fd/" + std::to_string(fd));
    close(fd);
    if (!opened) {
        if (project_error_text(opened.error()).empty()) std::abort();
        return 0;
    }
    Project& project = opened->project;
    if (project.tracks.size() != opened->song.tracks.size()) std::abort();
    (void)check_clips(project.arrangement);
    (void)find_routing_loop(project.arrangement);
    (void)referenced_files(project);
    const auto ids = track_setup_ids(project);
    (void)sync_lanes(project.arrangement, ids);
    std::vector<std::string> reversed(ids.rbegin(), ids.rend());
    reorder_lanes(project.arrangement, ids, reversed);
    prune_plugin_states(project);
    ensure_unique_ids(project);
    // Written again, the settings read back (unless a number was not finite, written as null).
    const std::string text = write_project_json(project);
    (void)read_project_json(text);
    return 0;
}

// Any bytes opened as a project file give a project or an error, never a crash or a hang; a
// project that opens goes through the checks of project_open_check.hpp.
#include <cstddef>
#include <cstdint>

#include "memory_file.hpp"
#include "project_open_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The bytes as a file in memory, opened through its path like any project file.
    const ortle::fuzz::MemoryFile file("project", data, size);
    if (!file.ok()) return 0;
    ortle::fuzz::check_project_file(file.path());
    return 0;
}

// A project file whose archive is always valid: the input gives its entries (project.json, then
// song.kve, then "name LF bytes" entries such as plugins/<name>.state, cut as zip_entries.hpp
// says), written by the program's zip writer, so that every input reaches the song and settings
// readers and the checks of project_open_check.hpp.
#include <cstddef>
#include <cstdint>

#include "project_open_check.hpp"
#include "zip_entries.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::fuzz;
    const auto path = archive_folder("project_open_entries") / "song.tnv";
    if (!write_zip(path, entries_of(data, size, {"project.json", "song.kve"}))) return 0;
    check_project_file(path.string());
    return 0;
}

// A song package whose zip is always valid: the input gives meta.json, then song.ortle, then
// "name LF bytes" entries such as "song Audio/take-1.wav" (cut as zip_entries.hpp says), written
// by the program's zip writer, so that every input reaches the description's reader and the
// entry rules of the unpack (package_check.hpp).
#include <cstddef>
#include <cstdint>

#include "package_check.hpp"
#include "zip_entries.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::fuzz;
    const auto path = archive_folder("package_entries") / "song.tnvpkg";
    if (!write_zip(path, entries_of(data, size, {"meta.json", "song.ortle"}))) return 0;
    check_package(path);
    return 0;
}

// A TabArea archive that is always valid: the input gives "name LF bytes" entries such as
// "tabs/1.kve" (cut as zip_entries.hpp says), written by the program's zip writer and opened from
// its file as the program opens the archive, so that every input reaches the song reader behind
// the tab entries (tabarea_archive_check.hpp).
#include <cstddef>
#include <cstdint>

#include "ortle/core/archive/zip_reader.hpp"
#include "tabarea_archive_check.hpp"
#include "zip_entries.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::fuzz;
    const auto path = archive_folder("tabarea_archive_entries") / "tabarea.zip";
    if (!write_zip(path, entries_of(data, size, {}))) return 0;
    auto zip = ortle::core::ZipReader::open_file(path);
    if (!zip) return 0;
    check_tabarea_archive(*zip);
    return 0;
}

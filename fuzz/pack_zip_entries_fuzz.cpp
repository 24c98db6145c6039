// A plug-in pack whose zip is always valid and always the one the index lists: the input gives
// pack.json, then "name LF bytes" entries (cut as zip_entries.hpp says, "$N" in pack.json standing
// for the SHA-256 of entry N), written by the program's zip writer, so that every input reaches
// the pack's list, its checks and the staging of its files (pack_zip_check.hpp).
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "pack_zip_check.hpp"
#include "zip_entries.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::fuzz;
    const auto path = archive_folder("pack_zip_entries") / "mixing.zip";
    ZipEntries entries = entries_of(data, size, {"pack.json"});
    fill_digests(entries.fixed[0].bytes, entries.named);
    if (!write_zip(path, entries)) return 0;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    check_pack_zip(path, bytes);
    return 0;
}

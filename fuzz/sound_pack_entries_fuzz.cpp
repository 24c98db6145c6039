// A sound pack whose zip is always valid: the input gives pack.json, then "name LF bytes" entries
// (cut as zip_entries.hpp says, "$N" in pack.json standing for the SHA-256 of entry N), written
// by the program's zip writer, so that every input reaches the pack's list, its path rules and
// the digest check of each file (sound_pack_check.hpp).
#include <cstddef>
#include <cstdint>

#include "sound_pack_check.hpp"
#include "zip_entries.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::fuzz;
    const auto path = archive_folder("sound_pack_entries") / "sounds.zip";
    ZipEntries entries = entries_of(data, size, {"pack.json"});
    fill_digests(entries.fixed[0].bytes, entries.named);
    if (!write_zip(path, entries)) return 0;
    check_sound_pack(path);
    return 0;
}

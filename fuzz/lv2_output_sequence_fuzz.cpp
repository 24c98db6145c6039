// Any bytes as the atom output buffer a plug-in wrote: the host's patch:Set reader stays inside the
// buffer (the input is copied into a buffer of exactly its size, so a read past it is seen) and
// finds at most one value per 32 bytes after the sequence header. The URIDs are small numbers so
// that inputs reach every branch.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.hpp"
#include "lv2host/lv2_atoms.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::plughost;
    Lv2Urids urids;
    std::uint32_t next = 1;
    for (std::uint32_t* field : {&urids.sequence, &urids.chunk, &urids.midi_event, &urids.frame, &urids.object,
                                 &urids.patch_set, &urids.patch_property, &urids.patch_value, &urids.urid,
                                 &urids.atom_float, &urids.atom_int, &urids.atom_bool, &urids.atom_double,
                                 &urids.atom_long}) {
        *field = next++;
    }
    const std::vector<std::uint8_t> buffer(data, data + size);
    std::size_t found = 0;
    read_patch_sets(buffer, urids, [&](const Lv2PatchValue&) { ++found; });
    ortle::fuzz::check(size < 48 ? found == 0 : found <= (size - 16) / 32);
    return 0;
}

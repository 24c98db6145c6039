// Any bytes installed as a sound pack zip (sound_pack_check.hpp).
#include <cstddef>
#include <cstdint>

#include "memory_file.hpp"
#include "sound_pack_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ortle::fuzz::MemoryFile file("sound_pack", data, size);
    if (!file.ok()) return 0;
    ortle::fuzz::check_sound_pack(file.path());
    return 0;
}

// QZP1 preset records arrive from saved host state, user preset files and the panel: arbitrary
// bytes read with qze_preset_read. The status is one of the six, the caller's patch is written
// only on success, and a patch read back holds every range and survives a write and a read.
// Each input is also read with its checksum repaired, so the body walker and the conversions of
// every version are reached.

#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.hpp"
#include "qze.h"

namespace {

using ortle::fuzz::check;

uint32_t crc32(const uint8_t *data, size_t size) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        c ^= data[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

void read_and_check(const uint8_t *data, size_t size) {
    qze_patch_t patch;
    std::memset(&patch, 0xA5, sizeof patch);
    qze_patch_t before;
    std::memcpy(&before, &patch, sizeof patch);
    const int status = qze_preset_read(&patch, data, size);
    check(status <= 0 && status >= -5);
    if (status != 0) {
        check(std::memcmp(&patch, &before, sizeof patch) == 0);
        return;
    }
    check(patch.name[23] == 0);
    check(patch.voice_mode <= 2 && patch.fx.ens_mode <= 4 && patch.fx.rev_type <= 1 && patch.fx.rev_hold <= 1);
    for (const qze_mod_t &m : patch.mod) check(m.src <= 24 && m.dst <= 24);
    for (const qze_lfo_t &l : patch.lfo) check(l.wave <= 7 && l.sync_div <= 12 && l.loop_start <= 15 && l.loop_end <= 15);
    uint8_t record[QZE_PRESET_SIZE];
    check(qze_preset_write(&patch, record, sizeof record) == QZE_PRESET_SIZE);
    qze_patch_t again;
    check(qze_preset_read(&again, record, sizeof record) == 0);
    check(std::memcmp(&again, &patch, sizeof patch) == 0);
    // A version-5 body is the patch image, all but its terminated name.
    if (data[4] == 5 && data[5] == 0) check(std::memcmp(reinterpret_cast<const uint8_t *>(&patch) + 24, data + 32, 472) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    read_and_check(data, size);
    if (size < 8) return 0;
    const size_t length = data[6] | (data[7] << 8);
    if (size < length + 12) return 0;
    std::vector<uint8_t> repaired(data, data + size);
    const uint32_t crc = crc32(repaired.data(), length + 8);
    for (int k = 0; k < 4; ++k) repaired[length + 8 + k] = static_cast<uint8_t>(crc >> (8 * k));
    read_and_check(repaired.data(), repaired.size());
    return 0;
}

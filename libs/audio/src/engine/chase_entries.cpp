/*
 * Picks one track's records out of byte-packed chase entries, keeping their order and reading
 * 16-bit fields low byte first: bytes 0x2C, 0x01 give 300.
 */
#include "ortle/audio/engine/chase_entries.hpp"

namespace ortle::audio {
namespace {

std::uint16_t word(std::uint8_t low, std::uint8_t high) { return static_cast<std::uint16_t>(low | (high << 8)); }

}  // namespace

std::vector<ChaseRecord> track_chase_entries(std::vector<ChaseEntry> entries, std::uint16_t track) {
    std::vector<ChaseRecord> records;
    for (const ChaseEntry& e : entries) {
        if (word(e[0], e[1]) != track) continue;
        records.push_back({e[2], word(e[4], e[5]), word(e[6], e[7])});
    }
    return records;
}

}  // namespace ortle::audio

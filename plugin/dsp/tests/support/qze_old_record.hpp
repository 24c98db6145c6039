#pragma once
// QZP1 records of the older versions (1 to 4), built from the layout tables, for the tests of the
// engine's reader and of the plug-in's preset migration. Needs the engine's private qze_preset.h.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cstring>
#include <vector>

#include "qze.h"
#include "qze_preset.h"

namespace qze_test {

using Bytes = std::vector<uint8_t>;

// The patch's 496 bytes as they stand in memory (the version-5 body).
inline Bytes image(const qze_patch_t &p) {
    Bytes b(sizeof p);
    std::memcpy(b.data(), &p, sizeof p);
    return b;
}

inline void put16(Bytes &b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Recomputes the CRC in the last four bytes after an edit of the header or body.
inline void seal(Bytes &b) {
    const size_t end = b.size() - 4;
    const uint32_t crc = qze_preset::crc32(b.data(), end);
    for (size_t k = 0; k < 4; ++k) b[end + k] = static_cast<uint8_t>(crc >> (8 * k));
}

// A record of an older version built from the layout tables: the body keeps the blocks of a
// version-5 image that the version holds, cut where the tables cut them, and the ten-word
// effects area.
inline Bytes old_record(unsigned version, const qze_patch_t &p, const int16_t words[10]) {
    const Bytes v5 = image(p);
    Bytes body(v5.begin(), v5.begin() + 122);
    for (int n = 0; n < 4; ++n) {
        const size_t at = 122 + 18 * static_cast<size_t>(n);
        body.insert(body.end(), v5.begin() + static_cast<long>(at),
                    v5.begin() + static_cast<long>(at + (version >= 2 ? 18 : 12)));
    }
    for (int n = 0; n < 4; ++n) {
        const size_t at = 194 + 44 * static_cast<size_t>(n);
        body.insert(body.end(), v5.begin() + static_cast<long>(at),
                    v5.begin() + static_cast<long>(at + (version >= 3 ? 44 : 6)));
    }
    body.insert(body.end(), v5.begin() + 370, v5.begin() + 434);
    for (int w = 0; w < 10; ++w) {
        body.push_back(static_cast<uint8_t>(static_cast<uint16_t>(words[w]) & 0xFF));
        body.push_back(static_cast<uint8_t>(static_cast<uint16_t>(words[w]) >> 8));
    }
    if (version >= 4) body.insert(body.end(), v5.begin() + 482, v5.end());
    // Header, body and room for the checksum, laid out at their final size.
    Bytes rec(8 + body.size() + 4, 0);
    const uint8_t magic[4] = {'Q', 'Z', 'P', '1'};
    std::copy(std::begin(magic), std::end(magic), rec.begin());
    put16(rec, 4, static_cast<uint16_t>(version));
    put16(rec, 6, static_cast<uint16_t>(body.size()));
    std::copy(body.begin(), body.end(), rec.begin() + 8);
    seal(rec);
    return rec;
}

}  // namespace qze_test

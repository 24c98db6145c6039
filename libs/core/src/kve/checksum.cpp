/*
 * Computes CRC-32 and Adler-32 checksums. Each has an update function that continues from an
 * earlier result, so data can be summed in pieces, and a plain form that starts from the value for
 * no data: 0 for the CRC, 1 for Adler-32. The CRC tables are built once, on first use.
 */
#include "ortle/core/kve/checksum.hpp"

#include <array>
#include <cstring>

namespace ortle::core {
namespace {

// Eight tables for processing eight bytes a step ("slicing by 8").
struct CrcTables {
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    CrcTables() {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            t[0][i] = c;
        }
        // t[k][i] is the CRC step for byte i followed by k zero bytes, which is why the first of
        // eight bytes looks in t[7] and the last in t[0].
        for (std::uint32_t i = 0; i < 256; ++i) {
            for (std::size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        }
    }
};

const CrcTables& crc_tables() {
    static const CrcTables tables;
    return tables;
}

}  // namespace

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    const auto& t = crc_tables().t;
    // Undoes the inversion made on return, so a former result can be passed back in.
    std::uint32_t c = ~crc;
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    while (n >= 8) {
        std::uint32_t lo = 0;
        std::uint32_t hi = 0;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        // The running CRC is 32 bits wide, so it mixes into the first four bytes alone. The
        // lookups count on the first byte being in the low bits, as in little-endian order.
        lo ^= c;
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
            t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        p += 8;
        n -= 8;
    }
    while (n--) c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}

std::uint32_t crc32(std::span<const std::uint8_t> bytes) { return crc32_update(0, bytes); }

std::uint32_t adler32_update(std::uint32_t adler, std::span<const std::uint8_t> bytes) {
    constexpr std::uint32_t mod = 65521;
    // The largest block whose sums cannot overflow 32 bits before the modulo.
    constexpr std::size_t block = 5552;
    std::uint32_t a = adler & 0xFFFF;
    std::uint32_t b = adler >> 16;
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    while (n > 0) {
        std::size_t k = n < block ? n : block;
        n -= k;
        while (k--) {
            a += *p++;
            b += a;
        }
        a %= mod;
        b %= mod;
    }
    return (b << 16) | a;
}

std::uint32_t adler32(std::span<const std::uint8_t> bytes) { return adler32_update(1, bytes); }

}  // namespace ortle::core

// The compressor: one final block of fixed Huffman codes, greedy matching over hash chains.
// Its output is a pure function of the input, so the same song always gives the same file.

#include "ortle/core/kve/checksum.hpp"
#include "ortle/core/kve/deflate.hpp"

#include "deflate_tables.hpp"

#include <array>
#include <cstring>
#include <limits>

namespace ortle::core {
namespace {

using namespace deflate_detail;

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kHashSize = 32768;
constexpr std::size_t kWindow = 32768;
constexpr unsigned kMaxChainCandidates = 128;
constexpr std::size_t kMaxMatch = 258;

// Fixed Huffman codes, already bit-reversed for LSB-first packing.
struct FixedCodes {
    std::array<std::uint16_t, 288> lit_code{};
    std::array<std::uint8_t, 288> lit_len{};
    std::array<std::uint8_t, 30> dist_code{};
    // Per match length 3..258: symbol index (0..28) into the length tables.
    std::array<std::uint8_t, 259> length_symbol{};
    // Per distance 1..32768: distance code.
    std::array<std::uint8_t, 32769> dist_symbol{};

    FixedCodes() {
        // The code ranges are those of the deflate standard. Symbol 65 gets 0x71 in 8 bits, stored
        // reversed as 0x8E.
        for (unsigned s = 0; s < 288; ++s) {
            unsigned code = 0;
            unsigned len = 0;
            if (s < 144) {
                code = 0x30 + s;
                len = 8;
            } else if (s < 256) {
                code = 0x190 + (s - 144);
                len = 9;
            } else if (s < 280) {
                code = s - 256;
                len = 7;
            } else {
                code = 0xC0 + (s - 280);
                len = 8;
            }
            lit_code[s] = static_cast<std::uint16_t>(reverse_bits(code, len));
            lit_len[s] = static_cast<std::uint8_t>(len);
        }
        for (unsigned d = 0; d < 30; ++d) dist_code[d] = static_cast<std::uint8_t>(reverse_bits(d, 5));
        for (std::size_t i = 0; i < 29; ++i) {
            const unsigned end = i + 1 < 29 ? kLengthBase[i + 1] : 259;
            for (unsigned l = kLengthBase[i]; l < end && l <= 258; ++l) length_symbol[l] = static_cast<std::uint8_t>(i);
        }
        // 227 plus five extra bits would also reach 258, but that length has its own symbol
        // without extra bits.
        length_symbol[258] = 28;
        for (std::size_t i = 0; i < 30; ++i) {
            const unsigned end = i + 1 < 30 ? kDistBase[i + 1] : 32769;
            // Distance 10 lies between bases 9 and 13, so it gets code 6 and is later sent with 1
            // in two extra bits.
            for (unsigned d = kDistBase[i]; d < end; ++d) dist_symbol[d] = static_cast<std::uint8_t>(i);
        }
    }
};

const FixedCodes& fixed_codes() {
    static const FixedCodes codes;
    return codes;
}

// Packs bits from the least significant bit of each byte.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    // bits must be zero above count, as they are ORed in unmasked. Fewer than 32 bits are held
    // between calls, so up to 32 more fit the 64-bit accumulator.
    void put(std::uint32_t bits, unsigned count) {
        acc_ |= static_cast<std::uint64_t>(bits) << filled_;
        filled_ += count;
        if (filled_ >= 32) {
            const std::size_t at = out_.size();
            out_.resize(at + 4);
            const std::uint32_t word = static_cast<std::uint32_t>(acc_);
            out_[at] = static_cast<std::uint8_t>(word);
            out_[at + 1] = static_cast<std::uint8_t>(word >> 8);
            out_[at + 2] = static_cast<std::uint8_t>(word >> 16);
            out_[at + 3] = static_cast<std::uint8_t>(word >> 24);
            acc_ >>= 32;
            filled_ -= 32;
        }
    }

    // Writes out the bits still held, the last byte padded with zero bits.
    void finish() {
        while (filled_ > 0) {
            out_.push_back(static_cast<std::uint8_t>(acc_));
            acc_ >>= 8;
            filled_ = filled_ > 8 ? filled_ - 8 : 0;
        }
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint64_t acc_ = 0;
    unsigned filled_ = 0;
};

// Reads three bytes, so p + 2 must lie inside the input. The result stays below 32768, the size of
// the head table. Different triples can collide, so a hit still has to be compared.
inline std::size_t hash_at(const std::uint8_t* b, std::size_t p) {
    return (static_cast<std::size_t>(b[p] & 0x1F) << 10) ^ (static_cast<std::size_t>(b[p + 1]) << 5) ^ b[p + 2];
}

// The number of equal bytes at a and b, at most `limit`.
inline std::size_t match_length(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
    std::size_t n = 0;
    while (n + 8 <= limit) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        const std::uint64_t diff = x ^ y;
        // On a little-endian machine the lowest set bit lies in the first differing byte: after
        // three equal bytes it is one of bits 24 to 31, and dividing by 8 gives 3.
        if (diff != 0) return n + static_cast<std::size_t>(__builtin_ctzll(diff) / 8);
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

}  // namespace

// Walks the input once and at each step sends either the longest match found or one literal. Empty
// input still gives a complete block, the two bytes 03 00.
std::vector<std::uint8_t> deflate_fixed(std::span<const std::uint8_t> bytes) {
    const FixedCodes& fc = fixed_codes();
    const std::uint8_t* b = bytes.data();
    const std::size_t n = bytes.size();

    std::vector<std::uint8_t> out;
    out.reserve(n / 2 + 16);
    BitWriter bits(out);
    bits.put(1, 1);  // final block
    bits.put(1, 2);  // fixed Huffman codes

    std::vector<std::uint32_t> head(kHashSize, kNone);
    std::vector<std::uint32_t> chain(n >= 3 ? n : 0);
    // head holds the newest position for a hash, and chain links a position to the one before it.
    // Positions must go in by rising order, so that a walk along the chain meets ever larger
    // distances.
    auto insert = [&](std::size_t j) {
        const std::size_t h = hash_at(b, j);
        chain[j] = head[h];
        head[h] = static_cast<std::uint32_t>(j);
    };

    std::size_t p = 0;
    while (p < n) {
        std::size_t best = 0;
        std::size_t best_dist = 0;
        if (p + 2 < n) {
            const std::size_t limit = std::min(kMaxMatch, n - p);
            std::uint32_t c = head[hash_at(b, p)];
            unsigned compared = 0;
            // Because distances grow along the chain, the first one outside the window ends the
            // search. The candidate cap bounds the work on repetitive input, at the price of
            // sometimes missing a longer match.
            while (c != kNone && p - c <= kWindow && compared < kMaxChainCandidates) {
                ++compared;
                // A candidate that differs at the best length so far cannot be longer.
                if (b[c + best] != b[p + best]) {
                    c = chain[c];
                    continue;
                }
                const std::size_t len = match_length(b + c, b + p, limit);
                // On equal lengths the nearer candidate stays, since a shorter distance needs no
                // more extra bits.
                if (len > best) {
                    best = len;
                    best_dist = p - c;
                    // limit can be the end of the input, so going on would let b[p + best] read
                    // past it.
                    if (best == limit) break;
                }
                c = chain[c];
            }
        }
        // Hash collisions can leave a best of 1 or 2, below the shortest length deflate can code.
        if (best >= 3) {
            const unsigned ls = fc.length_symbol[best];
            // A length of 20 falls in the range from 19, so symbol 269 goes out with 1 in two
            // extra bits. The distance must follow, as the inflater reads them in this order.
            bits.put(fc.lit_code[257 + ls], fc.lit_len[257 + ls]);
            if (kLengthExtra[ls] != 0) bits.put(static_cast<std::uint32_t>(best - kLengthBase[ls]), kLengthExtra[ls]);
            const unsigned ds = fc.dist_symbol[best_dist];
            bits.put(fc.dist_code[ds], 5);
            if (kDistExtra[ds] != 0) bits.put(static_cast<std::uint32_t>(best_dist - kDistBase[ds]), kDistExtra[ds]);
            const std::size_t end = p + best;
            // Positions inside the match are entered too, so later matches can start there. The
            // last two bytes of the input have no full triple to hash.
            for (std::size_t j = p; j < end && j + 2 < n; ++j) insert(j);
            p = end;
        } else {
            bits.put(fc.lit_code[b[p]], fc.lit_len[b[p]]);
            if (p + 2 < n) insert(p);
            ++p;
        }
    }
    bits.put(fc.lit_code[256], fc.lit_len[256]);
    bits.finish();
    return out;
}

std::vector<std::uint8_t> zlib_compress(std::span<const std::uint8_t> bytes) {
    // 0x78 stands for deflate with a 32 KiB window, and 0xDA makes the pair, 30938, a multiple of
    // 31 as zlib requires.
    std::vector<std::uint8_t> out{0x78, 0xDA};
    const std::vector<std::uint8_t> data = deflate_fixed(bytes);
    out.insert(out.end(), data.begin(), data.end());
    const std::uint32_t adler = adler32(bytes);
    // zlib stores the Adler-32 of the uncompressed data, high byte first.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(adler >> shift));
    return out;
}

}  // namespace ortle::core

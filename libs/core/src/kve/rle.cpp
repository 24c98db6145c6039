/*
 * Run-length codes a byte array and expands it again. A run of 1 to 255 equal bytes is stored as
 * its length and the value; a longer one as a zero, a 16-bit little-endian length and the value.
 * The codes are cut into chunks, each preceded by its size in 16-bit words. A cut may fall inside
 * a code, so the reader carries the unfinished part into the next chunk.
 */
#include "ortle/core/kve/rle.hpp"

#include "ortle/base/format.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace ortle::core {
namespace {

constexpr std::size_t kChunkBytes = 8192;
// The longest run that a code's 16-bit length can hold.
constexpr std::size_t kMaxRun = 65535;

}  // namespace

void rle_write_bytes(std::vector<std::uint8_t>& output, std::span<const std::uint8_t> bytes) {
    // An empty array is stored as no chunk at all: a reader expecting 0 bytes reads none.
    if (bytes.empty()) return;
    std::vector<std::uint8_t> codes;
    codes.reserve(bytes.size() / 8 + 4);
    const std::uint8_t* b = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t v = b[i];
        // Ends a run at the 16-bit limit; the rest starts a new one. 70,000 equal bytes become
        // runs of 65,535 and 4,465.
        const std::size_t limit = std::min(n, i + kMaxRun);
        std::size_t j = i + 1;
        while (j < limit && b[j] == v) ++j;
        const std::size_t run = j - i;
        if (run <= 255) {
            codes.push_back(static_cast<std::uint8_t>(run));
            codes.push_back(v);
        } else {
            // The leading zero marks the long form, which is free for this because no short run
            // has length 0. A run of 300 (0x012C) is written as 0, 0x2C, 0x01, value.
            const std::array<std::uint8_t, 4> code = {0, static_cast<std::uint8_t>(run & 0xFF),
                                                      static_cast<std::uint8_t>(run >> 8), v};
            codes.insert(codes.end(), code.begin(), code.end());
        }
        i = j;
    }
    output.reserve(output.size() + codes.size() + 2 * (codes.size() / kChunkBytes + 1));
    for (std::size_t at = 0; at < codes.size(); at += kChunkBytes) {
        const std::size_t piece = std::min(kChunkBytes, codes.size() - at);
        // Codes take two or four bytes and kChunkBytes is even, so a piece has an even size and
        // halving it loses nothing.
        const std::size_t words = piece / 2;
        output.push_back(static_cast<std::uint8_t>(words & 0xFF));
        output.push_back(static_cast<std::uint8_t>(words >> 8));
        output.insert(output.end(), codes.begin() + static_cast<std::ptrdiff_t>(at),
                      codes.begin() + static_cast<std::ptrdiff_t>(at + piece));
    }
}

// Returns exactly `count` bytes or an error. The caller must know the count, since the stored form
// has no end mark, and a count of 0 reads nothing from the cursor.
base::Expected<std::vector<std::uint8_t>, KveReadError> rle_read_bytes(base::ByteCursor& cursor,
                                                                       std::size_t count,
                                                                       std::string_view name) {
    using base::unexpected;
    // Tested before the output is allocated, so a huge count read from a file cannot claim the
    // memory.
    if (count > kRleMaxBytes) {
        return unexpected(KveReadError::inconsistent(
            base::fill("{}: {} bytes is more than any Kelvane song holds", name, count)));
    }
    std::vector<std::uint8_t> out(count);
    std::uint64_t produced = 0;  // may run past `count`; only the first `count` bytes are kept
    auto emit = [&](std::uint64_t run, std::uint8_t value) {
        if (produced < count) {
            const std::uint64_t keep = std::min<std::uint64_t>(run, count - produced);
            std::memset(out.data() + produced, value, static_cast<std::size_t>(keep));
        }
        produced += run;
    };

    // Bytes of a code cut by the end of a chunk (at most 3), completed by the next chunk.
    std::array<std::uint8_t, 4> pending{};
    std::size_t pending_size = 0;

    // Chunks are expanded whole, even once `count` is reached, so surplus data in the last one is
    // noticed. With count 10, runs of 8 and 5 store 8 and 2 bytes, but `produced` becomes 13 and
    // the check after the loop refuses the array.
    while (produced < count) {
        const auto words = cursor.le<std::uint16_t>();
        if (!words) return unexpected(KveReadError::truncated(std::string(name)));
        const auto chunk = cursor.take(std::size_t{*words} * 2);
        if (!chunk) return unexpected(KveReadError::truncated(std::string(name)));
        const std::uint8_t* c = chunk->data();
        const std::size_t size = chunk->size();
        std::size_t i = 0;

        // First finish a code left over from the previous chunk.
        if (pending_size > 0) {
            // The first byte alone tells the code's size. If a chunk ended after the zero and the
            // low length byte, need is 4 and the next chunk supplies the other two.
            const std::size_t need = pending[0] != 0 ? 2 : 4;
            const std::size_t add = std::min(need - pending_size, size);
            std::memcpy(pending.data() + pending_size, c, add);
            pending_size += add;
            i = add;
            if (pending_size == need) {
                if (need == 2) {
                    emit(pending[0], pending[1]);
                } else {
                    emit(static_cast<std::uint64_t>(pending[1] | (pending[2] << 8)), pending[3]);
                }
                pending_size = 0;
            }
        }
        // Then every complete code of this chunk.
        while (i < size) {
            if (c[i] != 0) {
                if (size - i < 2) break;
                emit(c[i], c[i + 1]);
                i += 2;
            } else {
                if (size - i < 4) break;
                emit(static_cast<std::uint64_t>(c[i + 1] | (c[i + 2] << 8)), c[i + 3]);
                i += 4;
            }
        }
        // What is left is the start of one code: at most 3 bytes.
        if (i < size) {
            pending_size = size - i;
            std::memcpy(pending.data(), c + i, std::min(pending_size, pending.size()));
        }

        // An empty chunk adds no data, so it is an error while bytes are still owed.
        if (*words == 0 && produced < count) {
            return unexpected(KveReadError::inconsistent(base::fill("{}: empty chunk before data complete", name)));
        }
    }
    if (produced > count || pending_size > 0) {
        return unexpected(KveReadError::inconsistent(
            base::fill("{}: expanded to {} bytes, expected {}", name, produced, count)));
    }
    return out;
}

}  // namespace ortle::core

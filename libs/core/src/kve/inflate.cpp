// The inflater: reads stored, fixed and dynamic blocks into an output of bounded size.
// Huffman codes are decoded through a table of the first kFastBits bits; longer codes fall
// back to canonical decoding one bit at a time, which also settles every malformed case, so
// both paths agree on every input.

#include "ortle/base/try.hpp"
#include "ortle/core/kve/checksum.hpp"
#include "ortle/core/kve/deflate.hpp"

#include "deflate_tables.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace ortle::core {
namespace {

using namespace deflate_detail;
using base::unexpected;

constexpr unsigned kFastBits = 10;
constexpr unsigned kMaxBits = 15;

// A Huffman code in canonical form plus a lookup table of its short codes.
struct Huffman {
    // count holds how many symbols have a given code length; symbol lists the coded symbols by
    // length, then by value.
    std::array<std::uint16_t, kMaxBits + 1> count{};
    std::array<std::uint16_t, 320> symbol{};
    std::uint16_t symbols = 0;
    // Entry: symbol << 4 | code length; 0 when no code of at most kFastBits bits matches.
    std::array<std::uint16_t, 1u << kFastBits> fast{};

    // Lengths must be at most 15 and n at most 320. A rebuild may leave old entries in symbol past
    // the new total; lookups stay below symbols and do not reach them.
    void build(const std::uint8_t* lengths, unsigned n) {
        count.fill(0);
        fast.fill(0);
        for (unsigned s = 0; s < n; ++s) ++count[lengths[s]];
        // Length 0 means the symbol has no code, so it must not count towards the offsets.
        count[0] = 0;
        std::array<std::uint16_t, kMaxBits + 2> offs{};
        // For lengths 2, 1, 0, 2 the offsets are 0 for length 1 and 1 for length 2, so symbol
        // becomes 1, 0, 3 and symbols is 3. Their codes are 0, 10 and 11.
        for (unsigned len = 1; len <= kMaxBits; ++len) offs[len + 1] = static_cast<std::uint16_t>(offs[len] + count[len]);
        symbols = offs[kMaxBits + 1];
        for (unsigned s = 0; s < n; ++s) {
            if (lengths[s] != 0) symbol[offs[lengths[s]]++] = static_cast<std::uint16_t>(s);
        }
        // Canonical codes of each length are first..first+count-1; codes that do not fit in
        // their length (an over-subscribed set) can never be decoded.
        std::uint64_t first = 0;
        unsigned index = 0;
        for (unsigned len = 1; len <= kFastBits; ++len) {
            for (unsigned i = 0; i < count[len]; ++i) {
                const std::uint64_t code = first + i;
                if (code >= (std::uint64_t{1} << len)) break;
                const std::uint32_t rev = reverse_bits(static_cast<std::uint32_t>(code), len);
                const auto entry = static_cast<std::uint16_t>((symbol[index + i] << 4) | len);
                // The reader has the first bit of a code lowest, and the bits above the code
                // belong to what follows, so each index ending in the reversed code gets the
                // entry. Code 10 reversed is 01 and fills 1, 5, 9 and so on, 256 slots in all.
                for (std::uint32_t k = rev; k < (1u << kFastBits); k += (1u << len)) fast[k] = entry;
            }
            index += count[len];
            first = (first + count[len]) << 1;
        }
    }
};

struct FixedTables {
    Huffman lit;
    Huffman dist;
    FixedTables() {
        std::array<std::uint8_t, 288> l{};
        // The same lengths as in the compressor's FixedCodes. Symbols 286 and 287 must take part,
        // because the 9-bit codes are numbered on from the last 8-bit one; codes() refuses them
        // when they turn up.
        for (unsigned s = 0; s < 288; ++s) l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        lit.build(l.data(), 288);
        std::array<std::uint8_t, 30> d{};
        // These are 30 of the 32 five-bit codes. The other two get no table entry and fail in
        // decode_slow.
        d.fill(5);
        dist.build(d.data(), 30);
    }
};

const FixedTables& fixed_tables() {
    static const FixedTables tables;
    return tables;
}

// Reads bits from the least significant bit of each byte; keeps 56 to 63 bits at hand when
// the input allows it.
class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    void refill() {
        // Loads eight bytes but moves on by just the whole ones that fit: with 10 bits held, pos_
        // gains 6 and held_ becomes 58. Bits above held_ are then the start of the next byte, and
        // a later load ORs the same values over them. Callers refill with fewer than 32 bits held,
        // which keeps the shift in range.
        if (pos_ + 8 <= size_) {
            std::uint64_t word = 0;
            std::memcpy(&word, data_ + pos_, 8);
            buf_ |= word << held_;
            pos_ += (63 - held_) >> 3;
            held_ |= 56;
        } else {
            while (held_ <= 56 && pos_ < size_) {
                buf_ |= static_cast<std::uint64_t>(data_[pos_++]) << held_;
                held_ += 8;
            }
        }
    }

    unsigned held() const { return held_; }
    std::uint64_t peek() const { return buf_; }
    void drop(unsigned n) {
        buf_ >>= n;
        held_ -= n;
    }

    // Takes n bits (n at most 32); false when the input ends first.
    bool take(unsigned n, std::uint32_t& value) {
        // n may be 0, for symbols without extra bits; value is then 0 and the call succeeds even
        // at the end of the input.
        if (held_ < n) {
            refill();
            if (held_ < n) return false;
        }
        value = static_cast<std::uint32_t>(buf_ & ((std::uint64_t{1} << n) - 1));
        drop(n);
        return true;
    }

    // Drops the bits left in the current byte and returns the position of the next byte;
    // the reader holds no bits afterwards.
    std::size_t align_to_byte() {
        // Whole bytes are loaded, so held_ & 7 is the unused part of the current one. After a
        // 3-bit header with 7 bytes loaded, 53 bits are held; 5 are dropped, and the next byte is
        // at 7 - 6 = 1.
        drop(held_ & 7);
        const std::size_t at = pos_ - held_ / 8;
        buf_ = 0;
        held_ = 0;
        pos_ = at;
        return at;
    }
    // For use after align_to_byte, since bits still held would not belong to the new position.
    void skip_to(std::size_t at) { pos_ = at; }

    // Bytes of which at least one bit was used.
    std::size_t bytes_used() const { return (pos_ * 8 - held_ + 7) / 8; }

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    std::uint64_t buf_ = 0;
    unsigned held_ = 0;
};

enum class Status { Ok, Error };

class Inflater {
public:
    // out_ is sized ahead of need, and n_ marks how much of it is filled. An input of 1000 bytes
    // starts with room for 4000 if the limit allows; testing against limit_ / 4 first keeps the
    // product from overflowing.
    Inflater(std::span<const std::uint8_t> data, std::size_t limit) : in_(data.data(), data.size()), limit_(limit) {
        // Room for four times the input to start with, within the limit.
        const std::size_t start = data.size() > limit_ / 4 ? limit_ : std::max<std::size_t>(data.size() * 4, 64);
        out_.resize(std::min(start, limit_));
    }

    base::Expected<Inflated, InflateError> run() {
        bool last = false;
        while (!last) {
            std::uint32_t header = 0;
            // Three bits open a block: the low one marks the last block, the other two give its
            // type.
            if (!in_.take(3, header)) return unexpected(InflateError::UnexpectedEnd);
            last = (header & 1) != 0;
            const unsigned type = header >> 1;
            bool ok = true;
            if (type == 0) {
                ok = stored();
            } else if (type == 1) {
                ok = codes(fixed_tables().lit, fixed_tables().dist);
            } else if (type == 2) {
                ok = dynamic();
            } else {
                error_ = InflateError::InvalidBlockType;
                ok = false;
            }
            if (!ok) return unexpected(error_);
        }
        // Cuts off the spare room past n_. The byte count lets the caller find what follows the
        // deflate data.
        out_.resize(n_);
        return Inflated{std::move(out_), in_.bytes_used()};
    }

private:
    // Returns false so that a check can record its error and leave in one statement; run() then
    // hands error_ on.
    bool fail(InflateError e) {
        error_ = e;
        return false;
    }

    // Makes room for `extra` more output bytes, within the limit.
    bool reserve(std::size_t extra) {
        // n_ <= out_.size() <= limit_ holds throughout, so neither subtraction wraps. Growing can
        // move the buffer, so pointers into out_ must be taken afterwards.
        if (extra <= out_.size() - n_) return true;
        if (extra > limit_ - n_) return fail(InflateError::OutputTooLarge);
        // Doubling keeps regrowth rare: with 64 bytes of room, 60 filled and 10 wanted, the size
        // goes to 128, or to the limit if that is lower.
        std::size_t want = std::max(out_.size() * 2, n_ + extra);
        want = std::min(want, limit_);
        out_.resize(want);
        return true;
    }

    bool stored() {
        const std::size_t at = in_.align_to_byte();
        const std::uint8_t* d = in_.data();
        // The block opens with its length and the complement of that length, two bytes each, low
        // byte first.
        if (in_.size() - at < 4) return fail(InflateError::UnexpectedEnd);
        const unsigned len = d[at] | (d[at + 1] << 8);
        const unsigned nlen = d[at + 2] | (d[at + 3] << 8);
        if (len != (~nlen & 0xFFFFu)) return fail(InflateError::StoredLengthMismatch);
        if (in_.size() - at - 4 < len) return fail(InflateError::UnexpectedEnd);
        if (!reserve(len)) return false;
        std::memcpy(out_.data() + n_, d + at + 4, len);
        n_ += len;
        in_.skip_to(at + 4 + len);
        return true;
    }

    // Canonical decoding one bit at a time.
    bool decode_slow(const Huffman& h, unsigned& sym) {
        // first is the lowest code of the current length and index its place in symbol. With the
        // codes 0, 10 and 11 for symbols 1, 0 and 3, the bits 1, 1 miss at length 1, then give
        // code 3, first 2 and index 1, so place 2 holds symbol 3. A miss leaves code at or past
        // first + count, so code does not fall below first.
        std::int64_t code = 0;
        std::int64_t first = 0;
        std::int64_t index = 0;
        for (unsigned len = 1; len <= kMaxBits; ++len) {
            std::uint32_t bit = 0;
            if (!in_.take(1, bit)) return fail(InflateError::UnexpectedEnd);
            code |= bit;
            const std::int64_t count = h.count[len];
            if (code - count < first) {
                const std::int64_t at = index + (code - first);
                if (at < 0 || at >= h.symbols) return fail(InflateError::InvalidHuffmanCode);
                sym = h.symbol[static_cast<std::size_t>(at)];
                return true;
            }
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        return fail(InflateError::InvalidHuffmanCode);
    }

    bool decode(const Huffman& h, unsigned& sym) {
        // 15 bits cover the longest code, so holding fewer after the refill means the input is
        // about to end.
        if (in_.held() < kMaxBits) in_.refill();
        const std::uint16_t entry = h.fast[in_.peek() & ((1u << kFastBits) - 1)];
        const unsigned len = entry & 15;
        // Near the end of the input the lookup can match on bits that were not there, so the
        // length must also be within the bits held.
        if (len != 0 && len <= in_.held()) {
            sym = entry >> 4;
            in_.drop(len);
            return true;
        }
        if (len != 0) return fail(InflateError::UnexpectedEnd);
        // An empty entry means a code longer than 10 bits or no code at all. Nothing has been
        // dropped yet, so decode_slow starts again at the first bit.
        return decode_slow(h, sym);
    }

    bool codes(const Huffman& lit, const Huffman& dist) {
        for (;;) {
            unsigned sym = 0;
            if (!decode(lit, sym)) return false;
            if (sym < 256) {
                if (n_ == out_.size() && !reserve(1)) return false;
                out_[n_++] = static_cast<std::uint8_t>(sym);
                continue;
            }
            if (sym == 256) return true;
            sym -= 257;
            // Symbols 286 and 287 can be decoded but stand for no length.
            if (sym >= 29) return fail(InflateError::InvalidHuffmanCode);
            std::uint32_t extra = 0;
            if (!in_.take(kLengthExtra[sym], extra)) return fail(InflateError::UnexpectedEnd);
            const std::size_t length = kLengthBase[sym] + extra;
            unsigned dsym = 0;
            if (!decode(dist, dsym)) return false;
            if (dsym >= 30) return fail(InflateError::InvalidHuffmanCode);
            if (!in_.take(kDistExtra[dsym], extra)) return fail(InflateError::UnexpectedEnd);
            const std::size_t distance = kDistBase[dsym] + extra;
            // n_ counts the output of earlier blocks too, so a match may reach back into them, but
            // not before the first byte.
            if (distance > n_) return fail(InflateError::DistanceTooFar);
            if (!reserve(length)) return false;
            // Taken after reserve, which may have moved the buffer.
            std::uint8_t* o = out_.data() + n_;
            const std::uint8_t* from = o - distance;
            if (distance >= length) {
                std::memcpy(o, from, length);
            } else if (distance == 1) {
                std::memset(o, *from, length);
            } else {
                // The ranges overlap, so the copy must run forward a byte at a time and reread
                // what it has just written: distance 2 and length 5 after "ab" add "ababa".
                for (std::size_t i = 0; i < length; ++i) o[i] = from[i];
            }
            n_ += length;
        }
    }

    bool dynamic() {
        std::uint32_t v = 0;
        if (!in_.take(14, v)) return fail(InflateError::UnexpectedEnd);
        // The counts come to at most 288 and 32, which together just fit the 320 entries of
        // lengths.
        const unsigned nlen = (v & 31) + 257;
        const unsigned ndist = ((v >> 5) & 31) + 1;
        const unsigned ncode = ((v >> 10) & 15) + 4;
        static constexpr std::array<std::uint8_t, 19> order = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        std::array<std::uint8_t, 320> lengths{};
        for (unsigned i = 0; i < ncode; ++i) {
            if (!in_.take(3, v)) return fail(InflateError::UnexpectedEnd);
            // The lengths arrive in the fixed sequence of order, and those not sent stay 0.
            lengths[order[i]] = static_cast<std::uint8_t>(v);
        }
        // lit_ serves first as the code in which the lengths themselves are written, and is
        // rebuilt below once the last of them is read. build keeps no reference to lengths, so the
        // array can be reused.
        Huffman& lencode = lit_;
        lencode.build(lengths.data(), 19);
        lengths.fill(0);
        unsigned index = 0;
        // Literal and distance lengths form one run, so a repeat may cross from the first list
        // into the second.
        while (index < nlen + ndist) {
            unsigned sym = 0;
            if (!decode(lencode, sym)) return false;
            if (sym < 16) {
                lengths[index++] = static_cast<std::uint8_t>(sym);
                continue;
            }
            std::uint8_t value = 0;
            unsigned repeat = 0;
            if (sym == 16) {
                // Symbol 16 repeats the length before it, and at the start there is none.
                if (index == 0) return fail(InflateError::InvalidHuffmanCode);
                value = lengths[index - 1];
                if (!in_.take(2, v)) return fail(InflateError::UnexpectedEnd);
                repeat = 3 + v;
            } else if (sym == 17) {
                // Symbol 17 gives 3 to 10 zeros, and 18 below gives 11 to 138.
                if (!in_.take(3, v)) return fail(InflateError::UnexpectedEnd);
                repeat = 3 + v;
            } else {
                if (!in_.take(7, v)) return fail(InflateError::UnexpectedEnd);
                repeat = 11 + v;
            }
            // Checked before the writes, which also keeps them inside the array.
            if (index + repeat > nlen + ndist) return fail(InflateError::InvalidHuffmanCode);
            while (repeat--) lengths[index++] = value;
        }
        lit_.build(lengths.data(), nlen);
        dist_.build(lengths.data() + nlen, ndist);
        return codes(lit_, dist_);
    }

    BitReader in_;
    std::size_t limit_;
    std::vector<std::uint8_t> out_;
    std::size_t n_ = 0;
    InflateError error_ = InflateError::UnexpectedEnd;
    Huffman lit_;
    Huffman dist_;
};

}  // namespace

std::string_view inflate_error_text(InflateError error) {
    switch (error) {
        case InflateError::BadZlibHeader: return "bad zlib header";
        case InflateError::UnexpectedEnd: return "compressed data ended unexpectedly";
        case InflateError::InvalidBlockType: return "invalid deflate block type";
        case InflateError::StoredLengthMismatch: return "stored block length mismatch";
        case InflateError::InvalidHuffmanCode: return "invalid Huffman code";
        case InflateError::DistanceTooFar: return "back-reference distance too far";
        case InflateError::AdlerMismatch: return "Adler-32 checksum mismatch";
        case InflateError::OutputTooLarge: return "data expands to more than its song can hold";
    }
    return "invalid deflate data";
}

// Bytes after the final block are not an error here; used tells the caller how many were taken.
base::Expected<Inflated, InflateError> inflate_raw(std::span<const std::uint8_t> data, std::size_t limit) {
    Inflater inflater(data, limit);
    return inflater.run();
}

base::Expected<std::vector<std::uint8_t>, InflateError> zlib_decompress(std::span<const std::uint8_t> stream,
                                                                        std::size_t limit) {
    if (stream.size() < 6) return unexpected(InflateError::UnexpectedEnd);
    const unsigned cmf = stream[0];
    const unsigned flg = stream[1];
    // Asks for method 8, which is deflate, no preset dictionary, and a header divisible by 31. The
    // 0x78 0xDA of zlib_compress passes, as 30938 is 31 * 998.
    if ((cmf & 0x0F) != 8 || (flg & 0x20) != 0 || (cmf * 256 + flg) % 31 != 0) {
        return unexpected(InflateError::BadZlibHeader);
    }
    ORTLE_TAKE(inflated, inflate_raw(stream.subspan(2), limit));
    const std::size_t at = 2 + inflated.used;
    // used counts a partly read byte as whole, so the checksum starts on the byte after it. It
    // cannot exceed the input, so the subtraction does not wrap.
    if (stream.size() - at < 4) return unexpected(InflateError::UnexpectedEnd);
    const std::uint32_t stored = (std::uint32_t{stream[at]} << 24) | (std::uint32_t{stream[at + 1]} << 16) |
                                 (std::uint32_t{stream[at + 2]} << 8) | std::uint32_t{stream[at + 3]};
    // Taken over the output, so it can also catch damage that still decodes.
    if (stored != adler32(inflated.bytes)) return unexpected(InflateError::AdlerMismatch);
    return std::move(inflated.bytes);
}

}  // namespace ortle::core

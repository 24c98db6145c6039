// The song file's DEFLATE codec and checksums, checked against fixed vectors and against zlib.
#include "ortle/core/kve/checksum.hpp"
#include "ortle/core/kve/deflate.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include "test_bytes.hpp"

#include <random>
#include <string>
#include <vector>

namespace ortle::core {
namespace {

using testing::Bytes;

// compressBound gives the largest size zlib can need, so compress2 cannot run out of room. size
// goes in as the capacity and comes back as the number of bytes written, hence the resize.
Bytes zlib_at_level(const Bytes& input, int level) {
    uLongf size = compressBound(static_cast<uLong>(input.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, input.data(), static_cast<uLong>(input.size()), level), Z_OK);
    out.resize(size);
    return out;
}

// The spare byte lets a stream that expands one byte too far still decode and then fail the
// caller's comparison. It also keeps the buffer non-empty when expected_size is 0.
Bytes zlib_inflate(const Bytes& stream, std::size_t expected_size) {
    Bytes out(expected_size + 1);
    uLongf size = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(out.data(), &size, stream.data(), static_cast<uLong>(stream.size())), Z_OK);
    out.resize(size);
    return out;
}

// Inputs of different character: empty, text, runs, random, long repetitive.
std::vector<Bytes> sample_inputs() {
    // The order of the inputs matters: the corruption test at the end of the file takes entry 5,
    // the tab bytes, by its index. The fixed seed makes each call return the same inputs.
    std::vector<Bytes> inputs;
    inputs.push_back({});
    inputs.push_back(testing::text_bytes("a"));
    inputs.push_back(testing::text_bytes("abcabcabcabcabd the quick brown fox jumps over the lazy dog"));
    inputs.push_back(Bytes(100000, 0));
    std::mt19937 rng(7);
    Bytes random(70000);
    for (auto& b : random) b = static_cast<std::uint8_t>(rng());
    inputs.push_back(random);
    Bytes tab;
    for (int i = 0; i < 40000; ++i) {
        // Each 20th value is 0x80 to 0x84 and the others are 0. About one time in 97 an extra
        // random byte follows, which shifts the pattern and breaks up long matches.
        tab.push_back(static_cast<std::uint8_t>(i % 20 == 0 ? 0x80 + rng() % 5 : 0));
        if (rng() % 97 == 0) tab.push_back(static_cast<std::uint8_t>(rng()));
    }
    inputs.push_back(tab);
    Bytes few_symbols(50000);
    for (auto& b : few_symbols) b = static_cast<std::uint8_t>("ab"[rng() % 2]);
    inputs.push_back(few_symbols);
    // Symbol k about twice as rare as k - 1: Huffman codes up to 15 bits long.
    Bytes skewed(200000);
    for (auto& b : skewed) {
        // k comes up with chance 1 in 2^(k+1), so about 3 of the 200000 bytes have k = 15, whose
        // ideal code of 16 bits is longer than DEFLATE allows. The cap of 40 keeps k * 5 at 200 or
        // less, within a byte.
        unsigned k = 0;
        while (k < 40 && rng() % 2 == 0) ++k;
        b = static_cast<std::uint8_t>(k * 5);
    }
    inputs.push_back(skewed);
    return inputs;
}

std::string hex(const Bytes& b) {
    std::string s;
    char buf[4];
    for (auto v : b) {
        // Two digits, a space and the terminator fill the four bytes of buf exactly.
        std::snprintf(buf, sizeof buf, "%02X ", v);
        s += buf;
    }
    if (!s.empty()) s.pop_back();
    return s;
}

TEST(KveChecksum, KnownValuesAndAgreementWithZlib) {
    EXPECT_EQ(crc32({}), 0u);
    EXPECT_EQ(crc32(testing::text_bytes("123456789")), 0xCBF43926u);
    EXPECT_EQ(adler32({}), 1u);
    EXPECT_EQ(adler32(testing::text_bytes("Wikipedia")), 0x11E60398u);
    for (const Bytes& input : sample_inputs()) {
        // The leading :: picks zlib's function over the one under test. zlib takes its starting
        // value as an argument: 0 for CRC-32 and 1 for Adler-32.
        EXPECT_EQ(crc32(input), ::crc32(0, input.data(), static_cast<uInt>(input.size())));
        EXPECT_EQ(adler32(input), ::adler32(1, input.data(), static_cast<uInt>(input.size())));
        const std::size_t half = input.size() / 2;
        const std::span<const std::uint8_t> all(input);
        // Continuing the first half's checksum over the second half must equal one pass. For the
        // inputs of 0 and 1 bytes half is 0, so there the continuation starts from the checksum of
        // nothing.
        EXPECT_EQ(crc32_update(crc32(all.first(half)), all.subspan(half)), crc32(input));
        EXPECT_EQ(adler32_update(adler32(all.first(half)), all.subspan(half)), adler32(input));
    }
    // Large enough that Adler-32's sums wrap many times.
    const Bytes ff(1 << 20, 0xFF);
    // The low sum would reach 1 + 255 * 1048576 = 267386881, over 4000 times the modulus 65521.
    // The high sum would overflow 32 bits if it were reduced just once at the end.
    EXPECT_EQ(adler32(ff), ::adler32(1, ff.data(), static_cast<uInt>(ff.size())));
}

TEST(KveDeflate, CompressesToTheFixedBytes) {
    struct Case {
        Bytes input;
        std::string expected;
    };
    // These bytes pin the encoder's choices, so a change that still writes valid streams can fail
    // here. In the third case a, b and c are literals, then comes a match of length 6 at distance
    // 3: 3 + 24 + 7 + 5 + 7 = 46 bits with block header and end code, the 6 bytes between the zlib
    // header and the Adler-32.
    const std::vector<Case> cases = {
        {{}, "78 DA 03 00 00 00 00 01"},
        {testing::text_bytes("abc"), "78 DA 4B 4C 4A 06 00 02 4D 01 27"},
        {testing::text_bytes("abcabcabc"), "78 DA 4B 4C 4A 86 20 00 11 3D 03 73"},
        {Bytes(300, 0), "78 DA 63 18 05 44 03 00 01 2C 00 01"},
    };
    for (const Case& c : cases) EXPECT_EQ(hex(zlib_compress(c.input)), c.expected);
}

TEST(KveDeflate, ZlibReadsWhatWeWriteAndWeReadItBack) {
    for (const Bytes& input : sample_inputs()) {
        const Bytes stream = zlib_compress(input);
        // zlib judges the stream first, because a mistake made alike in our writer and our reader
        // would cancel out in the round trip below.
        EXPECT_EQ(zlib_inflate(stream, input.size()), input);
        auto back = zlib_decompress(stream);
        ASSERT_TRUE(back) << inflate_error_text(back.error());
        EXPECT_EQ(*back, input);
    }
}

TEST(KveDeflate, MatchesReachBackTheWholeWindowButNoFurther) {
    // A block repeated at distance 32768 is found; at 32769 it is not.
    std::mt19937 rng(3);
    // The distance runs from the start of one copy to the start of the other, so the 20 bytes of
    // the first copy count towards it along with the filler.
    for (std::size_t gap : {std::size_t{32768 - 20}, std::size_t{32769 - 20}}) {
        Bytes input(20);
        for (auto& b : input) b = static_cast<std::uint8_t>(rng());
        Bytes filler(gap);
        for (auto& b : filler) b = static_cast<std::uint8_t>(rng());
        Bytes all = input;
        all.insert(all.end(), filler.begin(), filler.end());
        all.insert(all.end(), input.begin(), input.end());
        const Bytes stream = zlib_compress(all);
        EXPECT_EQ(zlib_inflate(stream, all.size()), all);
        // The same data without the second copy, so the difference in size is what that copy cost.
        const Bytes literal_only = zlib_compress(Bytes(all.begin(), all.end() - 20));
        // With the match the stream grows by a few bytes; without it by about 20.
        const std::size_t growth = stream.size() - literal_only.size();
        if (gap + 20 == 32768) {
            EXPECT_LT(growth, 8u);
        } else {
            EXPECT_GT(growth, 15u);
        }
    }
}

TEST(KveInflate, ReadsZlibStreamsOfEveryLevel) {
    for (const Bytes& input : sample_inputs()) {
        // Level 0 writes stored blocks, which hold at most 65535 bytes each, so the 100000 zeros
        // also test going from one stored block to the next.
        for (int level = 0; level <= 9; ++level) {
            auto back = zlib_decompress(zlib_at_level(input, level));
            ASSERT_TRUE(back) << "level " << level << ": " << inflate_error_text(back.error());
            EXPECT_EQ(*back, input) << "level " << level;
        }
    }
}

TEST(KveInflate, IgnoresBytesAfterTheTrailerAndCountsTheBytesItUsed) {
    const Bytes input = testing::text_bytes("abcabcabc and more text to make a block");
    Bytes stream = zlib_at_level(input, 9);
    // The 6 bytes taken off are the 2 of the zlib header and the 4 of the Adler-32 trailer. What
    // remains is the DEFLATE data, which is what inflate_raw reports as used.
    const std::size_t data_size = stream.size() - 6;
    stream.insert(stream.end(), 16, 0xEE);
    auto back = zlib_decompress(stream);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, input);
    auto raw = inflate_raw(std::span<const std::uint8_t>(stream).subspan(2));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->used, data_size);
    // The empty stream's data is 03 00: 3 header bits and a 7-bit end code. Those 10 bits count as
    // 2 whole bytes. The temporary vector lives until the end of the statement, so the span into
    // it stays valid.
    EXPECT_EQ(inflate_raw(std::span<const std::uint8_t>(zlib_compress({})).subspan(2))->used, 2u);
}

TEST(KveInflate, RefusesBadStreamsWithTheirTexts) {
    const Bytes good = zlib_compress(testing::text_bytes("hello hello hello"));
    auto error_of = [](const Bytes& stream) {
        auto r = zlib_decompress(stream);
        return r ? std::string("ok") : std::string(inflate_error_text(r.error()));
    };
    Bytes dict = good;
    dict[1] = 0xBB;  // 0x78BB: a multiple of 31 with the preset-dictionary bit set
    // Guards the premise of this case: the header check passes, so the refusal must come from the
    // dictionary bit.
    ASSERT_EQ((0x78 * 256 + 0xBB) % 31, 0);
    EXPECT_EQ(error_of(dict), "bad zlib header");
    Bytes method = good;
    method[0] = 0x79;
    EXPECT_EQ(error_of(method), "bad zlib header");
    Bytes check = good;
    // 0x78DB leaves remainder 1 when divided by 31, while method and dictionary bit are still
    // fine.
    check[1] = 0xDB;
    EXPECT_EQ(error_of(check), "bad zlib header");
    Bytes adler = good;
    adler.back() ^= 1;
    EXPECT_EQ(error_of(adler), "Adler-32 checksum mismatch");
    EXPECT_EQ(error_of(Bytes(good.begin(), good.begin() + 5)), "compressed data ended unexpectedly");
    EXPECT_EQ(error_of(Bytes(good.begin(), good.begin() + 8)), "compressed data ended unexpectedly");
    // The DEFLATE data is whole here and half of the trailer is gone; that counts as a cut stream,
    // not as a checksum mismatch.
    EXPECT_EQ(error_of(Bytes(good.begin(), good.end() - 2)), "compressed data ended unexpectedly");
    // Block type 3.
    EXPECT_EQ(error_of({0x78, 0xDA, 0x07, 0, 0, 0, 0, 1}), "invalid deflate block type");
    // A stored block whose NLEN is not the complement of LEN.
    EXPECT_EQ(error_of({0x78, 0x01, 0x01, 0x03, 0x00, 0xFC, 0xFE, 'a', 'b', 'c', 0, 0, 0, 0}),
              "stored block length mismatch");
    // A fixed block starting with a match at distance 1 before any output.
    Bytes far = {0x78, 0xDA, 0x03, 0x02, 0, 0, 0, 0, 0, 0};
    // After the three header bits come 0000001, symbol 257 for length 3, and 00000, distance 1.
    EXPECT_EQ(error_of(far), "back-reference distance too far");
    // Fixed-code literal/length symbol 286 (code 11000110).
    EXPECT_EQ(error_of({0x78, 0xDA, 0x1B, 0x03, 0, 0, 0, 0, 0, 0}), "invalid Huffman code");
}

TEST(KveInflate, DynamicHeadersThatRepeatWrongly) {
    auto error_of = [](const Bytes& data) {
        auto r = inflate_raw(data);
        return r ? std::string("ok") : std::string(inflate_error_text(r.error()));
    };
    // BFINAL 1, BTYPE 2, HLIT 0, HDIST 0, HCLEN 0 (4 code-length lengths: for 16, 17, 18, 0),
    // lengths 16:1, 17:0, 18:0, 0:1 -> code "0" = symbol 0, "1" = symbol 16; then a first
    // symbol 16 with no previous length.
    // Bits (LSB first): 1, 01, 00000, 00000, 0000, 001, 000, 000, 001, then code 1 (16).
    auto pack = [](const std::vector<int>& bits) {
        // Rounds up to whole bytes; unused high bits of the last byte stay 0 and are read as data
        // if the decoder gets that far.
        Bytes out((bits.size() + 7) / 8);
        for (std::size_t i = 0; i < bits.size(); ++i) {
            if (bits[i]) out[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
        }
        return out;
    };
    std::vector<int> head = {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int v : {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}) head.push_back(v);
    std::vector<int> repeat_first = head;
    // Code 1 is symbol 16, and its two extra bits 00 ask for 3 copies of a previous length that
    // does not exist.
    repeat_first.insert(repeat_first.end(), {1, 0, 0});
    EXPECT_EQ(error_of(pack(repeat_first)), "invalid Huffman code");
    // 258 lengths are expected; 0 then 16 repeats, each of 6: runs past 258.
    std::vector<int> overrun = head;
    overrun.push_back(0);
    // Extra bits 11 mean 3 + 3 = 6 copies. One length and 42 repeats give 253, and the 43rd would
    // reach 259.
    for (int i = 0; i < 43; ++i) overrun.insert(overrun.end(), {1, 1, 1});
    EXPECT_EQ(error_of(pack(overrun)), "invalid Huffman code");
    // Cut in the middle of the code lengths.
    EXPECT_EQ(error_of(pack(head)), "compressed data ended unexpectedly");
}

TEST(KveInflate, OutputIsCappedAndCorruptInputNeverCrashes) {
    const Bytes zeros(1 << 20, 0);
    const Bytes stream = zlib_at_level(zeros, 9);
    auto capped = zlib_decompress(stream, 1000);
    ASSERT_FALSE(capped);
    EXPECT_EQ(capped.error(), InflateError::OutputTooLarge);
    // The cap is inclusive: a limit equal to the exact output size is enough.
    EXPECT_TRUE(zlib_decompress(stream, zeros.size()));

    // Every single-byte change of a dynamic stream either decodes or gives one of the errors.
    const Bytes text = sample_inputs()[5];
    const Bytes dynamic = zlib_at_level(text, 6);
    std::mt19937 rng(11);
    // Starts after the 2-byte zlib header and moves on by 1 to 7 bytes, flipping one bit at each
    // stop.
    for (std::size_t i = 2; i < dynamic.size(); i += 1 + rng() % 7) {
        Bytes broken = dynamic;
        broken[i] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        auto r = zlib_decompress(broken);
        if (r) {
            // A stream that still decodes has passed its Adler-32, as when the flip hits padding
            // bits before the trailer.
            EXPECT_EQ(r->size(), text.size());
        }
    }
}

}  // namespace
}  // namespace ortle::core

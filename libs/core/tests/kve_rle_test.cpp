// Run-length coding of the song file's grid arrays.
#include "ortle/core/kve/rle.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace ortle::core {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes coded(const Bytes& input) {
    Bytes out;
    rle_write_bytes(out, input);
    return out;
}

// Gives "ok" or the reader's sentence. The name argument is the array name that appears in that
// sentence.
std::string read_error(const Bytes& section, std::size_t count, std::string_view name = "notes") {
    base::ByteCursor cursor(section);
    auto r = rle_read_bytes(cursor, count, name);
    return r ? std::string("ok") : kve_read_error_message(r.error());
}

TEST(KveRle, WritesShortLongAndChunkedCodes) {
    // An array is cut into chunks, each led by a little-endian 16-bit count of byte pairs. Here 2
    // pairs follow: three fives and one seven.
    EXPECT_EQ(coded({5, 5, 5, 7}), (Bytes{0x02, 0x00, 3, 5, 1, 7}));
    EXPECT_EQ(coded(Bytes(255, 9)), (Bytes{0x01, 0x00, 255, 9}));
    EXPECT_EQ(coded(Bytes(256, 9)), (Bytes{0x02, 0x00, 0, 0x00, 0x01, 9}));
    // A run over 255 takes a long code: 0, a 16-bit little-endian count, then the value. It holds
    // at most 65535, so 70000 splits into 65535 and 4465 (0x1171). Two long codes make 4 pairs.
    EXPECT_EQ(coded(Bytes(70000, 9)), (Bytes{0x04, 0x00, 0, 0xFF, 0xFF, 9, 0, 0x71, 0x11, 9}));
    EXPECT_TRUE(coded({}).empty());

    Bytes alternating(5000);
    for (std::size_t i = 0; i < alternating.size(); ++i) alternating[i] = static_cast<std::uint8_t>(i % 2);
    const Bytes chunks = coded(alternating);
    // No byte repeats, so 5000 bytes become 5000 pairs. A chunk holds up to 4096 pairs (8192
    // bytes), which leaves 904 pairs (1808 bytes) for the second.
    ASSERT_EQ(chunks.size(), 2 + 8192 + 2 + 1808u);
    EXPECT_EQ(chunks[0] | (chunks[1] << 8), 4096);
    EXPECT_EQ(chunks[8194] | (chunks[8195] << 8), 904);
}

TEST(KveRle, ReadsBackWhatItWritesAndAdvancesTheCursor) {
    std::mt19937 rng(5);
    // 65535 and 65536 lie on either side of the longest run that one long code can hold.
    std::vector<Bytes> inputs = {{}, {1}, Bytes(70000, 0), Bytes(65535, 3), Bytes(65536, 3)};
    Bytes mixed;
    for (int i = 0; i < 3000; ++i) mixed.insert(mixed.end(), rng() % 600, static_cast<std::uint8_t>(rng() % 4));
    inputs.push_back(mixed);
    Bytes noise(20000);
    for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
    inputs.push_back(noise);
    for (const Bytes& input : inputs) {
        Bytes section = coded(input);
        section.push_back(0xAB);  // whatever follows the array
        base::ByteCursor cursor(section);
        auto back = rle_read_bytes(cursor, input.size(), "notes");
        ASSERT_TRUE(back) << kve_read_error_message(back.error());
        EXPECT_EQ(*back, input);
        // Reading must stop right after the array, since the next array of a body starts there.
        EXPECT_EQ(cursor.remaining(), 1u);
    }
}

TEST(KveRle, DecodesACodeSplitAcrossChunks) {
    // The long code 00 2C 01 07 (300 sevens), cut after its first two bytes.
    const Bytes section = {0x01, 0x00, 0x00, 0x2C, 0x02, 0x00, 0x01, 0x07, 0x02, 0x08};
    // The first chunk has one pair, 00 2C, and the second has two, 01 07 and 02 08. The decoder
    // has to carry the half-read code over the chunk header between them.
    base::ByteCursor cursor(section);
    auto back = rle_read_bytes(cursor, 302, "notes");
    ASSERT_TRUE(back) << kve_read_error_message(back.error());
    Bytes expected(302, 7);
    expected[300] = expected[301] = 8;
    EXPECT_EQ(*back, expected);
    EXPECT_EQ(cursor.remaining(), 0u);
}

TEST(KveRle, RefusesBadArraysWithTheirTexts) {
    EXPECT_EQ(read_error({0x00, 0x00, 0x01, 0x00, 120, 1}, 120),
              "file is inconsistent: notes: empty chunk before data complete");
    EXPECT_EQ(read_error({0x01, 0x00, 121, 1}, 120), "file is inconsistent: notes: expanded to 121 bytes, expected 120");
    // A dangling half code after the data is complete.
    EXPECT_EQ(read_error({0x02, 0x00, 120, 1, 0, 5}, 120),
              "file is inconsistent: notes: expanded to 120 bytes, expected 120");
    // The count is one more than 2^24 and is refused before any input is read: the section is
    // empty, yet the error is not truncation.
    EXPECT_EQ(read_error({}, 16777217), "file is inconsistent: notes: 16777217 bytes is more than any Kelvane song holds");
    EXPECT_EQ(read_error({0x01}, 10, "bar lines"), "file is truncated while reading bar lines");
    // The one pair present already gives all 10 bytes, but the chunk announced two pairs, so the
    // array still counts as cut short.
    EXPECT_EQ(read_error({0x02, 0x00, 10, 1}, 10, "time regions"), "file is truncated while reading time regions");
    EXPECT_EQ(read_error({0x01, 0x00, 5, 1}, 10), "file is truncated while reading notes");
    // Zero-count long codes produce nothing; the reader still ends at the end of the input.
    EXPECT_EQ(read_error({0x02, 0x00, 0, 0, 0, 1}, 10), "file is truncated while reading notes");
    // An empty array reads no chunk at all.
    EXPECT_EQ(read_error({}, 0), "ok");
}

}  // namespace
}  // namespace ortle::core

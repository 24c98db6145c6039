/*
 * Exercises a reader that walks a byte buffer it does not copy, keeping a position that moves when
 * a read succeeds. Fixed byte patterns pin down byte order and sign, and a sweep over small
 * buffers checks the length rule for the different kinds of read. The rest covers the edges: huge
 * counts, zero-length reads at the end, a start beyond the buffer and an empty buffer. A refused
 * read leaves the position alone, so the same cursor can go on to a smaller read.
 */
#include "ortle/base/byte_cursor.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace ortle::base {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ByteCursor, ReadsEachWidthInBothByteOrders) {
    const Bytes bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    {
        // Two cursors over the same bytes keep separate positions. Both read 2 + 4 + 1 bytes,
        // which leaves one of the eight.
        ByteCursor le(bytes);
        ByteCursor be(bytes);
        EXPECT_EQ(le.le<std::uint16_t>(), 0x0201u);
        EXPECT_EQ(be.be<std::uint16_t>(), 0x0102u);
        EXPECT_EQ(le.le<std::uint32_t>(), 0x06050403u);
        EXPECT_EQ(be.be<std::uint32_t>(), 0x03040506u);
        EXPECT_EQ(le.u8(), 0x07u);
        EXPECT_EQ(be.be<std::uint8_t>(), 0x07u);
        EXPECT_EQ(le.remaining(), 1u);
        EXPECT_EQ(be.remaining(), 1u);
    }
    EXPECT_EQ(ByteCursor(bytes).le<std::uint64_t>(), 0x0807060504030201u);
    EXPECT_EQ(ByteCursor(bytes).be<std::uint64_t>(), 0x0102030405060708u);

    // Signed words are two's complement of the same bits.
    const Bytes high = {0xFE, 0xFF, 0xFF, 0x7F, 0x80, 0x00, 0x00, 0x00};
    // FE FF is 0xFFFE little-endian, which is -2, and 0xFEFF big-endian, which is 65279 - 65536 =
    // -257. The first four bytes are 0x7FFFFFFE in little-endian order, one below the maximum.
    EXPECT_EQ(ByteCursor(high).le<std::int16_t>(), -2);
    EXPECT_EQ(ByteCursor(high).be<std::int16_t>(), -257);
    EXPECT_EQ(ByteCursor(high).le<std::int32_t>(), std::numeric_limits<std::int32_t>::max() - 1);
    EXPECT_EQ(ByteCursor(high).be<std::int32_t>(), -0x01000081);
    EXPECT_EQ(ByteCursor(high).le<std::int8_t>(), -2);
    EXPECT_EQ(ByteCursor(high, 4).be<std::int32_t>(), std::numeric_limits<std::int32_t>::min());
    // The upper four bytes carry the sign and are scaled by 2^32. The lower four are added as the
    // unsigned value 0x80000000, although the same bytes alone read as a negative number above.
    EXPECT_EQ(ByteCursor(high).be<std::int64_t>(), std::int64_t{-0x01000081} * 0x100000000 + 0x80000000);
}

// Every read kind, from every position of buffers of 0 to 9 bytes: it succeeds exactly when its
// bytes remain, moves past exactly them, and otherwise gives nothing and stays.
TEST(ByteCursor, EveryReadChecksItsLengthAndStaysWhenItDoesNotFit) {
    struct Kind {
        const char* name;
        std::size_t width;
        std::function<bool(ByteCursor&)> read;
    };
    const std::vector<Kind> kinds = {
        {"u8", 1, [](ByteCursor& c) { return c.u8().has_value(); }},
        {"le u16", 2, [](ByteCursor& c) { return c.le<std::uint16_t>().has_value(); }},
        {"be u16", 2, [](ByteCursor& c) { return c.be<std::uint16_t>().has_value(); }},
        {"le i16", 2, [](ByteCursor& c) { return c.le<std::int16_t>().has_value(); }},
        {"le u32", 4, [](ByteCursor& c) { return c.le<std::uint32_t>().has_value(); }},
        {"be u32", 4, [](ByteCursor& c) { return c.be<std::uint32_t>().has_value(); }},
        {"be i32", 4, [](ByteCursor& c) { return c.be<std::int32_t>().has_value(); }},
        {"le u64", 8, [](ByteCursor& c) { return c.le<std::uint64_t>().has_value(); }},
        {"be i64", 8, [](ByteCursor& c) { return c.be<std::int64_t>().has_value(); }},
        {"take 3", 3, [](ByteCursor& c) { return c.take(3).has_value(); }},
        {"chars 4", 4, [](ByteCursor& c) { return c.chars(4).has_value(); }},
        {"skip 5", 5, [](ByteCursor& c) { return c.skip(5); }},
        {"take 0", 0, [](ByteCursor& c) { return c.take(0).has_value(); }},
    };
    // Sizes run to one past the widest read of 8, so even that read meets starts where it fits and
    // starts where it doesn't. With 9 bytes it ends at position 9 from start 1, but from start 2
    // just 7 remain and the cursor stays at 2.
    for (std::size_t size = 0; size <= 9; ++size) {
        const Bytes bytes(size, 0xA5);
        for (std::size_t start = 0; start <= size; ++start) {
            for (const Kind& kind : kinds) {
                ByteCursor cursor(bytes, start);
                // start never exceeds size, so this unsigned subtraction can't wrap.
                const bool fits = size - start >= kind.width;
                EXPECT_EQ(kind.read(cursor), fits) << kind.name << " size " << size << " at " << start;
                EXPECT_EQ(cursor.position(), fits ? start + kind.width : start) << kind.name;
                EXPECT_EQ(cursor.remaining(), size - cursor.position()) << kind.name;
            }
        }
    }
}

TEST(ByteCursor, TakeAndSkipPastTheEnd) {
    const Bytes bytes = {'R', 'I', 'F', 'F', 9, 8, 7};
    ByteCursor cursor(bytes);
    EXPECT_EQ(cursor.chars(4), "RIFF");
    EXPECT_FALSE(cursor.take(4));
    EXPECT_FALSE(cursor.skip(4));
    // Counts as large as any a file can claim are refused without wrapping the position.
    EXPECT_FALSE(cursor.take(std::numeric_limits<std::size_t>::max()));
    // Adding the count to the position first would wrap: 4 plus the largest size_t is 3, which
    // looks like a valid place in the buffer. The length has to be compared with what remains
    // instead.
    EXPECT_FALSE(cursor.skip(std::numeric_limits<std::size_t>::max()));
    EXPECT_EQ(cursor.position(), 4u);
    // The four refused calls left the position at 4, so the last three bytes are still there to
    // take.
    const auto tail = cursor.take(3);
    ASSERT_TRUE(tail);
    EXPECT_EQ(Bytes(tail->begin(), tail->end()), (Bytes{9, 8, 7}));
    EXPECT_EQ(cursor.remaining(), 0u);
    EXPECT_TRUE(cursor.take(0));
    EXPECT_TRUE(cursor.skip(0));
    EXPECT_FALSE(cursor.chars(1));
    EXPECT_FALSE(cursor.peek());
}

TEST(ByteCursor, RemainingRestAndPeek) {
    const Bytes bytes = {1, 2, 3, 4, 5};
    ByteCursor cursor(bytes, 2);
    EXPECT_EQ(cursor.size(), 5u);
    EXPECT_EQ(cursor.remaining(), 3u);
    EXPECT_EQ(cursor.peek(), 3u);
    EXPECT_EQ(cursor.position(), 2u);
    // rest() points into the caller's buffer, so the buffer must outlive whatever uses the view.
    EXPECT_EQ(cursor.rest().data(), bytes.data() + 2);
    EXPECT_EQ(cursor.rest().size(), 3u);
    ASSERT_TRUE(cursor.skip(1));
    EXPECT_EQ(cursor.u8(), 4u);
    EXPECT_EQ(cursor.remaining(), 1u);

    // A start past the end is the end.
    ByteCursor past(bytes, 99);
    // The start of 99 is clamped to the size. Kept as given, it would make size minus position
    // wrap to a huge remaining count.
    EXPECT_EQ(past.position(), 5u);
    EXPECT_EQ(past.remaining(), 0u);
    EXPECT_TRUE(past.rest().empty());
    EXPECT_FALSE(past.u8());
    ByteCursor empty(std::span<const std::uint8_t>{});
    EXPECT_EQ(empty.remaining(), 0u);
    EXPECT_FALSE(empty.le<std::uint16_t>());
}

}  // namespace
}  // namespace ortle::base

/*
 * Builds archives in memory with build_zip and puts them through ZipReader: what opens, which
 * names match, and how read answers at, under and over its byte cap. The damaged cases start from
 * a well-formed archive whose bytes are then patched in place, so offsets found in the text form
 * must be offsets in the vector too. Refusals are checked by exact sentence as well as by kind, so
 * rewording a message breaks these tests.
 */
#include "ortle/core/archive/zip_reader.hpp"

#include <gtest/gtest.h>

#include <string>

#include "alloc_counter.hpp"
#include "zip_builder.hpp"

namespace ortle::core {
namespace {

using testing::build_zip;

// Copies byte for byte, zero bytes included, so a position found in the string is the same
// position in the vector.
std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(ZipReader, ListsAndReadsEntries) {
    const auto bytes = build_zip({{"META-INF/container.xml", "<container/>"},
                                  {"score.xml", std::string(5000, 'a'), true},
                                  {"deflated.txt", std::string(100000, 'z')}});
    auto zip = ZipReader::open(bytes);
    ASSERT_TRUE(zip) << zip.error();
    EXPECT_EQ(zip->entry_names(), (std::vector<std::string>{"META-INF/container.xml", "score.xml", "deflated.txt"}));
    EXPECT_TRUE(zip->contains("score.xml"));
    // A lookup takes the whole name; a prefix of an entry's name is no match.
    EXPECT_FALSE(zip->contains("score"));

    const auto container = zip->read("META-INF/container.xml", 1000);
    ASSERT_TRUE(container);
    EXPECT_EQ(as_text(*container), "<container/>");
    const auto stored = zip->read("score.xml", 5000);  // exactly the cap
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 5000u);
    const auto deflated = zip->read("deflated.txt", 1 << 20);
    ASSERT_TRUE(deflated);
    EXPECT_EQ(as_text(*deflated), std::string(100000, 'z'));

    const auto missing = zip->read("nothing", 10);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "The archive has no entry \"nothing\".");
    EXPECT_EQ(missing.error().kind, ZipReadError::Kind::Missing);
}

TEST(ZipReader, RefusesEntriesPastTheCap) {
    // A few kilobytes that inflate to 8 MiB are never inflated past the cap.
    const auto bytes = build_zip({{"bomb.xml", std::string(8 << 20, '\0')}});
    // Holds the premise: the archive itself must be tiny next to its 8 MiB of content.
    ASSERT_LT(bytes.size(), 64u * 1024u);
    auto zip = ZipReader::open(bytes);
    ASSERT_TRUE(zip);
    const auto read = zip->read("bomb.xml", 1 << 20);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text, "The archive entry \"bomb.xml\" is larger than 1048576 bytes.");
    EXPECT_EQ(read.error().kind, ZipReadError::Kind::Unread);
    // The cap is inclusive: 8,388,607 bytes refuse the entry, 8,388,608 let it through. A refused
    // read also leaves the reader usable for the next one.
    EXPECT_FALSE(zip->read("bomb.xml", (8 << 20) - 1));
    EXPECT_TRUE(zip->read("bomb.xml", 8 << 20));
}

namespace zip_reader_test {

// Writes `value` as four little-endian bytes at `at`.
void put_le32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    // The lowest byte goes first: 1000 is 0x3E8, written as E8 03 00 00. The vector must already
    // reach `at` + 3, since nothing is appended.
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace zip_reader_test

TEST(ZipReader, RefusesAnEntryThatGivesMoreThanItDeclaresAtItsDeclaredSize) {
    // A few kilobytes that inflate to 8 MiB and declare 1,000 bytes, in the local header and in
    // the central directory alike.
    auto bytes = build_zip({{"score.gpif", std::string(8 << 20, 'a')}});
    const std::string text = as_text(bytes);
    const std::size_t local = text.find("PK\x03\x04");
    const std::size_t central = text.find("PK\x01\x02");
    ASSERT_NE(local, std::string::npos);
    ASSERT_NE(central, std::string::npos);
    // The zip format keeps the uncompressed size 22 bytes into a local header and 24 bytes into a
    // central one. Both are patched to the same number, so the headers still agree and only the
    // data contradicts them.
    zip_reader_test::put_le32(bytes, local + 22, 1000);
    zip_reader_test::put_le32(bytes, central + 24, 1000);
    auto zip = ZipReader::open(bytes);
    ASSERT_TRUE(zip) << zip.error();

    base::testing::AllocationCounter counter;
    // The 64 MiB cap is far above the real 8 MiB, so the refusal has to come from the declared
    // 1,000 bytes and not from the cap.
    const auto read = zip->read("score.gpif", std::size_t{64} << 20);
    const std::uint64_t peak = counter.peak_bytes();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text, "The archive entry \"score.gpif\" is damaged.");
    EXPECT_EQ(read.error().kind, ZipReadError::Kind::Unread);
    // A peak under 1 MiB shows that the 8 MiB were not inflated into memory before the mismatch
    // was noticed.
    EXPECT_LT(peak, 1u << 20);
}

TEST(ZipReader, RefusesDamagedArchives) {
    for (const std::string& junk : {std::string("PK"), std::string("not a zip at all"), std::string(100, '\0')}) {
        const std::vector<std::uint8_t> bytes(junk.begin(), junk.end());
        const auto zip = ZipReader::open(bytes);
        ASSERT_FALSE(zip) << junk;
        EXPECT_EQ(zip.error(), "This file isn't a zip archive, or the archive is damaged.");
    }

    // Damaged compressed data: the entry cannot be read, the others still can.
    const std::string content(4000, 'q');
    auto bytes = build_zip({{"good.txt", "fine", true}, {"bad.txt", content}});
    auto zip = ZipReader::open(bytes);
    ASSERT_TRUE(zip);
    const std::string text = as_text(bytes);
    const auto at = text.find("bad.txt");  // the local header's name, followed by the deflated data
    ASSERT_NE(at, std::string::npos);
    // The 7 skips the name "bad.txt" itself. XOR with a non-zero value changes each of the 12
    // bytes, while the header before them stays intact.
    for (std::size_t i = at + 7; i < at + 7 + 12; ++i) bytes[i] ^= 0x5A;
    zip = ZipReader::open(bytes);
    // Opening succeeds despite the damage: bad compressed data shows when its entry is read.
    ASSERT_TRUE(zip);
    const auto bad = zip->read("bad.txt", 1 << 20);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text, "The archive entry \"bad.txt\" is damaged.");
    EXPECT_EQ(bad.error().kind, ZipReadError::Kind::Unread);
    EXPECT_TRUE(zip->read("good.txt", 100));
}

}  // namespace
}  // namespace ortle::core

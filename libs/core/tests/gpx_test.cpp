/*
 * Builds small .gpx images in memory and checks what bcfz_decompress, bcfs_read_file and
 * unpack_gpx make of them. BitWriter produces the token stream and bcfz puts the compressed header
 * before it; bcfs lays out a sector image, and compress turns such an image into the compressed
 * form, so a case can enter at either layer. Refusals are compared with whole sentences, so a
 * change of wording in the library has to be made here too. Two tests also bound the peak memory
 * of unpack_gpx, and the last two read fixtures from disk.
 */
#include "ortle/core/gp/gpx.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "alloc_counter.hpp"
#include "ortle/base/text.hpp"
#include "file_bytes.hpp"
#include "fixtures.hpp"
#include "test_bytes.hpp"

namespace ortle::core {
namespace {

using Bytes = std::vector<std::uint8_t>;

using testing::le32;
using testing::operator+;
using testing::text_bytes;

// Overwrites four bytes in place and never grows the buffer, so at + 4 must not pass out.size().
// The cast keeps the bit pattern of negative values: -1 is stored as FF FF FF FF, which is how the
// cases put negative sizes and sector numbers into an image.
void put_le32(Bytes& out, std::size_t at, std::int32_t v) {
    const Bytes b = le32(static_cast<std::uint32_t>(v));
    std::copy(b.begin(), b.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

// Writes the compressed stream's tokens bit by bit, most significant bit of a byte first; the
// last byte is padded with zero bits.
class BitWriter {
public:
    BitWriter& bit(unsigned b) {
        // A new zero byte is started only when the next bit needs it, so a stream of exactly 8
        // bits takes one byte and the padding is simply the bits never set.
        if (count_ % 8 == 0) bytes_.push_back(0);
        if (b) bytes_.back() |= static_cast<std::uint8_t>(0x80u >> (count_ % 8));
        ++count_;
        return *this;
    }
    // Writes the n low bits of v, highest first: msb(3, 4) gives 0011. Testing i-- > 0 lets the
    // unsigned index count down through 0 without wrapping inside the body.
    BitWriter& msb(std::uint32_t v, unsigned n) {
        for (unsigned i = n; i-- > 0;) bit((v >> i) & 1u);
        return *this;
    }
    // Writes the n low bits of v, lowest first: lsb(1, 3) gives 100. Higher bits of v are dropped
    // without notice.
    BitWriter& lsb(std::uint32_t v, unsigned n) {
        for (unsigned i = 0; i < n; ++i) bit((v >> i) & 1u);
        return *this;
    }
    // A 0 bit, the length in two bits lowest first, then the bytes highest bit first. The text may
    // hold at most three bytes: for four, the length field would read 0 while all four bytes still
    // followed, and the reader would take them for tokens.
    BitWriter& literal(std::string_view text) {
        bit(0).lsb(static_cast<std::uint32_t>(text.size()), 2);
        for (char c : text) msb(static_cast<std::uint8_t>(c), 8);
        return *this;
    }
    // A 1 bit, the width of the two numbers in four bits, then offset and length in that width.
    // back(3, 1, 5) becomes 1 0011 100 101. Offset and length must be below 2^word, and word at
    // most 15, or their top bits are lost.
    BitWriter& back(unsigned word, std::uint32_t offset, std::uint32_t length) {
        return bit(1).msb(word, 4).lsb(offset, word).lsb(length, word);
    }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    std::uint64_t count_ = 0;
};

// The declared size is written as given and not compared with the stream, which lets the cases
// claim too much, too little or nothing. The stream starts at byte 8.
Bytes bcfz(std::uint32_t declared, const BitWriter& stream) { return text_bytes("BCFZ") + le32(declared) + stream.bytes(); }

// Packs content the way a writer of the format could: runs of a repeated byte as
// back-references of offset 1, everything else as literal runs of up to three bytes.
Bytes compress(const Bytes& content) {
    // The cost decides between the two tokens. A back-reference of word size 15 takes 1 + 4 + 15 +
    // 15 = 35 bits. Four bytes as literals take 27 + 11 = 38 bits, but three take only 27, so a
    // run pays from 4 bytes on.
    BitWriter w;
    std::size_t i = 0;
    while (i < content.size()) {
        // Counts how many bytes from i on equal the byte before i, which is already in the output
        // and so can be the source at offset 1. At i = 0 there is no such byte and the first token
        // is a literal. 32767 is the largest length that fits in 15 bits; a longer run goes on in
        // the next round.
        std::size_t run = 0;
        while (i > 0 && i + run < content.size() && content[i + run] == content[i - 1] && run < 32767) ++run;
        if (run >= 4) {
            w.back(15, 1, static_cast<std::uint32_t>(run));
            i += run;
            continue;
        }
        // i is below the size here, so n is at least 1 and the loop always moves on.
        const std::size_t n = std::min<std::size_t>(3, content.size() - i);
        w.literal(std::string_view(reinterpret_cast<const char*>(content.data() + i), n));
        i += n;
    }
    return bcfz(static_cast<std::uint32_t>(content.size()), w);
}

// One file entry as bcfs writes it. The cases fill it by position, so the order of the members
// matters; type comes last so that its default of 2, the type the reader looks for, can be left
// out. Sector numbers count from the start of the body, after the four magic bytes.
struct Entry {
    std::size_t sector;
    std::string name;
    std::int32_t size;
    std::vector<std::int32_t> sectors;
    std::int32_t type = 2;
};

// A "BCFS" image of `sector_count` sectors with the given entries and sector contents.
Bytes bcfs(std::size_t sector_count, const std::vector<Entry>& entries, const std::map<std::size_t, std::string>& data) {
    // Zero filling does part of the work: it ends the name after its last character, and it ends
    // the sector list, since a 0 in the list stops the reader.
    Bytes body(sector_count * 4096, 0);
    for (const auto& e : entries) {
        // Offsets in an entry: type at 0, name at 4, size at 140, sector numbers from 148. Nothing
        // is checked, so the sector must exist and the name must end before offset 140. A list of
        // more than (4096 - 148) / 4 = 987 numbers runs on into the following sectors, which the
        // caller must keep free.
        const std::size_t o = e.sector * 4096;
        put_le32(body, o, e.type);
        std::copy(e.name.begin(), e.name.end(), body.begin() + static_cast<std::ptrdiff_t>(o + 4));
        put_le32(body, o + 140, e.size);
        for (std::size_t i = 0; i < e.sectors.size(); ++i) put_le32(body, o + 148 + 4 * i, e.sectors[i]);
    }
    // Written after the entries, so contents given for a sector that also holds an entry or part
    // of its list would overwrite it.
    for (const auto& [sector, text] : data) {
        std::copy(text.begin(), text.end(), body.begin() + static_cast<std::ptrdiff_t>(sector * 4096));
    }
    return text_bytes("BCFS") + body;
}

const std::string kScore = "<?xml version=\"1.0\" encoding=\"utf-8\"?><GPIF></GPIF>";

// The smallest useful image: sector 0 is left empty, sector 1 holds the entry and sector 2 the
// text. The size is the exact length of the text, so the zeros that fill up sector 2 stay out of
// the result.
Bytes simple_container() {
    return bcfs(3, {{1, "score.gpif", static_cast<std::int32_t>(kScore.size()), {2}}}, {{2, kScore}});
}

// ---------------------------------------------------------------------------------------------
// The compressed form

TEST(GpxBcfz, DecodesLiteralsAndBackReferences) {
    // BitWriter is held by value: the chained calls return a reference to a temporary, which is
    // copied into the case before it goes away.
    struct Case { const char* what; std::uint32_t declared; BitWriter stream; std::string content; };
    // In the "ab" case, offset 2 with length 3 copies bytes that the same token has just written
    // and gives "ababa"; offset 4 with length 2 then adds "ba". A token cut off by the end of the
    // stream adds no partial byte. For "k", 11 bits leave 5 bits of padding: three read as an
    // empty literal run, and two are too few for another token.
    const Case cases[] = {
        {"literal runs", 5, BitWriter().literal("abc").literal("").literal("de"), "abcde"},
        {"offset 1 length 5 repeats one byte", 6, BitWriter().literal("a").back(3, 1, 5), "aaaaaa"},
        {"a length above the offset repeats the stretch", 7, BitWriter().literal("ab").back(2, 2, 3).back(3, 4, 2),
         "abababa"},
        {"back-reference stops at the declared size", 4, BitWriter().literal("ab").back(4, 2, 10), "abab"},
        {"literal run stores only what fits", 2, BitWriter().literal("abc").literal("d"), "ab"},
        {"stream ends inside an offset", 100, BitWriter().literal("xy").bit(1).msb(15, 4).lsb(1, 3), "xy"},
        {"stream ends inside a literal byte", 100, BitWriter().literal("pq").bit(0).lsb(2, 2).msb('r', 8).bit(1),
         "pqr"},
        {"stream ends inside the word size", 100, BitWriter().literal("z").literal("").bit(1), "z"},
        {"zero padding reads as empty literal runs", 100, BitWriter().literal("k"), "k"},
        {"declared size 0 reads nothing", 0, BitWriter().back(0, 0, 0), ""},
        {"widest word", 32768, BitWriter().literal("w").back(15, 1, 32767), std::string(32768, 'w')},
    };
    for (const auto& c : cases) {
        const auto out = bcfz_decompress(bcfz(c.declared, c.stream));
        // The message after an assertion is evaluated only when it fails, so error() is read only
        // when there is one.
        ASSERT_TRUE(out.has_value()) << c.what << ": " << out.error();
        EXPECT_EQ(std::string(out->begin(), out->end()), c.content) << c.what;
    }
}

TEST(GpxBcfz, RefusesShortFilesHugeSizesAndReferencesBeforeTheStart) {
    struct Case { const char* what; Bytes bytes; std::string error; };
    const std::string back = "The .gpx data refers back past its start; it may be damaged.";
    // A back-reference of word size 0 has offset 0 and length 0. It is refused although it would
    // copy nothing, so the offset counts even for an empty copy. With two bytes written, offset 2
    // is the furthest valid one and 3 is refused.
    const Case cases[] = {
        {"no size", text_bytes("BCFZ"), "The .gpx file is too short."},
        {"three size bytes", text_bytes("BCFZ") + Bytes{1, 0, 0}, "The .gpx file is too short."},
        {"64 MiB + 1", bcfz(67108865, BitWriter().literal("a")), "The .gpx file says it unpacks to 67108865 bytes."},
        {"largest size", bcfz(0xFFFFFFFF, BitWriter()), "The .gpx file says it unpacks to 4294967295 bytes."},
        {"back-reference first", bcfz(10, BitWriter().back(4, 1, 1)), back},
        {"word size 0", bcfz(10, BitWriter().literal("ab").back(0, 0, 0)), back},
        {"offset 0", bcfz(10, BitWriter().literal("ab").back(4, 0, 3)), back},
        {"offset past the output", bcfz(10, BitWriter().literal("ab").back(4, 3, 1)), back},
    };
    for (const auto& c : cases) {
        const auto out = bcfz_decompress(c.bytes);
        ASSERT_FALSE(out.has_value()) << c.what;
        EXPECT_EQ(out.error(), c.error) << c.what;
    }
    // The limit itself is accepted; an empty stream gives empty content.
    const auto at_limit = bcfz_decompress(bcfz(67108864, BitWriter()));
    ASSERT_TRUE(at_limit.has_value()) << at_limit.error();
    EXPECT_TRUE(at_limit->empty());
}

// ---------------------------------------------------------------------------------------------
// The sector file system

TEST(GpxBcfs, FollowsSectorListsAndFileSizes) {
    // Two different letters make the order of the sectors visible in the content.
    const std::string a(4096, 'a'), b(4096, 'b');
    struct Case { const char* what; Bytes image; std::optional<std::string> content; };
    // A size of 5000 over sectors 3 and 2 takes all 4096 bytes of b and 5000 - 4096 = 904 of a. In
    // {3, 2, 0, 2} the 0 ends the list, so the second 2 is not refused as a repeat. A file that
    // isn't found gives nullopt, while a negative size gives an empty file; the two results must
    // stay distinct.
    const Case cases[] = {
        {"one sector cut to the size", bcfs(3, {{1, "score.gpif", 10, {2}}}, {{2, a}}), std::string(10, 'a')},
        {"sectors in list order", bcfs(4, {{1, "score.gpif", 5000, {3, 2}}}, {{2, a}, {3, b}}),
         b + std::string(904, 'a')},
        {"size above the sectors keeps them whole", bcfs(4, {{1, "score.gpif", 100000, {3, 2, 0, 2}}}, {{2, a}, {3, b}}),
         b + a},
        {"a negative number ends the list", bcfs(3, {{1, "score.gpif", 9000, {2, -1, 2}}}, {{2, a}}), a},
        {"a sector past the body ends the list", bcfs(3, {{1, "score.gpif", 9000, {2, 3, 2}}}, {{2, a}}), a},
        {"a huge sector number ends the list", bcfs(3, {{1, "score.gpif", 9000, {2, 0x7FFFFFFF, 2}}}, {{2, a}}), a},
        {"negative size counts as 0", bcfs(3, {{1, "score.gpif", -5, {2}}}, {{2, a}}), std::string()},
        {"the lower of two entries wins",
         bcfs(5, {{3, "score.gpif", 3, {2}}, {1, "score.gpif", 3, {4}}}, {{2, "two"}, {4, "one"}}), std::string("one")},
        {"other entry types are passed over",
         bcfs(4, {{1, "score.gpif", 3, {2}, 1}, {3, "score.gpif", 3, {2}}}, {{2, "xyz"}}), std::string("xyz")},
        {"sector 0 is never an entry", [&] {
             // These offsets are into the whole image, so each is 4 higher than in the body
             // because of the magic. bcfs has already put the magic in front, and the entry is
             // patched into sector 0 by hand.
             Bytes image = bcfs(3, {{1, "other", 3, {2}}}, {{2, "xyz"}});
             put_le32(image, 4, 2);
             std::copy_n("score.gpif", 10, image.begin() + 8);
             put_le32(image, 4 + 140, 3);
             put_le32(image, 4 + 148, 2);
             return image;
         }(), std::nullopt},
        {"letter case matters", bcfs(3, {{1, "Score.gpif", 3, {2}}}, {{2, "xyz"}}), std::nullopt},
        {"a longer name does not match", bcfs(3, {{1, "score.gpif.bak", 3, {2}}}, {{2, "xyz"}}), std::nullopt},
        {"a name of 127 bytes without a zero",
         bcfs(3, {{1, "score.gpif" + std::string(117, 'x'), 3, {2}}}, {{2, "xyz"}}), std::nullopt},
        {"a body too short for an entry", [] {
             Bytes image = bcfs(2, {{1, "score.gpif", 0, {}}}, {});
             // Leaves 147 bytes of sector 1, one fewer than the 148 that come before the sector
             // list. Type and name are complete, yet the entry must not be found.
             image.resize(4 + 4096 + 147);
             return image;
         }(), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto file = bcfs_read_file(c.image, "score.gpif");
        // Two levels are checked in turn: the outer one says whether the container could be read,
        // the inner one whether the file is in it.
        ASSERT_TRUE(file.has_value()) << c.what << ": " << file.error();
        ASSERT_EQ(file->has_value(), c.content.has_value()) << c.what;
        if (c.content) {
            EXPECT_EQ(std::string((*file)->begin(), (*file)->end()), *c.content) << c.what;
        }
    }
}

TEST(GpxBcfs, ListRunsOnIntoLaterSectorsUntilTheBodyEnds) {
    // The entry's list of numbers fills the rest of its sector and goes on into sector 2, whose
    // first word is the last number and then nothing but zero; every number names its own sector.
    const std::size_t numbers = (4096 - 148) / 4 + 1;
    // numbers is 987 + 1 = 988. Three sectors are not content (0, the entry in 1 and the end of
    // the list in 2), so the image needs 991, and the numbers 3 to 990 name each of the others
    // once. The huge size keeps the file size from ending the list first.
    Bytes image = bcfs(numbers + 3, {{1, "score.gpif", 0x7FFFFFFF, {}}}, {});
    std::int32_t next = 3;
    for (std::size_t at = 4 + 4096 + 148; at < 4 + 2 * 4096; at += 4) put_le32(image, at, next++);
    put_le32(image, 4 + 2 * 4096, next);
    const auto file = bcfs_read_file(image, "score.gpif");
    ASSERT_TRUE(file.has_value()) << file.error();
    ASSERT_TRUE(file->has_value());
    EXPECT_EQ((*file)->size(), numbers * 4096);

    // The list stops when the next number would not fit inside the body: three numbers and two
    // bytes of a fourth in the entry's sector, the last of the body, which holds 162 bytes.
    Bytes cut = bcfs(5, {{4, "score.gpif", 100000, {1, 2, 3, 4}}}, {});
    cut.resize(4 + 4 * 4096 + 148 + 3 * 4 + 2);
    const auto short_file = bcfs_read_file(cut, "score.gpif");
    ASSERT_TRUE(short_file.has_value() && short_file->has_value());
    EXPECT_EQ((*short_file)->size(), 3u * 4096);
}

TEST(GpxBcfs, RefusesASectorListedTwice) {
    const std::string a(4096, 'a'), b(4096, 'b');
    const std::string twice = "The .gpx container lists one sector twice in a file; it may be damaged.";
    struct Case { const char* what; Bytes image; };
    const Case cases[] = {
        {"at once", bcfs(3, {{1, "score.gpif", 9000, {2, 2}}}, {{2, a}})},
        {"after another", bcfs(4, {{1, "score.gpif", 100000, {2, 3, 2}}}, {{2, a}, {3, b}})},
        {"the entry's own sector", bcfs(3, {{1, "score.gpif", 100000, {1, 2, 1}}}, {{2, a}})},
        {"all the list", [] {
             // 17 sectors of numbers that all point at sector 1 would make over 68 MiB of content.
             Bytes image = bcfs(18, {{1, "score.gpif", 0x7FFFFFFF, {}}}, {});
             // The loop fills the image to its end, so no 0 stops the list. The second number
             // already repeats the first, and the expected sentence is the one for repeats, not
             // the one for a file that is too large.
             for (std::size_t at = 4 + 4096 + 148; at + 4 <= image.size(); at += 4) put_le32(image, at, 1);
             return image;
         }()},
    };
    for (const auto& c : cases) {
        const auto file = bcfs_read_file(c.image, "score.gpif");
        ASSERT_FALSE(file.has_value()) << c.what;
        EXPECT_EQ(file.error(), twice) << c.what;
    }
    // A sector listed once after the list ended is no repeat: the content stops at the size.
    const auto ended = bcfs_read_file(bcfs(3, {{1, "score.gpif", 4096, {2, 2}}}, {{2, a}}), "score.gpif");
    ASSERT_TRUE(ended.has_value() && ended->has_value());
    EXPECT_EQ(std::string((*ended)->begin(), (*ended)->end()), a);
}

TEST(GpxBcfs, RefusesAFileOfMoreThan64MiB) {
    // Distinct sectors, more of them than 64 MiB holds.
    const std::size_t count = 16384 + 3;
    Bytes image = bcfs(count, {{1, "score.gpif", 0x7FFFFFFF, {}}}, {});
    std::int32_t next = 2;
    for (std::size_t at = 4 + 4096 + 148; at + 4 <= image.size() && next < static_cast<std::int32_t>(count); at += 4)
        put_le32(image, at, next++);
    const auto file = bcfs_read_file(image, "score.gpif");
    ASSERT_FALSE(file.has_value());
    EXPECT_EQ(file.error(), "The .gpx container isn't readable.");
}

// ---------------------------------------------------------------------------------------------
// The whole container

TEST(Gpx, UnpacksTheScoreTextFromEitherForm) {
    struct Case { const char* what; Bytes bytes; std::string text; };
    // The byte-order mark counts in the file size: 3 bytes of mark and 4 of "<a/>" make 7.
    // misc.xml holds bytes that are not valid text, which must not matter because only the score
    // is checked.
    const Case cases[] = {
        {"file system", simple_container(), kScore},
        {"compressed file system", compress(simple_container()), kScore},
        {"byte-order mark removed", bcfs(3, {{1, "score.gpif", 7, {2}}}, {{2, "\xEF\xBB\xBF<a/>"}}), "<a/>"},
        {"empty score", bcfs(3, {{1, "score.gpif", 0, {2}}}, {{2, "x"}}), ""},
        {"other files beside it",
         compress(bcfs(5, {{1, "misc.xml", 3, {2}}, {3, "score.gpif", 4, {4}}}, {{2, "\xFF\xFF\xFF"}, {4, "<b/>"}})),
         "<b/>"},
    };
    for (const auto& c : cases) {
        const auto text = unpack_gpx(c.bytes);
        ASSERT_TRUE(text.has_value()) << c.what << ": " << text.error();
        EXPECT_EQ(*text, c.text) << c.what;
    }
}

TEST(Gpx, RefusesWithItsSentences) {
    struct Case { const char* what; Bytes bytes; std::string error; };
    // Cut to 40 bytes, the compressed form keeps 32 bytes or 256 bits of stream. The tokens up to
    // the end of the name take 224 bits, and the 35-bit back-reference after them is incomplete.
    // That leaves 4115 bytes of image, whose sector 1 is too short for an entry, so the score is
    // missing and the stream itself is no error.
    const Bytes container = simple_container();
    // "a\xFF" "b" is split because a hex escape takes in every hex digit that follows, and b is
    // one. The size of 2 in the last case keeps C3 but drops A9, leaving half of a two-byte UTF-8
    // character.
    const Case cases[] = {
        {"empty", {}, "This isn't a Guitar Pro 6 file."},
        {"three bytes", text_bytes("BCF"), "This isn't a Guitar Pro 6 file."},
        {"a zip archive", text_bytes("PK\x03\x04") + Bytes(40, 0), "This isn't a Guitar Pro 6 file."},
        {"lower-case magic", text_bytes("bcfz") + le32(0), "This isn't a Guitar Pro 6 file."},
        {"compressed, too short", text_bytes("BCFZ") + Bytes{0, 0}, "The .gpx file is too short."},
        {"compressed, too large", bcfz(70000000, BitWriter()), "The .gpx file says it unpacks to 70000000 bytes."},
        {"compressed, damaged", bcfz(100, BitWriter().back(5, 7, 7)),
         "The .gpx data refers back past its start; it may be damaged."},
        {"declared size 0", bcfz(0, BitWriter().literal("BCF")), "The .gpx container isn't readable."},
        {"unpacks to something else", compress(text_bytes("PK\x03\x04 not a file system")),
         "The .gpx container isn't readable."},
        {"cut short before the magic", bcfz(4000, BitWriter().literal("BCF")), "The .gpx container isn't readable."},
        {"unpacked content cut short", [&] { Bytes b = compress(container); b.resize(40); return b; }(),
         "This .gpx file has no score in it."},
        {"body too short for an entry", text_bytes("BCFS") + Bytes(4096 + 147, 0), "This .gpx file has no score in it."},
        {"no score", bcfs(3, {{1, "Score.gpif", 3, {2}}}, {{2, "abc"}}), "This .gpx file has no score in it."},
        {"score with a byte 0xFF", bcfs(3, {{1, "score.gpif", 3, {2}}}, {{2, "a\xFF" "b"}}),
         "The score in this .gpx file isn't text."},
        {"score cut inside a character", bcfs(3, {{1, "score.gpif", 2, {2}}}, {{2, "a\xC3\xA9"}}),
         "The score in this .gpx file isn't text."},
    };
    for (const auto& c : cases) {
        const auto text = unpack_gpx(c.bytes);
        ASSERT_FALSE(text.has_value()) << c.what;
        EXPECT_EQ(text.error(), c.error) << c.what;
    }
}

TEST(Gpx, RefusesHostileContainersWithinSmallMemory) {
    // A score text of one 4 KB sector of tags, listed 7,712 times: 31 MB of text, 7.9 M elements.
    const std::string tags = [] {
        // 6 bytes and 1022 tags of 4 bytes make 4094; another tag would pass the sector's 4096.
        std::string text = "<GPIF>";
        while (text.size() + 4 <= 4096) text += "<a/>";
        return text;
    }();
    // The list runs from sector 1 through sector 8; the tags are in sector 10.
    const Bytes repeated_sector = compress([&] {
        // The parentheses matter: they make 7712 copies of 10, where braces would make a list of
        // two numbers. The list ends at 148 + 4 * 7712 = 30996 bytes into the entry, which is
        // inside the eighth sector from it.
        Entry entry{1, "score.gpif", 7712 * 4096, std::vector<std::int32_t>(7712, 10)};
        return bcfs(11, {entry}, {{10, tags}});
    }());
    struct Case { const char* what; Bytes bytes; std::string error; std::uint64_t most_bytes; };
    const Case cases[] = {
        {"one sector listed thousands of times", repeated_sector,
         "The .gpx container lists one sector twice in a file; it may be damaged.", 1u << 20},
        // The stream gives a few bytes; the room for 64 MiB is never taken.
        {"a short stream that declares 64 MiB", bcfz(67108864, BitWriter().literal("BCF").literal("S")),
         "This .gpx file has no score in it.", 1u << 20},
    };
    for (const auto& c : cases) {
        // The counter starts after the input is built, and its peak is read before the assertions,
        // so only unpack_gpx runs in between. The bound of 1 MiB is far below the 31 MB of text
        // and the 64 MiB that the two cases claim.
        base::testing::AllocationCounter counter;
        const auto text = unpack_gpx(c.bytes);
        const std::uint64_t peak = counter.peak_bytes();
        ASSERT_FALSE(text.has_value()) << c.what;
        EXPECT_EQ(text.error(), c.error) << c.what;
        EXPECT_LT(peak, c.most_bytes) << c.what;
    }
}

TEST(Gpx, RefusesTheHostileFixtureWithinSmallMemory) {
    // 120 bytes whose score lists one 4 KB sector 7,712 times: 7.9 million XML elements.
    const std::filesystem::path file =
        base::testing::fixture("hostile-songs") / "gpx-7.9M-elements-one-sector.gpx";
    SKIP_WITHOUT_FIXTURE(file);
    // Read before the counter starts, so that loading the fixture is not part of the measured
    // work.
    const Bytes bytes = base::testing::read_file_bytes(file);
    base::testing::AllocationCounter counter;
    const auto text = unpack_gpx(bytes);
    const std::uint64_t peak = counter.peak_bytes();
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error(), "The .gpx container lists one sector twice in a file; it may be damaged.");
    EXPECT_LT(peak, 1u << 20);
}

TEST(Gpx, UnpacksTheGuitarPro6Fixtures) {
    const std::filesystem::path dir = base::testing::fixture("guitarpro6");
    SKIP_WITHOUT_FIXTURE(dir);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // The comparison is exact, so a file ending in ".GPX" is passed over.
        if (entry.path().extension() != ".gpx") continue;
        const auto text = unpack_gpx(base::testing::read_file_bytes(entry.path()));
        // Ends the whole test at the first file that can't be unpacked, since the checks below
        // need its text; those only record a failure and go on.
        ASSERT_TRUE(text.has_value()) << entry.path() << ": " << text.error();
        // Also fails if a byte-order mark is left at the start.
        EXPECT_TRUE(text->starts_with("<?xml")) << entry.path();
        EXPECT_NE(text->find("<GPIF"), std::string::npos) << entry.path();
        // White space is trimmed first, so a line break after the closing tag is accepted, while
        // zeros left over from a sector are not meant to pass as part of the text.
        EXPECT_TRUE(base::trim_white_space(*text).ends_with("</GPIF>")) << entry.path();
        ++files;
    }
    // Without this count, a directory that holds no .gpx files would pass with nothing checked.
    EXPECT_GT(files, 0) << "no .gpx files in " << dir;
}

}  // namespace
}  // namespace ortle::core

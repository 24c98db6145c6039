/*
 * Checks SHA-256 digests and their hex form against known values, against each other and against
 * the system's sha256sum tool. The same message is hashed whole, in pieces and from a file, and
 * the results must agree. The last test changes what one path holds step by step under a single
 * FileDigests object, so its steps depend on their order.
 */
#include "ortle/base/sha256.hpp"

#include "temp_folder.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

namespace ortle::base {
namespace {

namespace fs = std::filesystem;

using testing::TempFolder;

void write(const fs::path& p, const std::string& content) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
}

// The first word sha256sum prints for the file, or "" when it cannot be run.
std::string sha256sum_of(const fs::path& p) {
    const std::string command = "sha256sum '" + p.string() + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    // The 64 digits and the space after them fit in one read, which takes at most 127 characters.
    std::array<char, 128> line{};
    std::string out;
    if (std::fgets(line.data(), line.size(), pipe)) out = line.data();
    ::pclose(pipe);
    return out.substr(0, out.find(' '));
}

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(sha256_hex(std::string_view()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex(std::string_view("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // These 56 bytes and the 9 that padding needs at least make 65, so the digest takes a second
    // 64-byte block.
    EXPECT_EQ(sha256_hex(std::string_view("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    const std::array<std::uint8_t, 3> bytes{'a', 'b', 'c'};
    EXPECT_EQ(sha256_hex(bytes), sha256_hex(std::string_view("abc")));

    EXPECT_TRUE(is_sha256_hex(sha256_hex(std::string_view("x"))));
    EXPECT_FALSE(is_sha256_hex(std::string(63, 'a')));
    EXPECT_FALSE(is_sha256_hex(std::string(65, 'a')));
    // Length alone is not enough: one upper-case letter, or one letter past f, among 64 characters
    // is refused.
    EXPECT_FALSE(is_sha256_hex(std::string(63, 'a') + "A"));
    EXPECT_FALSE(is_sha256_hex(std::string(63, 'a') + "g"));
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    std::string big;
    // 131 is odd, so any 256 consecutive values of i give every byte value once.
    for (int i = 0; i < 200000; ++i) big.push_back(static_cast<char>((i * 131) & 0xFF));
    // The last piece may be short, and substr cuts it at the end: 200000 bytes are 28571 pieces of
    // 7 and 3 bytes more. Pieces of 7 also straddle the 64-byte blocks, so a partly filled block
    // must carry over between updates.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{65536}, big.size()}) {
        SCOPED_TRACE(piece);
        Sha256 digest;
        for (std::size_t at = 0; at < big.size(); at += piece) digest.update(std::string_view(big).substr(at, piece));
        EXPECT_EQ(hex_string(digest.finish()), sha256_hex(std::string_view(big)));
    }
    Sha256 nothing;
    EXPECT_EQ(hex_string(nothing.finish()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Hex, TwoLowerCaseDigitsPerByteAppended) {
    const std::array<std::uint8_t, 5> bytes{0x00, 0x0f, 0xa0, 0xff, 0x5c};
    EXPECT_EQ(hex_string(bytes), "000fa0ff5c");
    EXPECT_EQ(hex_string({}), "");
    std::string text = "key:";
    to_hex(std::span(bytes).subspan(3), text);
    EXPECT_EQ(text, "key:ff5c");
    to_hex({}, text);
    EXPECT_EQ(text, "key:ff5c");
}

TEST(Sha256, FilesMatchSha256sum) {
    TempFolder dir("sha256");
    // Several read pieces long, with every byte value.
    std::string big;
    for (int i = 0; i < 200000; ++i) big.push_back(static_cast<char>((i * 131) & 0xFF));
    write(dir.path / "big.bin", big);
    write(dir.path / "empty.bin", "");
    for (const char* name : {"big.bin", "empty.bin"}) {
        SCOPED_TRACE(name);
        const auto mine = file_sha256_hex(dir.path / name);
        ASSERT_TRUE(mine);
        const std::string theirs = sha256sum_of(dir.path / name);
        // Skipping returns from the test at once, so nothing below runs without the tool.
        if (theirs.empty()) GTEST_SKIP() << "sha256sum is not available";
        EXPECT_EQ(*mine, theirs);
    }
    EXPECT_EQ(file_sha256_hex(dir.path / "big.bin"), sha256_hex(std::string_view(big)));
    EXPECT_FALSE(file_sha256_hex(dir.path / "missing.bin"));
    EXPECT_FALSE(file_sha256_hex(dir.path));  // a folder
}

TEST(Sha256, CacheFollowsTheFile) {
    TempFolder dir("sha256");
    const fs::path p = dir.path / "take.wav";
    write(p, "one");
    FileDigests digests;
    EXPECT_EQ(digests.digest(p), sha256_hex(std::string_view("one")));
    EXPECT_EQ(digests.digest(p), sha256_hex(std::string_view("one")));
    write(p, "three");  // another size
    EXPECT_EQ(digests.digest(p), sha256_hex(std::string_view("three")));
    // The same size, written as a new file (another inode) with an older time.
    const fs::path q = dir.path / "next.wav";
    write(q, "seven");
    // "seven" has the 5 bytes of "three", and its time is set back before the rename, so neither
    // the size nor a search for a newer time would reveal the change.
    fs::last_write_time(q, fs::last_write_time(p) - std::chrono::hours(1));
    fs::rename(q, p);
    EXPECT_EQ(digests.digest(p), sha256_hex(std::string_view("seven")));
    fs::remove(p);
    // The digest remembered for this path must not outlive the file.
    EXPECT_FALSE(digests.digest(p));
    write(p, "one");
    EXPECT_EQ(digests.digest(p), sha256_hex(std::string_view("one")));
}

}  // namespace
}  // namespace ortle::base

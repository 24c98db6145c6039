/*
 * Checks the reading of minisign keys and signatures, their verification, and the strict base64
 * decoding. Signer runs the installed minisign program to make two key pairs and sign content with
 * them, so the code is measured against signatures it did not make itself. The texts go through
 * the reading functions first, and the resulting values are changed one at a time to see that
 * verification then fails. A fixed key and signature in the last test need no program, so that
 * test runs everywhere.
 */
#include "ortle/net/minisign.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "temp_folder.hpp"

namespace net = ortle::net;
namespace fs = std::filesystem;

namespace {

// Reads the whole file unchanged. A file that cannot be opened gives an empty string, not an
// error.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Keys and signatures made by Debian's minisign program in a temporary folder.
struct Signer {
    // A member initialised before the constructor body runs, since make_key already needs the
    // folder there.
    ortle::base::testing::TempFolder temp{"minisign"};
    // Tells whether the program was found and both keys were made; a test must check it before it
    // uses key or sign.
    bool ok = false;

    Signer() {
        // The && stops at the first failure, so without the program no key is attempted and ok
        // stays false.
        ok = std::system("command -v minisign >/dev/null") == 0 && make_key("a") && make_key("b");
    }
    bool make_key(const std::string& name) {
        // The -W makes a secret key without a password; otherwise the program would ask for one
        // and the test would wait for input.
        const std::string cmd = "cd '" + temp.path.string() + "' && minisign -G -W -p " + name + ".pub -s " + name +
                                ".sec >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0;
    }
    std::string key(const std::string& name) const { return read(temp.path / (name + ".pub")); }
    // The signature text of `content` by key `name`, prehashed unless `legacy`.
    std::string sign(const std::string& name, std::string_view content, const std::string& comment,
                     bool legacy = false) const {
        {
            // The inner block closes the stream, so the content is complete on disk before
            // minisign reads it.
            std::ofstream out(temp.path / "content", std::ios::binary);
            out << content;
        }
        // The comment is placed between single quotes in a shell command, so it must not contain
        // one itself. Each call writes the same two files again, and the signature is therefore
        // read back before the next call.
        const std::string cmd = "cd '" + temp.path.string() + "' && minisign -S " + (legacy ? "-l " : "") + "-s " +
                                name + ".sec -m content -x content.sig -t '" + comment + "' >/dev/null 2>&1";
        // A failed run returns empty text, so that a content.sig left by an earlier call is not
        // taken for the new signature.
        if (std::system(cmd.c_str()) != 0) return {};
        return read(temp.path / "content.sig");
    }
};

}  // namespace

TEST(Minisign, StrictBase64NeedsItsPaddingAndNothingElse) {
    struct Case {
        std::string_view text;
        bool ok;
        std::string_view bytes;
    } cases[] = {
        {"aGVsbG8=", true, "hello"}, {"aGVsbG8", false, ""},    {"aGVs bG8=", false, ""}, {"aGVsbG8=\n", false, ""},
        {"", true, ""},              {"aGVsbA==", true, "hell"}, {"aGVsbA=", false, ""},  {"a-Vs", false, ""},
    };
    // Five bytes take eight characters with one "=", four bytes take eight with two, and a missing
    // "=" is refused. So are spaces, line ends and the "-" of the URL alphabet. Empty text is
    // valid and gives no bytes.
    for (const auto& c : cases) {
        auto decoded = net::decode_base64_strict(c.text);
        EXPECT_EQ(decoded.has_value(), c.ok) << c.text;
        if (decoded && c.ok) {
            EXPECT_EQ(*decoded, c.bytes);
        }
    }
}

TEST(Minisign, OnlyAPrehashedSignatureByTheKeyOverTheseBytesVerifies) {
    Signer signer;
    if (!signer.ok) GTEST_SKIP() << "the minisign program is not installed";
    const std::string content(100000, 'x');
    const auto key_a = net::read_minisign_key(signer.key("a"));
    ASSERT_TRUE(key_a) << key_a.error();

    // The good signature is the starting point: it must verify first, or the refusals below would
    // prove nothing.
    const auto good = net::read_minisign_signature(signer.sign("a", content, "version:1.3.0"));
    ASSERT_TRUE(good) << good.error();
    EXPECT_TRUE(good->prehashed);
    EXPECT_EQ(good->trusted_comment, "version:1.3.0");
    EXPECT_TRUE(net::verify_minisign(*key_a, *good, bytes_of(content)));

    std::string flipped = content;
    // Changes a single bit in the middle, turning one 'x' into 'y'; the length stays the same, so
    // only the content can give it away.
    flipped[5000] ^= 1;
    EXPECT_FALSE(net::verify_minisign(*key_a, *good, bytes_of(flipped)));

    auto changed_comment = *good;
    // The trusted comment is covered by minisign's second, global signature, so changing the
    // version in it must break verification although the content still matches.
    changed_comment.trusted_comment = "version:9.9.9";
    EXPECT_FALSE(net::verify_minisign(*key_a, changed_comment, bytes_of(content)));

    const auto by_b = net::read_minisign_signature(signer.sign("b", content, "version:1.3.0"));
    ASSERT_TRUE(by_b);
    // Key b signed the same content correctly, but the signature names another key than key_a.
    EXPECT_FALSE(net::verify_minisign(*key_a, *by_b, bytes_of(content)));
    // The same key id with another key's signature bytes: the signature itself fails.
    auto foreign = *by_b;
    foreign.key_id = key_a->key_id;
    EXPECT_FALSE(net::verify_minisign(*key_a, foreign, bytes_of(content)));

    const auto legacy = net::read_minisign_signature(signer.sign("a", content, "version:1.3.0", true));
    ASSERT_TRUE(legacy) << legacy.error();
    EXPECT_FALSE(legacy->prehashed);
    // Reading accepts the older form and marks it as not prehashed; it is verification that
    // refuses it, even with the right key and content.
    EXPECT_FALSE(net::verify_minisign(*key_a, *legacy, bytes_of(content)));
}

TEST(Minisign, DamagedKeyAndSignatureTextsAreRefused) {
    const std::string key =
        "untrusted comment: minisign public key B1AA487A828D1656\nRWRWFo2CekiqsfEyeMgVRRHTxJM2AlT+W9jShUCA3ujSOZM8Z2yuMVR0\n";
    const std::string sig =
        "untrusted comment: signature from minisign secret key\n"
        "RURWFo2CekiqsS8X9YHcd6ClegdTRCqNrdH8RRMiJx4Sp2rx2AsXUhc8uCIVXvXYkI490eMIz+jH0Ye0vQ/jEIlIYdAHBVOhaAE=\n"
        "trusted comment: version:1.2.3\n"
        "eqYIJcoi2a31HSh5LjTuaUDqArMLXcSLFaXU53XUA4CeyK59j3gYV1rdPrg9qdKnJgL9dKSxoDOmghXCM2u2AA==\n";
    // The undamaged texts must be accepted first, so that a refusal below comes from the damage
    // made there.
    ASSERT_TRUE(net::read_minisign_key(key));
    ASSERT_TRUE(net::read_minisign_signature(sig));
    // This pair was made by minisign over "hello\n".
    EXPECT_TRUE(net::verify_minisign(*net::read_minisign_key(key), *net::read_minisign_signature(sig),
                                     bytes_of("hello\n")));

    auto replaced = [](std::string text, std::string_view from, std::string_view to) {
        // Changes the first place where `from` occurs. The text must contain it: otherwise find
        // returns npos and replace throws std::out_of_range.
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Each text differs from the good key in one respect, a line added at the end included:
    // nothing may follow the key.
    for (const std::string& bad : {
             std::string("RWRWFo2CekiqsfEyeMgVRRHTxJM2AlT+W9jShUCA3ujSOZM8Z2yuMVR0\n"),   // no comment line
             replaced(key, "RWRW", "RURW"),                                              // not "Ed"
             replaced(key, "MVR0", "MVR"),                                               // cut short
             key + "extra line\n",
         })
        EXPECT_FALSE(net::read_minisign_key(bad)) << bad;
    // These must fail while being read, before a key or content comes into play, so a caller does
    // not get a half-filled signature to verify.
    for (const std::string& bad : {
             replaced(sig, "trusted comment: version", "comment: version"),
             replaced(sig, "RURW", "RXRW"),        // unknown algorithm
             replaced(sig, "aAE=", "aAE"),         // padding missing
             replaced(sig, "AA==\n", "AA=\n"),     // global signature damaged
             sig.substr(0, sig.find("trusted comment")),
         })
        EXPECT_FALSE(net::read_minisign_signature(bad)) << bad;
}

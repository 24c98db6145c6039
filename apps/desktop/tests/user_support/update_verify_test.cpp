/*
 * Runs verify_update against signatures that MinisignRelease makes for a small installer text. It
 * starts from a manifest that passes, then breaks copies of it or the other inputs and expects the
 * sentence of the check that stops each one. The digest comes before the key, as the case with
 * both damaged shows, and a signature counts only together with the version it names. Without the
 * signing tools the test is skipped.
 */
#include "support/update_verify.hpp"

#include <gtest/gtest.h>

#include <string>

#include "ortle/base/sha256.hpp"
#include "minisign_release.hpp"

namespace update_verify_test {

using namespace ortle::desktop;
using ortle::desktop::testing::MinisignRelease;

namespace {

// The span refers to the text without copying it, so the text must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

TEST(VerifyUpdate, TheDigestKeySignatureAndVersionAreCheckedInOrder) {
    MinisignRelease release;
    if (!release.ok()) GTEST_SKIP() << "minisign or base64 is not installed";
    const std::string installer = "#!/bin/sh\necho installing\n" + std::string(5000, 'x');
    // Upper case and the newline added below must not matter when the digest is compared.
    std::string upper = ortle::base::sha256_hex(installer);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const Manifest good{"1.3.0", "https://example.com/Tunvale-1.3.0-update.run", upper + "\n",
                        release.signature("a", installer, "version:1.3.0"), "", ""};
    const std::string key = release.key("a");
    ASSERT_FALSE(key.empty());
    ASSERT_FALSE(good.signature.empty());
    EXPECT_TRUE(verify_update(bytes_of(installer), good, key));
    EXPECT_TRUE(verify_update(bytes_of(installer), good, "  " + key + "\n"));

    std::string flipped = installer;
    // Byte 40 lies in the run of x's, since the script lines take 26 bytes. The 'x' becomes 'y'
    // and the length stays the same, so only the content gives the change away.
    flipped[40] ^= 1;
    // Each variant is changed on a copy, so good stays valid for the cases after it.
    auto with = [&](auto change) {
        Manifest m = good;
        change(m);
        return m;
    };
    // The digest cut to 63 characters has lost its newline and its last hex digit, so it must fail
    // as a mismatch and not pass as a prefix.
    struct Case {
        std::string name;
        std::string bytes;
        Manifest manifest;
        std::string key;
        std::string_view sentence;
    } cases[] = {
        {"flipped byte", flipped, good, key, kUpdateChecksumText},
        {"digest cut", installer, with([](Manifest& m) { m.sha256.resize(63); }), key, kUpdateChecksumText},
        {"digest first, before a damaged key", flipped, good, "%%%", kUpdateChecksumText},
        {"key not Base64", installer, good, "not base64!", kUpdateKeyDamagedText},
        {"key without padding", installer, good, key.substr(0, key.size() - 1), kUpdateKeyDamagedText},
        {"signature not Base64", installer, with([](Manifest& m) { m.signature = "####"; }), key,
         kUpdateSignatureDamagedText},
        {"other key", installer, with([&](Manifest& m) { m.signature = release.signature("b", installer, "version:1.3.0"); }),
         key, kUpdateNotSignedText},
        {"legacy form", installer,
         with([&](Manifest& m) { m.signature = release.signature("a", installer, "version:1.3.0", true); }), key,
         kUpdateNotSignedText},
        {"an older release's signature", installer,
         with([&](Manifest& m) { m.signature = release.signature("a", installer, "version:1.2.0"); }), key,
         kUpdateNotSignedText},
        {"a version that only begins the same", installer,
         with([&](Manifest& m) { m.signature = release.signature("a", installer, "version:1.3.0.1"); }), key,
         kUpdateNotSignedText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto verified = verify_update(bytes_of(c.bytes), c.manifest, c.key);
        ASSERT_FALSE(verified);
        EXPECT_EQ(verified.error(), c.sentence);
    }
    // A comment of several words passes when one of them names the version.
    Manifest worded = with([&](Manifest& m) { m.signature = release.signature("a", installer, "timestamp:1\tversion:1.3.0"); });
    EXPECT_TRUE(verify_update(bytes_of(installer), worded, key));
}

}  // namespace update_verify_test

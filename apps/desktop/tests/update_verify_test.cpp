/*
 * Checks verify_update against real minisign key pairs and signatures that are created while the
 * test runs. Release makes the pairs a and b in its own temporary folder through shell commands,
 * and the test builds one passing manifest from pair a. The failing cases then alter the installer
 * bytes, the manifest or the key, and the expected sentence shows which check gave the answer.
 * Each signature overwrites the same scratch files in that folder, so signatures have to be made
 * one after another. Without minisign or base64 the test is skipped.
 */
#include "support/update_verify.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ortle/base/sha256.hpp"
#include "temp_folder.hpp"

using namespace ortle::desktop;
namespace fs = std::filesystem;

namespace {

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keys and signatures made by Debian's minisign at test time, Base64-wrapped as the manifest
// and the build setting carry them.
struct Release {
    // Declared before ok and built before the constructor body, whose commands already run inside
    // this folder.
    ortle::base::testing::TempFolder temp{"update_verify"};
    bool ok = false;

    Release() {
        // -W makes key pairs without a password, so no command stops to ask for one. The tools are
        // looked up first, and && ends the chain at the first failure, leaving ok false.
        ok = std::system("command -v minisign >/dev/null && command -v base64 >/dev/null") == 0 && run("minisign -G -W -p a.pub -s a.sec") &&
             run("minisign -G -W -p b.pub -s b.sec");
    }
    bool run(const std::string& command) const {
        return std::system(("cd '" + temp.path.string() + "' && " + command + " >/dev/null 2>&1").c_str()) == 0;
    }
    std::string wrapped(const std::string& file) const {
        // -w0 keeps the Base64 on one line; base64 would otherwise break it every 76 characters.
        const std::string command = "cd '" + temp.path.string() + "' && base64 -w0 " + file + " > wrapped";
        // A failure gives an empty string, which the test catches for the main key and signature
        // with its ASSERT_FALSE lines.
        if (std::system(command.c_str()) != 0) return {};
        return read(temp.path / "wrapped");
    }
    std::string key(const std::string& name) const { return wrapped(name + ".pub"); }
    std::string signature(const std::string& key_name, std::string_view content, const std::string& comment,
                          bool legacy = false) const {
        // The stream is a temporary that closes at the end of this statement, so the whole content
        // is on disk before minisign reads it.
        std::ofstream(temp.path / "installer", std::ios::binary) << content;
        // The comment sits between single quotes in the shell command, so it must not contain one
        // itself. -t puts it in the trusted comment, which the signature covers.
        if (!run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + key_name +
                 ".sec -m installer -x installer.minisig -t '" + comment + "'"))
            return {};
        return wrapped("installer.minisig");
    }
};

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

TEST(VerifyUpdate, TheDigestKeySignatureAndVersionAreCheckedInOrder) {
    Release release;
    if (!release.ok) GTEST_SKIP() << "minisign or base64 is not installed";
    const std::string installer = "#!/bin/sh\necho installing\n" + std::string(5000, 'x');
    // The digest is turned to upper case and later given a newline, so the passing manifest also
    // shows that letter case and trailing white space do not matter.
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
    // The two script lines take 26 bytes, so offset 40 lies in the run of x, and flipping its
    // lowest bit makes it y. The length stays the same.
    flipped[40] ^= 1;
    // Works on a copy, so one case's change cannot leak into the next.
    auto with = [&](auto change) {
        Manifest m = good;
        change(m);
        return m;
    };
    // The third case is wrong in both digest and key and expects the checksum sentence, which pins
    // the digest as the earlier check.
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

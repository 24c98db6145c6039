// The digest check and the version word of an update's signature: the manifest (its digest text
// and version) comes from the update server, the installer's bytes from the download. The input
// is the manifest's version, a line feed, the trusted comment, a line feed, the digest text ("@"
// in it standing for the installer's SHA-256 in lower-case hex, "^" for it in upper case), a line
// feed, and the installer's bytes. The installer is signed with the comment by a key pair made
// here, so every input passes the signature itself and reaches the two checks around it. The
// result must be: the checksum sentence unless the digest text, trimmed, is the digest in any
// case; the damaged-signature sentence when the comment is not UTF-8; the not-signed sentence
// unless "version:{version}" stands in the comment between spaces, tabs or its ends (never, for a
// version holding a space or a tab); else success.
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "ortle/base/sha256.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/utf8.hpp"
#include "support/update_verify.hpp"

namespace {

std::string base64(std::string_view bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

std::string_view text_of(const unsigned char* bytes, std::size_t size) {
    return {reinterpret_cast<const char*>(bytes), size};
}

struct Signer {
    Signer() {
        if (sodium_init() < 0) std::abort();
        std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
        seed.fill(7);
        crypto_sign_seed_keypair(public_key.data(), secret_key.data(), seed.data());
        const std::string key_line = "Ed" + std::string(text_of(key_id.data(), key_id.size())) +
                                     std::string(text_of(public_key.data(), public_key.size()));
        key_text = base64("untrusted comment: minisign public key\n" + base64(key_line) + "\n");
    }

    // The Base64-wrapped signature text of `content` with `comment` (prehashed form).
    std::string sign(std::span<const std::uint8_t> content, std::string_view comment) const {
        std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
        crypto_generichash(digest.data(), digest.size(), content.data(), content.size(), nullptr, 0);
        std::array<unsigned char, crypto_sign_BYTES> signature{};
        crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(), secret_key.data());
        std::string global_message(text_of(signature.data(), signature.size()));
        global_message += comment;
        std::array<unsigned char, crypto_sign_BYTES> global{};
        crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(global_message.data()),
                             global_message.size(), secret_key.data());
        const std::string signature_line = "ED" + std::string(text_of(key_id.data(), key_id.size())) +
                                           std::string(text_of(signature.data(), signature.size()));
        return base64("untrusted comment: signature\n" + base64(signature_line) + "\ntrusted comment: " +
                      std::string(comment) + "\n" + base64(text_of(global.data(), global.size())) + "\n");
    }

    std::array<unsigned char, 8> key_id{1, 2, 3, 4, 5, 6, 7, 8};
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};
    std::string key_text;
};

// The next line of `rest` (taken off it); the whole rest when it holds no line feed.
std::string_view take_line(std::string_view& rest) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    return line;
}

// Whether `word` stands in `text` with a space, a tab or an end on each side.
bool stands_alone(std::string_view text, std::string_view word) {
    const auto apart = [](char c) { return c == ' ' || c == '\t'; };
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const bool before = at == 0 || apart(text[at - 1]);
        const bool after = at + word.size() == text.size() || apart(text[at + word.size()]);
        if (before && after) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle;
    using fuzz::check;
    static const Signer signer;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view version = take_line(rest);
    std::string comment(take_line(rest));
    // A line's CR before its LF is no part of the comment the signature text carries.
    std::erase(comment, '\r');
    const std::string_view digest_template = take_line(rest);
    const std::span<const std::uint8_t> installer(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());

    const std::string digest = base::sha256_hex(installer);
    std::string upper = digest;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    std::string digest_text;
    for (const char c : digest_template) {
        if (c == '@') digest_text += digest;
        else if (c == '^') digest_text += upper;
        else digest_text += c;
    }

    desktop::Manifest manifest;
    manifest.version = std::string(version);
    manifest.sha256 = digest_text;
    manifest.signature = signer.sign(installer, comment);
    const auto verified = desktop::verify_update(installer, manifest, signer.key_text);

    if (!base::equal_ignoring_ascii_case(base::trim_white_space(digest_text), digest)) {
        check(!verified && verified.error() == desktop::kUpdateChecksumText);
    } else if (!base::is_valid_utf8(comment)) {
        check(!verified && verified.error() == desktop::kUpdateSignatureDamagedText);
    } else if (version.find_first_of(" \t") != std::string_view::npos ||
               !stands_alone(comment, "version:" + std::string(version))) {
        // A version with a space or a tab in it is never one word of the comment.
        check(!verified && verified.error() == desktop::kUpdateNotSignedText);
    } else {
        check(verified.has_value());
    }
    return 0;
}

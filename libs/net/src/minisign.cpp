/*
 * Reads minisign key and signature texts into fixed-size fields and checks content against them
 * with libsodium. Both readers split the text into lines, demand the exact line count and comment
 * prefixes, and decode the Base64 lines strictly before copying bytes out at fixed offsets.
 * verify_minisign() then needs a matching key id and two valid Ed25519 signatures. Reading alone
 * proves nothing about a signature, so its trusted comment may be relied on only after
 * verification.
 */
#include "ortle/net/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace ortle::net {

namespace {

// The static runs sodium_init() once, even with several threads arriving together. A result of 1
// means that it was already initialised, so only a negative one is a failure.
bool sodium_ready() {
    static const bool ready = ::sodium_init() >= 0;
    return ready;
}

// The lines of a text split at LF, one CR before each LF dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into text, which has to outlive them. A final LF adds no empty line:
    // "a\r\nb\n" gives "a" and "b".
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view trim_ascii(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

}  // namespace

base::Result<std::string> decode_base64_strict(std::string_view text) {
    if (text.size() % 4 != 0) return base::fail("The Base64 text's length is not a multiple of 4.");
    // Room for the longest result, 3 bytes for every 4 characters; padding makes it shorter, so
    // "QQ==" reserves 3 and is cut to 1 below. Empty text decodes to no bytes, which the readers
    // refuse by their size checks.
    std::string bytes(text.size() / 4 * 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, sodium_base642bin() stops at the first foreign character and still
    // reports success, so the comparison with the end of the text is what refuses trailing
    // characters.
    if (!sodium_ready() ||
        ::sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                            nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return base::fail("The text is not Base64.");
    bytes.resize(length);
    return bytes;
}

base::Result<MinisignKey> read_minisign_key(std::string_view text) {
    const auto lines = lines_of(text);
    std::size_t n = lines.size();
    while (n > 0 && trim_ascii(lines[n - 1]).empty()) --n;  // blank lines at the end
    if (n != 2 || !lines[0].starts_with(kUntrusted)) return base::fail("The key is not a minisign public key.");
    auto bytes = decode_base64_strict(trim_ascii(lines[1]));
    // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key, hence the offsets 2
    // and 10 below. The size is checked before anything is copied.
    if (!bytes || bytes->size() != 42 || bytes->compare(0, 2, "Ed") != 0)
        return base::fail("The key's line is not a minisign Ed25519 key.");
    MinisignKey key;
    std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
    std::memcpy(key.public_key.data(), bytes->data() + 10, 32);
    return key;
}

base::Result<MinisignSignature> read_minisign_signature(std::string_view text) {
    const auto lines = lines_of(text);
    std::size_t n = lines.size();
    while (n > 0 && trim_ascii(lines[n - 1]).empty()) --n;
    if (n != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
        return base::fail("The signature is not a minisign signature.");
    auto bytes = decode_base64_strict(trim_ascii(lines[1]));
    // 74 bytes: 2 for the algorithm, 8 for the key id, 64 for the signature.
    if (!bytes || bytes->size() != 74) return base::fail("The signature's line is damaged.");
    MinisignSignature sig;
    if (bytes->compare(0, 2, "ED") == 0) sig.prehashed = true;
    else if (bytes->compare(0, 2, "Ed") != 0) return base::fail("The signature's algorithm is unknown.");
    std::memcpy(sig.key_id.data(), bytes->data() + 2, 8);
    std::memcpy(sig.signature.data(), bytes->data() + 10, 64);
    // Kept untrimmed, because the global signature covers these bytes exactly; removing even a
    // trailing space would make it fail.
    sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    auto global = decode_base64_strict(trim_ascii(lines[3]));
    if (!global || global->size() != 64) return base::fail("The signature's global signature is damaged.");
    std::memcpy(sig.global_signature.data(), global->data(), 64);
    return sig;
}

bool verify_minisign(const MinisignKey& key, const MinisignSignature& sig, std::span<const std::uint8_t> content) {
    // A legacy signature covers the raw content and not its digest, so it is turned away here
    // before any hashing.
    if (!sodium_ready() || !sig.prehashed || sig.key_id != key.key_id) return false;
    // BYTES_MAX is 64, which makes this BLAKE2b-512; the null key asks for the unkeyed hash.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    if (::crypto_generichash(digest, sizeof digest, content.data(), content.size(), nullptr, 0) != 0) return false;
    if (::crypto_sign_verify_detached(sig.signature.data(), digest, sizeof digest, key.public_key.data()) != 0)
        return false;
    // The second message is the 64 signature bytes followed directly by the comment, so a comment
    // of 20 bytes gives 84. This ties the comment to this one signature: it cannot be changed or
    // moved to another without failing the check.
    std::vector<unsigned char> global(sig.signature.begin(), sig.signature.end());
    global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    return ::crypto_sign_verify_detached(sig.global_signature.data(), global.data(), global.size(),
                                         key.public_key.data()) == 0;
}

}  // namespace ortle::net

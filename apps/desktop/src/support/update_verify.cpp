#include "support/update_verify.hpp"

#include "ortle/base/sha256.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/net/minisign.hpp"

namespace ortle::desktop {

namespace {

// Whether the trusted comment holds "version:{version}" as one of its words (split at spaces
// and tabs), so that "version:1.3" does not pass for 1.3.0 or the other way round.
bool names_version(std::string_view comment, std::string_view version) {
    const std::string wanted = "version:" + std::string(version);
    while (!comment.empty()) {
        const std::size_t start = comment.find_first_not_of(" \t");
        if (start == std::string_view::npos) break;
        comment.remove_prefix(start);
        const std::size_t end = comment.find_first_of(" \t");
        if (comment.substr(0, end) == wanted) return true;
        if (end == std::string_view::npos) break;
        comment.remove_prefix(end);
    }
    return false;
}

// The minisign text inside a Base64 wrapping, when it is valid UTF-8.
base::Result<std::string> unwrap(std::string_view wrapped) {
    auto text = net::decode_base64_strict(base::trim_white_space(wrapped));
    if (!text || !base::is_valid_utf8(*text)) return base::fail("not Base64-wrapped UTF-8");
    return text;
}

}  // namespace

base::Result<void> verify_update(std::span<const std::uint8_t> bytes, const Manifest& manifest,
                                 std::string_view update_key) {
    if (!base::equal_ignoring_ascii_case(base::sha256_hex(bytes), base::trim_white_space(manifest.sha256)))
        return base::fail(std::string(kUpdateChecksumText));
    auto key_text = unwrap(update_key);
    auto key = key_text ? net::read_minisign_key(*key_text) : base::Result<net::MinisignKey>(base::fail(""));
    if (!key) return base::fail(std::string(kUpdateKeyDamagedText));
    auto sig_text = unwrap(manifest.signature);
    auto sig = sig_text ? net::read_minisign_signature(*sig_text) : base::Result<net::MinisignSignature>(base::fail(""));
    if (!sig) return base::fail(std::string(kUpdateSignatureDamagedText));
    if (!net::verify_minisign(*key, *sig, bytes) || !names_version(sig->trusted_comment, manifest.version))
        return base::fail(std::string(kUpdateNotSignedText));
    return {};
}

}  // namespace ortle::desktop

#pragma once
// Minisign signatures, checked with libsodium: the public-key text the minisign tool writes (an
// untrusted comment line, then "Ed", the 8-byte key id and the Ed25519 key in Base64) and the
// signature text (an untrusted comment, "ED" or "Ed" with the key id and the 64-byte signature,
// the trusted comment, and the global signature over the signature and the trusted comment).
// Only the prehashed form "ED" (BLAKE2b-512 of the content, signed with Ed25519) is accepted;
// the legacy form "Ed", a signature over the raw content, is read but never verifies.
//
//   auto key = net::read_minisign_key(key_text);
//   auto sig = net::read_minisign_signature(sig_text);
//   if (key && sig && net::verify_minisign(*key, *sig, bytes)) ...sig->trusted_comment...

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ortle/base/result.hpp"

namespace ortle::net {

struct MinisignKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> public_key{};
};

struct MinisignSignature {
    bool prehashed = false;  // "ED"; false for the legacy "Ed"
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;  // the text after "trusted comment: "
    std::array<std::uint8_t, 64> global_signature{};
};

// Strict Base64 (standard alphabet, the final "=" required where the length needs them, no
// other characters): the bytes, or a sentence.
base::Result<std::string> decode_base64_strict(std::string_view text);

// The text of a public-key file; a sentence saying what is wrong with it.
base::Result<MinisignKey> read_minisign_key(std::string_view text);
// The text of a signature file; a sentence saying what is wrong with it.
base::Result<MinisignSignature> read_minisign_signature(std::string_view text);

// Whether `signature` is a prehashed signature of `content` by `key`: the key ids match, the
// signature verifies over BLAKE2b-512 of the content, and the global signature over the
// signature followed by the trusted comment.
bool verify_minisign(const MinisignKey& key, const MinisignSignature& signature, std::span<const std::uint8_t> content);

}  // namespace ortle::net

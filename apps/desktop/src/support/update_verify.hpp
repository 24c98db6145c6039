#pragma once
// The proof an update installer must give before it is kept or started: its SHA-256 digest is
// the one the update manifest publishes, and the manifest's signature (a minisign signature
// text, Base64-wrapped) is a prehashed signature of these bytes by the built-in update key whose
// trusted comment names the manifest's version. The manifest itself is not signed, so without
// that last check an old, genuinely signed installer could be offered as newer.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ortle/base/result.hpp"
#include "support/update_manifest.hpp"

namespace ortle::desktop {

inline constexpr std::string_view kUpdateChecksumText = "The downloaded update doesn't match (checksum). It was not kept.";
inline constexpr std::string_view kUpdateKeyDamagedText = "The update key built into Tunvale is damaged.";
inline constexpr std::string_view kUpdateSignatureDamagedText = "The update's signature is damaged. It was not kept.";
inline constexpr std::string_view kUpdateNotSignedText = "The update isn't signed by Tunvale. It was not kept.";

// Checks, in this order, the digest, the key (`update_key`: the Base64 of a minisign public-key
// text), the signature's form, and the signature with its trusted comment; the first failure's
// sentence, or success.
base::Result<void> verify_update(std::span<const std::uint8_t> bytes, const Manifest& manifest,
                                 std::string_view update_key);

}  // namespace ortle::desktop

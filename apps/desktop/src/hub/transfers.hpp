#pragma once
// The transfers of package files and previews between this computer and the Hub. Content is
// never held whole in memory: it passes in pieces of up to 64 KiB through the digest into the
// request or the file. Each runs on the agent it is given (the long-transfer agent in the
// program, a short one in tests).
//
// The upload registers the package's name, size and SHA-256 digest, then sends exactly the bytes
// it announced, hashing them again as they go: a file that changed meanwhile (grew, shrank or
// now hashes differently) stops the transfer before its last piece leaves.
//
// A preview and a package are written to a temporary file of their own beside the target and
// renamed into place only when complete (and, for a package, only when its size and digest are
// what the Hub promised), so two transfers of one name never mix their bytes and a failure leaves
// no partial file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "hub/transfer_rules.hpp"
#include "ortle/hub/client.hpp"
#include "ortle/hub/error.hpp"
#include "ortle/json/value/value.hpp"
#include "ortle/net/agent.hpp"

namespace ortle::desktop {

// "Choose a .tnvpkg file made with Share (name up to 180 characters)."
inline constexpr std::string_view package_name_sentence =
    "Choose a .tnvpkg file made with Share (name up to 180 characters).";

// Registers and sends the package file; the Hub's answer to the content request. Checks, in
// order: the "uploads" capability, the idempotency key, the file's name, its size (1 byte to
// 256 MiB).
hub::HubResult<json::Value> upload_package(hub::HubClient& client, const std::filesystem::path& path,
                                           const std::optional<std::string>& song_id, std::string_view idempotency_key,
                                           const net::Agent& agent);

// Saves the song's preview in `folder` as "preview-{id}.{mp3|ogg|flac|wav}"; its full path. A
// preview over 64 MiB is refused and leaves no file.
hub::HubResult<std::string> fetch_preview(hub::HubClient& client, std::string_view song_id,
                                          const std::filesystem::path& folder, const net::Agent& agent);

// Asks for a download ticket, fetches the package into `folder` and tells the Hub it arrived.
// A package that does not match the promised size and digest is discarded; one that matched
// stays saved even when the completion fails.
hub::HubResult<DownloadResult> download_song(hub::HubClient& client, std::string_view song_id,
                                             const std::optional<std::string>& version_id,
                                             std::string_view idempotency_key, const std::filesystem::path& folder,
                                             const net::Agent& agent);

}  // namespace ortle::desktop

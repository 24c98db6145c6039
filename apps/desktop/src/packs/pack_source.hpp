#pragma once
// Where the plug-in packs come from: the signed pack index and its signature, the pack zips,
// and the one way every download of the packs opens its source (`download_file`): an https
// address, a plain-http address the download rule allows, or a local file.
//
//   const PacksHost& host = built_in_packs_host();
//   IndexLoad load = load_packs_index(plugins_folder, env, host);   // fetched, or the cache
//   if (load.index) ...; if (load.error) ...why the fresh list did not come...

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/environment.hpp"
#include "ortle/base/result.hpp"
#include "ortle/net/download.hpp"
#include "packs/pack_index.hpp"

namespace ortle::desktop {

// The maker's side of the packs: all settings of the build. Tests make their own.
struct PacksHost {
    std::string host_name;      // named by "Could not reach {host}: …" whatever address was used
    std::string index_address;  // the default index address
    std::string downloads_base; // the default downloads base, with its final "/"
    std::string public_key;     // the Base64 of the minisign public-key text that signs the index
    net::DownloadRule rule;
};

// The host the program was built with (TUNVALE_MAKER_HOST, TUNVALE_PACKS_KEY; the download
// rule's LAN host is the updates' one).
const PacksHost& built_in_packs_host();

inline constexpr std::uint64_t kPacksIndexLimit = 1048576;
inline constexpr std::uint64_t kPacksSignatureLimit = 4096;
inline constexpr std::string_view kPacksIndexFile = "packs-index.json";
inline constexpr std::string_view kPacksSignatureFile = "packs-index.json.sig";
inline constexpr std::string_view kPacksLargerText = "The list of plugin packs is larger than expected.";
inline constexpr std::string_view kPacksSignatureNotTextText = "The list's signature is damaged.";
inline constexpr std::string_view kPacksOnlyHttpsText = "Plugin packs come only over https.";

// How a caller takes the bytes of a download. `take` gets each piece in order and answers false
// to stop reading (which is no failure); at most `limit` bytes are handed over in all.
struct DownloadReader {
    std::function<void(std::optional<std::uint64_t> length)> on_length;  // optional; before any piece
    std::function<bool(std::string_view piece)> take;
    std::uint64_t limit = UINT64_MAX;
};

enum class DownloadEnd : std::uint8_t { Finished, Stopped };

// Opens `source` and hands its content to the reader. A web address the download rule gives a
// client for is fetched with one GET (its length: the answer's Content-Length when that is a
// plain decimal number); a failed connection or transfer, or a status of 400 or more, gives
// "Could not reach {host name}: {why}". Another text holding "://" gives "Plugin packs come
// only over https."; the rule's own refusals come unchanged. Any other text is a local file's
// path (its length: the file's size): "Could not read {path}: {why}" when it cannot be opened,
// the system's text alone when reading fails later.
base::Result<DownloadEnd> download_file(std::string_view source, const PacksHost& host, const DownloadReader& reader);

// All bytes of `source`, but never more than limit + 1 of them read: "The list of plugin packs
// is larger than expected." past the limit; download_file's sentences unchanged.
base::Result<std::string> fetch_with_limit(std::string_view source, std::uint64_t limit, const PacksHost& host);

// The index address: TUNVALE_PACKS_INDEX when it is set, not empty and valid UTF-8, else the
// host's default. The signature's address is always this followed by ".sig".
std::string packs_index_address(const Environment& env, const PacksHost& host);

// The downloads base: TUNVALE_PACKS_DOWNLOADS on the same terms, else the host's default.
std::string downloads_folder(const Environment& env, const PacksHost& host);

// A zip's source below a downloads base: an address base with its trailing "/" dropped, "/" and
// the file name; a folder base joined with the file name as a path.
std::string download_source(std::string_view base, std::string_view file);

// The whole file at `path` when it is a regular file (links followed) that can be read and holds
// at most `limit` bytes (never more than limit + 1 of them are read); none otherwise.
std::optional<std::string> read_file_bytes(const std::filesystem::path& path, std::uint64_t limit);

struct IndexLoad {
    std::optional<Index> index;  // the fresh list, else the verified cache, else none
    bool online = false;         // the list was fetched and verified by this call
    std::optional<std::string> error;  // why the fresh list did not come; none when online
};

// Fetches the index and its signature, verifies them and, on success, stores both in `folder`
// as fetched (a failed store is passed over). On the first failure: that sentence, with the
// verified cache.
IndexLoad load_packs_index(const std::filesystem::path& folder, const Environment& env, const PacksHost& host);

// The stored index of `folder`, verified again; none (no sentence) when either file is missing,
// unreadable, not text or fails a check.
std::optional<Index> load_cached_index(const std::filesystem::path& folder, const PacksHost& host);

}  // namespace ortle::desktop

#pragma once
// The front end's files as the program carries them: a table of Brotli streams, one per file,
// looked up by exact path in the app's origin ("/index.html", "/assets/index-DjmZ-UNV.js"),
// and served decoded with their type and the content-security policy.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "ortle/base/result.hpp"

namespace ortle::desktop::bridge {

struct AssetEntry {
    std::string_view path;
    const unsigned char* data = nullptr;  // the Brotli stream
    std::size_t size = 0;
    std::size_t decoded_size = 0;
};

// The policy every served file carries, before the Hub's live socket is admitted.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; font-src 'self' data:; "
    "connect-src 'self'; object-src 'none'; base-uri 'none'";

// The policy served with the pages: the base policy whose connect-src also admits the given
// socket origin (none: the base policy unchanged).
std::string content_security_policy(std::string_view socket_origin);

// The live socket origin of a Hub API address: "wss://host[:port]" for https, "ws://…" for http;
// empty for any other address or a host with characters no origin holds.
std::string socket_origin_of(std::string_view hub_address);

// The scheme and host of the app's own pages.
inline constexpr std::string_view kAppScheme = "tunvale";
inline constexpr std::string_view kAppOrigin = "tunvale://app";

struct ServedAsset {
    std::string bytes;
    std::string_view content_type;
};

// The media type of a path, by its extension (compared without case); "application/octet-stream"
// for one not known.
std::string_view content_type_for(std::string_view path);

// The entry of `path`, or nullptr. "/" stands for "/index.html".
const AssetEntry* find_asset(std::span<const AssetEntry> table, std::string_view path);

// The decoded file at `path`; refused for a path the table does not hold and for an entry whose
// stream does not decode to its recorded size.
base::Result<ServedAsset> serve_asset(std::span<const AssetEntry> table, std::string_view path);

// Whether an address lies in the app's origin (the only pages the bridge answers).
bool is_app_address(std::string_view uri);

}  // namespace ortle::desktop::bridge

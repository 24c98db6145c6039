/*
 * Serves the front end's files out of a table in memory and builds the security policy and socket
 * origin that go with them. serve_asset finds the entry through find_asset, decodes its Brotli
 * stream into a buffer of the recorded size and names the type with content_type_for.
 * socket_origin_of returns an empty string for an address it cannot use, which
 * content_security_policy takes as nothing to add. No state is kept between calls.
 */
#include "bridge/assets.hpp"

#include <brotli/decode.h>

#include <array>
#include <utility>

namespace ortle::desktop::bridge {

namespace {

// Extensions must be in lower case here, since equal_lowered folds only the path's side. The count
// must equal the number of rows: a larger one would leave empty pairs at the end, and those would
// match a path that ends in a dot.
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes = {{
    {"html", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json"},
    {"png", "image/png"},
    {"webp", "image/webp"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"svg", "image/svg+xml"},
    {"ico", "image/x-icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"wasm", "application/wasm"},
}};

bool equal_lowered(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: in "/v1.2/readme" the dot is at 3 and the
    // slash at 5, so the file has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return "application/octet-stream";
    const std::string_view extension = path.substr(dot + 1);
    for (const auto& [ext, type] : kTypes)
        if (equal_lowered(extension, ext)) return type;
    return "application/octet-stream";
}

const AssetEntry* find_asset(std::span<const AssetEntry> table, std::string_view path) {
    if (path == "/") path = "/index.html";
    // Paths are compared byte for byte and the first match wins. The pointer returned leads into
    // the caller's table and lasts only as long as it does.
    for (const auto& entry : table)
        if (entry.path == path) return &entry;
    return nullptr;
}

base::Result<ServedAsset> serve_asset(std::span<const AssetEntry> table, std::string_view path) {
    const AssetEntry* entry = find_asset(table, path);
    if (!entry) return base::fail("No such file in the program: " + std::string(path));
    ServedAsset out;
    // Taken from the entry's path, not the requested one: "/" has no extension and would be typed
    // as octet-stream, while its entry "/index.html" gives text/html.
    out.content_type = content_type_for(entry->path);
    out.bytes.resize(entry->decoded_size);
    // Goes in as the room in the buffer and comes back as the bytes written. A stream too long for
    // the buffer fails to decode; a shorter one succeeds, and only the size comparison below
    // catches it.
    std::size_t decoded = entry->decoded_size;
    const auto result = BrotliDecoderDecompress(entry->size, entry->data, &decoded,
                                                reinterpret_cast<std::uint8_t*>(out.bytes.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry->decoded_size)
        return base::fail("The program's copy of " + std::string(entry->path) + " is damaged.");
    return out;
}

bool is_app_address(std::string_view uri) {
    const std::string prefix = std::string(kAppOrigin) + "/";
    return uri.substr(0, prefix.size()) == prefix || uri == kAppOrigin;
}

std::string content_security_policy(std::string_view socket_origin) {
    std::string policy(kContentSecurityPolicy);
    if (socket_origin.empty()) return policy;
    constexpr std::string_view connect = "connect-src 'self'";
    const auto at = policy.find(connect);
    if (at == std::string::npos) return policy;
    policy.insert(at + connect.size(), " " + std::string(socket_origin));
    return policy;
}

std::string socket_origin_of(std::string_view hub_address) {
    std::string scheme;
    std::string_view rest;
    if (hub_address.starts_with("https://")) {
        scheme = "wss://";
        rest = hub_address.substr(8);
    } else if (hub_address.starts_with("http://")) {
        scheme = "ws://";
        rest = hub_address.substr(7);
    } else {
        return {};
    }
    // Without a path, query or fragment, end is npos and substr takes the whole rest.
    // "hub:8443/api" leaves "hub:8443", so the port stays in the origin.
    const auto end = rest.find_first_of("/?#");
    const std::string_view host = rest.substr(0, end);
    if (host.empty()) return {};
    // Only what a host and port are made of: the origin goes into a header, where a space, a
    // quote or a semicolon would add sources or directives of its own.
    for (char c : host) {
        const bool fits = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '-' || c == ':' || c == '[' || c == ']';
        if (!fits) return {};
    }
    return scheme + std::string(host);
}

}  // namespace ortle::desktop::bridge

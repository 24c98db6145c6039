#pragma once
// The AI DI server's settings file, "aidi-server.json": the server's base address and a token
// field that is always written empty (the token itself lives in the credential store).
//
//   {
//     "url": "http://10.0.0.20:8650",
//     "token": ""
//   }
//
// Reading is strict: both keys are strings, a repeated key makes the file unreadable, other keys
// are ignored, and [url, token] is read as well.

#include <optional>
#include <string>
#include <string_view>

#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::aidi {

struct ServerFile {
    std::string url;
    std::string token;
    friend bool operator==(const ServerFile&, const ServerFile&) = default;
};

inline auto describe_json(json::Tag<ServerFile>) {
    return json::record<ServerFile>("ServerFile", json::field("url", &ServerFile::url),
                                    json::field("token", &ServerFile::token));
}

// The file's record, or the reader's sentence.
base::Result<ServerFile> read_server_file(std::string_view bytes);

// The file's text: pretty-printed, "token" written as "".
std::string server_file_text(std::string_view url);

// "The server address starts with http:// (e.g. http://10.0.0.20:8650)."
inline constexpr std::string_view kServerAddressText =
    "The server address starts with http:// (e.g. http://10.0.0.20:8650).";

// The address as it is stored: white space trimmed from both ends, then every trailing "/"
// removed. Refused with kServerAddressText unless it is empty or starts with "http://" or
// "https://" (case-sensitive).
base::Result<std::string> normalise_server_address(std::string_view url);

// Whether a token may travel to this address: https://, or plain http:// to this computer or to
// the local network, whose address is written as such: localhost, 127.0.0.0/8, 10.0.0.0/8,
// 172.16.0.0/12, 192.168.0.0/16, [::1] or [fc00::/7]. Over plain http the token travels
// unencrypted; a public address or any other host name could carry it past the local network.
bool token_may_go_to(std::string_view url);

}  // namespace ortle::aidi

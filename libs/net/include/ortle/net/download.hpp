#pragma once
// The one rule for everything the program downloads as a piece of itself (the update manifest,
// installers, plug-in packs): https, or plain http only from this computer ("localhost",
// "127.0.0.1") or from the one LAN host of a setting. The host of a plain address is its text
// as written, compared byte for byte: nothing is trimmed, case-folded or split off.
//
// Both clients allow 30 s to connect and 30 s of silence while an answer comes, with no limit on
// the whole transfer, follow at most 5 redirects and follow them only to https addresses (so a
// plain address cannot lead past the host rule).
//
//   auto client = net::http_download(url, rule);
//   if (!client) ...the sentence...; if (!*client) ...not a web address...
//   auto answer = (*client)->agent.send({.url = url, .body_limit = limit + 1});

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ortle/base/result.hpp"
#include "ortle/net/agent.hpp"

namespace ortle::net {

struct DownloadRule {
    std::string plain_http_host;        // the LAN host plain http may come from ("" for none)
    std::string plain_http_host_label;  // how sentences name it
    TlsSetup tls;                       // a test's own CA only
};

struct DownloadClient {
    DownloadClient(bool uses_tls, AgentSettings settings) : tls(uses_tls), agent(std::move(settings)) {}
    bool tls = false;
    Agent agent;
};

// The client for `address`: none when it is not an http:// or https:// address (another scheme,
// upper case in the scheme, a file path), or the sentence of a refused plain host.
base::Result<std::unique_ptr<DownloadClient>> http_download(std::string_view address, const DownloadRule& rule);

// The bytes at `address` (a web address under the rule, or a local file), at most `limit` of
// them; never more than limit + 1 bytes are read, and a local file is refused from its size.
base::Result<std::string> fetch_update_file(std::string_view address, std::size_t limit, const DownloadRule& rule);

}  // namespace ortle::net

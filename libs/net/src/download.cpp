/*
 * Decides where a download may come from and fetches small ones whole into memory. http_download()
 * checks the address and builds a client with the shared time and redirect limits;
 * fetch_update_file() goes through it first and reads a local file only when it yields no client
 * and the address has no "://". An empty pointer is thus a success meaning "not a web address",
 * apart from a refusal, which carries a sentence.
 */
#include "ortle/net/download.hpp"

#include <curl/curl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>

#include "ortle/base/safe_file.hpp"

namespace ortle::net {

namespace {

using namespace std::chrono_literals;

AgentSettings download_settings(const DownloadRule& rule) {
    AgentSettings settings;
    // Agent::send() takes zero as no limit on the whole transfer, so a large file on a slow line
    // can finish; the stall timeout is what ends a dead one.
    settings.timeout = 0ms;
    settings.connect_timeout = 30s;
    settings.stall_timeout = 30s;
    settings.max_redirects = 5;
    settings.redirects_https_only = true;
    settings.tls = rule.tls;
    return settings;
}

// Whether libcurl was built with its TLS layer (OpenSSL); the reason when not.
bool tls_available(std::string& why) {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info != nullptr && (info->features & CURL_VERSION_SSL) != 0) return true;
    why = "this libcurl has no TLS support";
    return false;
}

}  // namespace

base::Result<std::unique_ptr<DownloadClient>> http_download(std::string_view address, const DownloadRule& rule) {
    if (address.size() < 7) return std::unique_ptr<DownloadClient>();
    if (address.starts_with("http://")) {
        const std::string_view rest = address.substr(7);
        const std::string_view host = rest.substr(0, rest.find_first_of("/:"));
        const bool allowed =
            host == "localhost" || host == "127.0.0.1" || (!rule.plain_http_host.empty() && host == rule.plain_http_host);
        if (!allowed)
            return base::fail("Downloads over plain http only come from this PC or " + rule.plain_http_host_label +
                              ", not " + std::string(host) + "; use https.");
        return std::make_unique<DownloadClient>(false, download_settings(rule));
    }
    if (address.starts_with("https://")) {
        std::string why;
        if (!tls_available(why)) return base::fail("Secure connections aren't available: " + why);
        return std::make_unique<DownloadClient>(true, download_settings(rule));
    }
    return std::unique_ptr<DownloadClient>();
}

base::Result<std::string> fetch_update_file(std::string_view address, std::size_t limit, const DownloadRule& rule) {
    auto client = http_download(address, rule);
    if (!client) return base::fail(client.error());
    if (*client) {
        Request request;
        request.url = std::string(address);
        // One byte above the limit tells a full answer from one too large: with a limit of 100, a
        // body of 100 passes, one of 101 fails by its size, and a longer one arrives cut.
        request.body_limit = limit + 1;
        auto answer = (*client)->agent.send(request);
        if (!answer) return base::fail("Could not reach the update server: " + answer.error().text);
        // Checked before the size, so a long error page is reported by its status and not as an
        // update that is too large.
        if (answer->status >= 400)
            return base::fail("Could not reach the update server: the server answered with status " +
                              std::to_string(answer->status));
        if (answer->cut || answer->body.size() > limit) return base::fail("The update is larger than expected.");
        return std::move(answer->body);
    }
    if (address.find("://") != std::string_view::npos)
        return base::fail("Updates come only over https (or plain http from this PC or " + rule.plain_http_host_label +
                          ").");
    const std::string path(address);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return base::fail("Could not read " + path + ": " + base::os_error_text(errno));
    if (static_cast<std::uint64_t>(st.st_size) > limit) return base::fail("The update is larger than expected.");
    std::ifstream in(path, std::ios::binary);
    if (!in) return base::fail("Could not read " + path + ": " + base::os_error_text(errno));
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
    // The last piece is usually shorter than the buffer, which puts the stream in a failed state
    // although bytes arrived; gcount() keeps them from being lost.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
        // Catches a file that has grown since stat() gave its size.
        if (bytes.size() > limit) return base::fail("The update is larger than expected.");
    }
    // Only bad() means a read error here, as reaching the end also fails the stream.
    if (in.bad()) return base::fail("Could not read " + path + ": " + base::os_error_text(EIO));
    return bytes;
}

}  // namespace ortle::net

/*
 * Checks which addresses an update may be downloaded from and what a download returns or reports.
 * A rule names one host that may be used over plain http besides this computer; http_download
 * turns an address and the rule into a client, a null client or a refusal sentence, and
 * fetch_update_file goes on to read the file up to a limit. Loopback servers, plain and TLS, stand
 * in for the update server. The error sentences are compared in full in most places, so changing
 * their wording means changing these tests too.
 */
#include "ortle/net/download.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "loopback_server.hpp"
#include "ortle/base/safe_file.hpp"
#include "temp_folder.hpp"
#include "test_certificate.hpp"

namespace net = ortle::net;
namespace fs = std::filesystem;
using net::testing::LoopbackServer;
using net::testing::Reply;

namespace {

// The rule shared by the tests: the allowed plain http host, the words that name it in messages,
// and default TLS settings, which do not include the test certificate.
net::DownloadRule rule() { return {"studio.lan", "the studio server", {}}; }

std::string plain_refusal(std::string_view host) {
    return "Downloads over plain http only come from this PC or the studio server, not " + std::string(host) +
           "; use https.";
}

}  // namespace

TEST(DownloadRule, EachAddressGetsThePlainClientTheTlsClientNothingOrTheSentence) {
    struct Case {
        std::string_view address;
        // Refused means an error, None a successful result holding a null client, and Plain or Tls
        // a client with its tls flag set to match.
        enum { Plain, Tls, None, Refused } outcome;
        std::string_view host;  // named by the refusal
    } cases[] = {
        {"http://localhost:8080/updates/latest.json", Case::Plain, ""},
        {"http://127.0.0.1/x", Case::Plain, ""},
        {"http://studio.lan:81/x", Case::Plain, ""},
        {"http://LOCALHOST/x", Case::Refused, "LOCALHOST"},
        {"http://127.0.0.10/x", Case::Refused, "127.0.0.10"},
        {"http://127.0.0.1.example.com/x", Case::Refused, "127.0.0.1.example.com"},
        {"http://user@localhost/x", Case::Refused, "user@localhost"},
        {"http:// localhost/x", Case::Refused, " localhost"},
        {"http://Studio.lan/x", Case::Refused, "Studio.lan"},
        {"http://", Case::Refused, ""},
        {"https://example.com/a", Case::Tls, ""},
        {"HTTP://localhost/x", Case::None, ""},
        {"ftp://localhost/x", Case::None, ""},
        {"/tmp/latest.json", Case::None, ""},
        {"http:/", Case::None, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address));
        auto client = net::http_download(c.address, rule());
        if (c.outcome == Case::Refused) {
            ASSERT_FALSE(client);
            EXPECT_EQ(client.error(), plain_refusal(c.host));
            continue;
        }
        ASSERT_TRUE(client) << client.error();
        if (c.outcome == Case::None) {
            EXPECT_EQ(*client, nullptr);
            continue;
        }
        ASSERT_NE(*client, nullptr);
        EXPECT_EQ((*client)->tls, c.outcome == Case::Tls);
        const auto& s = (*client)->agent.settings();
        EXPECT_EQ(s.connect_timeout, std::chrono::seconds(30));
        EXPECT_EQ(s.stall_timeout, std::chrono::seconds(30));
        EXPECT_EQ(s.timeout.count(), 0);
        EXPECT_EQ(s.max_redirects, 5u);
        // Up to five redirects are followed, but only to https addresses, so a download cannot be
        // led from https to plain http.
        EXPECT_TRUE(s.redirects_https_only);
    }
    // No LAN host set: only this computer.
    auto none = net::http_download("http://studio.lan/x", net::DownloadRule{"", "no other host", {}});
    ASSERT_FALSE(none);
}

TEST(DownloadRule, FetchReadsUpToTheLimitAndNamesWhatWentWrong) {
    LoopbackServer server;
    const std::string body(1000, 'b');
    server.answer("GET", "/exact", {.body = body});
    // One byte more than the limit of 1000 used below, while /exact fills that limit to the last
    // byte.
    server.answer("GET", "/over", {.body = body + "!"});
    server.answer("GET", "/to-plain", {.status = 302, .body = "", .headers = {{"Location", server.url("/exact")}}});
    const std::string local = server.url("/exact", "localhost");

    auto exact = net::fetch_update_file(local, 1000, rule());
    ASSERT_TRUE(exact) << exact.error();
    EXPECT_EQ(*exact, body);
    // Too large is an error of its own; the first 1000 bytes are not handed out as if they were
    // the file.
    EXPECT_EQ(net::fetch_update_file(server.url("/over"), 1000, rule()).error(), "The update is larger than expected.");
    EXPECT_EQ(net::fetch_update_file(server.url("/missing"), 1000, rule()).error(),
              "Could not reach the update server: the server answered with status 404");
    // A redirect from a plain address to another plain one is not followed.
    auto redirected = net::fetch_update_file(server.url("/to-plain"), 1000, rule());
    ASSERT_FALSE(redirected);
    EXPECT_TRUE(redirected.error().starts_with("Could not reach the update server: ")) << redirected.error();
    // For this address http_download gives a null client. It still looks like a web address, so
    // the fetch answers with a sentence about the allowed kinds instead of trying to open a local
    // file of that name.
    EXPECT_EQ(net::fetch_update_file("HTTP://localhost/x", 1000, rule()).error(),
              "Updates come only over https (or plain http from this PC or the studio server).");
    EXPECT_EQ(net::fetch_update_file("http://example.com/x", 1000, rule()).error(), plain_refusal("example.com"));
}

TEST(DownloadRule, HttpsGoesThroughTheTestCaAndRefusesARedirectToPlainHttp) {
    const auto& cert = net::testing::test_certificate();
    if (!cert) GTEST_SKIP() << "no openssl program";
    LoopbackServer plain;
    plain.answer("GET", "/file", {.body = "plain"});
    LoopbackServer secure(cert->server);
    secure.answer("GET", "/file", {.body = "secure bytes"});
    // Points from the TLS server to the plain one on localhost. That host would be allowed if
    // asked for directly, so the failure comes from the redirect rule and not from the host.
    secure.answer("GET", "/down", {.status = 301, .body = "", .headers = {{"Location", plain.url("/file", "localhost")}}});
    net::DownloadRule tls_rule = rule();
    // Makes the test certificate acceptable for this copy of the rule; the last check uses the
    // unchanged rule and must fail.
    tls_rule.tls.test_ca_file = cert->ca_file;

    auto fetched = net::fetch_update_file(secure.url("/file", "localhost"), 100, tls_rule);
    ASSERT_TRUE(fetched) << fetched.error();
    EXPECT_EQ(*fetched, "secure bytes");
    auto down = net::fetch_update_file(secure.url("/down", "localhost"), 100, tls_rule);
    ASSERT_FALSE(down);
    EXPECT_TRUE(down.error().starts_with("Could not reach the update server: ")) << down.error();
    // The plain server saw no request, so the redirect was refused before it was followed and not
    // after the file had been fetched.
    EXPECT_EQ(plain.count("GET", "/file"), 0u);
    // Without the test CA the system's store does not know the certificate.
    EXPECT_FALSE(net::fetch_update_file(secure.url("/file", "localhost"), 100, rule()));
}

TEST(DownloadRule, ALocalFileIsRefusedFromItsSizeAndAMissingOneIsNamed) {
    ortle::base::testing::TempFolder temp("download_local");
    const fs::path file = temp.path / "setup.run";
    // The stream is a temporary that closes at the end of this statement, so the 64 bytes are on
    // disk before they are read.
    std::ofstream(file, std::ios::binary) << std::string(64, 'x');
    auto read = net::fetch_update_file(file.string(), 64, rule());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->size(), 64u);
    // The limit counts for local files as for downloads: 64 bytes pass a limit of 64 and fail one
    // of 63, with the same sentence.
    EXPECT_EQ(net::fetch_update_file(file.string(), 63, rule()).error(), "The update is larger than expected.");
    const fs::path missing = temp.path / "none.run";
    // The message joins the path as given with the system's text for ENOENT, taken from the same
    // helper so that the test does not depend on its wording.
    EXPECT_EQ(net::fetch_update_file(missing.string(), 64, rule()).error(),
              "Could not read " + missing.string() + ": " + ortle::base::os_error_text(ENOENT));
}

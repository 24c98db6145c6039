/*
 * Compares the table of compressed files built into the program with the folder it was made from,
 * then tests how its entries are served to the page. Lookup by path, decoding and the content type
 * meet in serve_asset, which returns either the bytes with their type or a sentence saying why
 * not. The remaining tests cover which addresses count as the app's own and how a hub's address
 * becomes the one extra origin in the page's content policy. The first two tests read the source
 * folder at run time, so it must still be on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bridge/assets.hpp"
#include "bridge/embedded_assets.hpp"
#include "file_bytes.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

namespace asset_table_test {

using namespace ortle::desktop::bridge;
namespace fs = std::filesystem;
namespace bt = ortle::base::testing;

namespace {

std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace

// The sets are compared whole, so a file missing from the table fails just as an entry whose file
// is gone. generic_string() gives forward slashes on any platform, as the table's paths have.
TEST(AssetTable, HoldsEveryFileOfItsFolderAndThePage) {
    const fs::path source{std::string(embedded_assets_source())};
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(source))
        if (entry.is_regular_file()) files.insert("/" + fs::relative(entry.path(), source).generic_string());
    std::set<std::string> table;
    for (const auto& entry : embedded_assets()) table.insert(std::string(entry.path));
    EXPECT_EQ(table, files);
    EXPECT_TRUE(table.contains("/index.html"));
}

// An outside decoder gives a second opinion: the stored stream is checked against the source file
// without the program's own decoding, and only then is serve_asset held to the same bytes.
TEST(AssetTable, EveryEntryDecodedByDebiansBrotliIsItsSourceAndWhatTheSchemeServes) {
    const auto brotli = bt::find_program("brotli");
    if (!brotli) GTEST_SKIP() << "brotli (Debian's brotli package) is not installed";
    bt::TempFolder temp("assets");
    const fs::path source{std::string(embedded_assets_source())};
    int n = 0;
    for (const auto& entry : embedded_assets()) {
        // Files are named by number because entry paths contain slashes. The counter moves on in
        // the next line, so a stream and its decoded file share one number.
        const fs::path stream = temp.path / (std::to_string(n) + ".br");
        const fs::path decoded = temp.path / std::to_string(n++);
        ASSERT_TRUE(bt::write_file_bytes(stream, std::span(entry.data, entry.size)));
        ASSERT_EQ(bt::run_program(*brotli, {"-d", "-f", "-o", decoded, stream}), 0) << entry.path;
        // The leading slash must go: joining a folder with an absolute path would discard the
        // folder.
        const auto original = as_text(bt::read_file_bytes(source / std::string(entry.path.substr(1))));
        EXPECT_EQ(as_text(bt::read_file_bytes(decoded)), original) << entry.path;
        auto served = serve_asset(embedded_assets(), entry.path);
        ASSERT_TRUE(served) << served.error();
        EXPECT_EQ(served->bytes, original) << entry.path;
        EXPECT_EQ(served->content_type, content_type_for(entry.path));
    }
    // Guards against an empty table, with which the loop would pass without checking anything.
    EXPECT_GT(n, 0);
}

// Paths are matched exactly: case counts, the leading slash is required and dot segments are not
// resolved, even where they would lead to the page. Only "/" is an alias.
TEST(AssetTable, UnknownPathsAreRefusedAndTheRootIsThePage) {
    for (const auto path : {"/missing.js", "/index.html/", "index.html", "/INDEX.HTML", "/assets/", "",
                            "/../index.html", "/assets/../index.html"}) {
        auto served = serve_asset(embedded_assets(), path);
        ASSERT_FALSE(served) << path;
        EXPECT_EQ(served.error(), "No such file in the program: " + std::string(path));
    }
    auto root = serve_asset(embedded_assets(), "/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->bytes, serve_asset(embedded_assets(), "/index.html")->bytes);
    EXPECT_EQ(root->content_type, "text/html; charset=utf-8");
}

// The last field is the decoded size. The stream decodes to 2 bytes, so a table that states 1 or 3
// is refused just like a stream missing its last 2 bytes.
TEST(AssetTable, ADamagedStreamIsRefused) {
    static const unsigned char kPage[] = {0x8f, 0x00, 0x80, 0x68, 0x69, 0x03};  // "hi", from brotli -c
    const AssetEntry good[] = {{"/index.html", kPage, sizeof kPage, 2}};
    ASSERT_TRUE(serve_asset(good, "/index.html"));
    EXPECT_EQ(serve_asset(good, "/index.html")->bytes, "hi");
    const AssetEntry cut[] = {{"/index.html", kPage, sizeof kPage - 2, 2}};
    const AssetEntry longer[] = {{"/index.html", kPage, sizeof kPage, 1}};
    const AssetEntry shorter[] = {{"/index.html", kPage, sizeof kPage, 3}};
    // The arrays decay to pointers in this list and lose their length, so the span is rebuilt with
    // its one entry.
    for (const auto* table : {cut, longer, shorter}) {
        auto served = serve_asset(std::span(table, 1), "/index.html");
        ASSERT_FALSE(served);
        EXPECT_EQ(served.error(), "The program's copy of /index.html is damaged.");
    }
}

// Case is ignored, as .PNG shows, and a dot in a folder name does not start an extension:
// "/assets.d/noext" gets the general type.
TEST(AssetTable, TypesFollowTheExtension) {
    struct Case {
        const char* path;
        std::string_view type;
    };
    const Case cases[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/assets/index-DjmZ-UNV.js", "text/javascript; charset=utf-8"},
        {"/assets/index-bEmXf00_.css", "text/css; charset=utf-8"},
        {"/assets/knob-12345678.PNG", "image/png"},
        {"/assets/wood-12345678.webp", "image/webp"},
        {"/assets/tab-12345678.woff", "font/woff"},
        {"/assets/noext", "application/octet-stream"},
        {"/assets.d/noext", "application/octet-stream"},
        {"/assets/x.unknown", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

// Scheme and host must match in full. A longer host that merely begins with "app" is refused, and
// so is the right host with a port.
TEST(AssetTable, OnlyTheAppsOwnOriginIsTheApp) {
    struct Case {
        const char* uri;
        bool app;
    };
    const Case cases[] = {
        {"tunvale://app/index.html", true},
        {"tunvale://app/index.html#mixer", true},
        {"tunvale://app", true},
        {"tunvale://app.evil/index.html", false},
        {"tunvale://app:80/index.html", false},
        {"tunvale://application/", false},
        {"https://app/index.html", false},
        {"about:blank", false},
        {"file:///etc/passwd", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_app_address(c.uri), c.app) << c.uri;
}

// https becomes wss and http becomes ws; the port is kept, while path, query and fragment are
// dropped. The result is pasted into a policy where a semicolon ends a directive and a space
// separates sources, so an address with such characters yields no origin at all.
TEST(AssetTable, ThePolicyAdmitsTheHubsLiveSocketOriginAlone) {
    struct Case {
        const char* address;
        const char* origin;
    };
    const Case cases[] = {
        {"https://hub.example", "wss://hub.example"},
        {"https://hub.example:8443/api/v1", "wss://hub.example:8443"},
        {"http://127.0.0.1:8123", "ws://127.0.0.1:8123"},
        {"http://[::1]:9000/x?y#z", "ws://[::1]:9000"},
        {"https://hub.example; script-src *", ""},
        {"https://a'b", ""},
        {"https://", ""},
        {"ftp://hub.example", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(socket_origin_of(c.address), c.origin) << c.address;

    // Without an origin the policy is the constant one, unchanged.
    EXPECT_EQ(content_security_policy(""), std::string(kContentSecurityPolicy));
    const std::string policy = content_security_policy("wss://hub.example:8443");
    EXPECT_EQ(policy,
              "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; font-src 'self' data:; "
              "connect-src 'self' wss://hub.example:8443; object-src 'none'; base-uri 'none'");
}

}  // namespace asset_table_test

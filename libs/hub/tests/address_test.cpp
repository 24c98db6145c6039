/*
 * Pins down how item ids, idempotency keys and Hub addresses are checked and taken apart. The
 * tests pass texts from both sides of each rule straight to the functions and compare the exact
 * value or the exact error. The last test needs a client, because strip_api_version takes the base
 * address from one, but it scripts no answers for it.
 */
#include "ortle/hub/address.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hub_fakes.hpp"

namespace ortle::hub {
namespace {

// `n` counts pieces, not bytes: times("é", 200) is 400 bytes long.
std::string times(std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

TEST(CheckItemId, OneToTwoHundredCharactersGivenBackEncoded) {
    EXPECT_EQ(check_item_id("s-1").value(), "s-1");
    EXPECT_EQ(check_item_id("a/b c").value(), "a%2Fb%20c");
    // The limit of 200 is in characters, so these 400 bytes pass while 201 plain letters are
    // refused below.
    EXPECT_TRUE(check_item_id(times("é", 200))) << "200 characters of two bytes each";
    EXPECT_EQ(check_item_id(times("é", 200)).value(), times("%C3%A9", 200));
    // Three dots, or a dot before a letter, are ordinary ids. "." and ".." are refused below,
    // since a URL path treats them as steps and not as names.
    EXPECT_EQ(check_item_id("...").value(), "...");
    EXPECT_EQ(check_item_id(".a").value(), ".a");
    for (const std::string& bad :
         {std::string(), times("é", 201), times("a", 201), std::string("a\xff"), std::string("."), std::string("..")}) {
        auto refused = check_item_id(bad);
        ASSERT_FALSE(refused) << bad.size();
        EXPECT_EQ(refused.error(), hub_error("invalid", "invalid_request", "No such item."));
    }
}

TEST(CheckIdempotencyKey, TheUuidPatternInEitherCase) {
    for (const char* good : {"123e4567-e89b-12d3-a456-426614174000", "123E4567-E89B-12D3-A456-426614174000",
                             "ffffffff-ffff-ffff-ffff-ffffffffffff"}) {
        // The key comes back with the case it was given.
        EXPECT_EQ(check_idempotency_key(good).value(), good);
    }
    // In order: a digit short, wrapped in braces, the first hyphen one place late, a letter that
    // is no hex digit, a digit too many, and empty.
    for (const char* bad : {"123e4567-e89b-12d3-a456-42661417400", "{123e4567-e89b-12d3-a456-426614174000}",
                            "123e4567e-89b-12d3-a456-426614174000", "123e4567-e89b-12d3-a456-42661417400g",
                            "123e4567-e89b-12d3-a456-4266141740000", ""}) {
        auto refused = check_idempotency_key(bad);
        ASSERT_FALSE(refused) << bad;
        EXPECT_EQ(refused.error(),
                  hub_error("invalid", "invalid_request",
                            "An idempotency key is a UUID (crypto.randomUUID()); reuse it when retrying the same request."));
    }
}

TEST(LocalHubPort, OnlyPlainHttpToThisComputer) {
    struct Case {
        std::string address;
        std::optional<std::uint16_t> port;
    };
    // No port means 80, but a colon with nothing after it is refused, as are a number above 65535
    // and trailing letters. Scheme and host must match in lower case, and the host is compared
    // whole, so "localhost.example" is not taken for localhost.
    const std::vector<Case> cases = {
        {"http://localhost", 80},
        {"http://127.0.0.1:8787/v1", 8787},
        {"http://[::1]:9000", 9000},
        {"http://[::1]", 80},
        {"http://[::1]/v1", 80},
        {"http://localhost:+8080/x", 8080},
        {"http://localhost:65535", 65535},
        {"http://localhost:", std::nullopt},
        {"https://localhost", std::nullopt},
        {"http://LOCALHOST", std::nullopt},
        {"HTTP://localhost", std::nullopt},
        {"http://localhost:70000", std::nullopt},
        {"http://localhost:80a", std::nullopt},
        {"http://10.0.0.5:8787", std::nullopt},
        {"http://localhost.example:80", std::nullopt},
        {"localhost:8787", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(local_hub_port(c.address), c.port) << c.address;
}

TEST(HubOrigin, SchemeAndAuthorityAsWritten) {
    EXPECT_EQ(hub_origin("https://10.0.0.5:8443/hub-api/v1"), "https://10.0.0.5:8443");
    EXPECT_EQ(hub_origin("localhost:8787/v1"), "http://localhost:8787");
    EXPECT_EQ(hub_origin("HTTPS://Hub.Example:443"), "HTTPS://Hub.Example:443");
    EXPECT_EQ(hub_origin("http://a/b://c"), "http://a");
    EXPECT_EQ(hub_origin(""), "http://");
}

TEST(StripApiVersion, TheRootBelowV1ElseTheOrigin) {
    const auto store = std::make_shared<testing::MemorySessionStore>();
    const auto transport = std::make_shared<testing::ScriptedTransport>();
    const auto root = [&](const std::string& base) {
        return strip_api_version(*new_hub_client_with(base, transport, store));
    };
    // A last segment "v1" is taken off, with or without a slash behind it, and the path before it
    // stays. With another ending, such as "/api" or "/v2", the whole path goes and the origin is
    // left.
    EXPECT_EQ(root("http://localhost:8787/v1"), "http://localhost:8787");
    EXPECT_EQ(root("http://localhost:8787/api"), "http://localhost:8787");
    EXPECT_EQ(root("https://hub.example/hub-api/v1/"), "https://hub.example/hub-api");
    EXPECT_EQ(root("https://hub.example/hub-api/v2"), "https://hub.example");
}

}  // namespace
}  // namespace ortle::hub

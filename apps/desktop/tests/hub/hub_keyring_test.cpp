// The Hub sign-in kept in the Secret Service: each test runs its own session bus with
// gnome-keyring (empty password) and checks the entries with secret-tool.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "app/credentials.hpp"
#include "app/process.hpp"
#include "hub/credential_session_store.hpp"
#include "hub_rig.hpp"
#include "loopback_server.hpp"
#include "session_keyring.hpp"
#include "ortle/hub/address.hpp"

namespace ortle::desktop::hub_keyring_test {
namespace {

using net::testing::LoopbackServer;
using testing::HubRig;
using testing::Keyring;

// Checks how a Hub sign-in is written to, restored from and deleted out of a real keyring, and
// what happens when there is none. The fixture's loopback server plays the Hub with fixed tokens,
// so a token found in the keyring tells which call stored it. Each call of keyring_parts() makes a
// new store object, so a second rig on the same address can know the sign-in only through the
// keyring. The last test points the whole process at a bus that isn't there, so it belongs after
// the tests that need the keyring.
HubParts keyring_parts() {
    auto parts = HubRig::no_extras();
    parts.store = std::make_shared<CredentialSessionStore>(secret_service_store());
    return parts;
}

// One bus and keyring for the test program: GDBus keeps its connection to the first bus it
// reaches for as long as the process lives. Every test has a server of its own, so an origin of
// its own.
struct KeptSignIn : ::testing::Test {
    Keyring& keyring = testing::program_keyring();
    LoopbackServer server;
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so a machine without these
        // tools reports skipped tests, not failed ones.
        if (!keyring.running) GTEST_SKIP() << "no gnome-keyring, secret-tool or dbus-run-session here";
        server.answer("GET", "/v1/health", {.body = R"({"capabilities":["accounts"]})"});
        // The /v2 answers serve the one test that reaches this origin under another path. There is
        // no /v2 login, because that test has to find the sign-in already stored.
        server.answer("GET", "/v2/health", {.body = R"({"capabilities":["accounts"]})"});
        // The expiry lies far ahead, so no access token runs out by age while a test is running.
        server.answer("POST", "/v1/auth/login",
                      {.body = R"({"account":{"id":"u-1"},"accessToken":"a1","refreshToken":"r-login","accessExpiresAt":"2999-01-01T00:00:00Z"})"});
        for (const char* path : {"/v1/auth/refresh", "/v2/auth/refresh"})
            server.answer("POST", path,
                          {.body = R"({"account":{"id":"u-1"},"accessToken":"a2","refreshToken":"r-refreshed","accessExpiresAt":"2999-01-01T00:00:00Z"})"});
        server.answer("POST", "/v1/auth/logout", {.status = 204});
    }
    // The key the entries are kept under. hub_origin drops the path, so /v1 and /v2 on this server
    // give the same key.
    std::string origin() const { return hub::hub_origin(server.url("/v1")); }
};

TEST_F(KeptSignIn, SigningInKeepsTheTokenUnderTheOrigin) {
    HubRig rig({}, keyring_parts());
    rig.use_address(server.url("/v1"));
    ASSERT_TRUE(rig.call("hub_login", R"({"email":"a@example.org","password":"pw"})").ok);
    EXPECT_EQ(keyring.lookup("Tunvale Hub", origin()), "r-login");

    // The next run restores it without the password.
    HubRig next({}, keyring_parts());
    next.use_address(server.url("/v1"));
    EXPECT_NE(next.call("hub_status").json.find(R"("signedIn":false)"), std::string::npos);
    EXPECT_EQ(next.call("hub_session"), (Outcome{true, R"({"account":{"id":"u-1"},"accessExpiresAt":"2999-01-01T00:00:00Z"})"}));
    // The refresh answer carries a new refresh token and the entry has to follow it, or the next
    // run would start from the token of the login.
    EXPECT_EQ(keyring.lookup("Tunvale Hub", origin()), "r-refreshed");
}

TEST_F(KeptSignIn, MovesTheOlderEntryAndLogoutDeletesBoth) {
    keyring.plant("Ortle Hub", origin(), "r-old");
    HubRig rig({}, keyring_parts());
    rig.use_address(server.url("/v1"));
    ASSERT_TRUE(rig.call("hub_session").ok);
    const auto refresh = server.requests();
    ASSERT_FALSE(refresh.empty());
    // The last request so far is the refresh, and its body shows that the token came from the
    // older entry.
    EXPECT_NE(refresh.back().body.find("r-old"), std::string::npos);
    EXPECT_EQ(keyring.lookup("Tunvale Hub", origin()), "r-refreshed");
    EXPECT_EQ(keyring.lookup("Ortle Hub", origin()), std::nullopt);

    // Planted again beside the newer entry, so that logout has two to delete. One left behind
    // would be picked up as a sign-in, as the first half of this test shows.
    keyring.plant("Ortle Hub", origin(), "r-old-again");
    EXPECT_EQ(rig.call("hub_logout"), (Outcome{true, "null"}));
    EXPECT_EQ(keyring.lookup("Tunvale Hub", origin()), std::nullopt);
    EXPECT_EQ(keyring.lookup("Ortle Hub", origin()), std::nullopt);
}

TEST_F(KeptSignIn, OneEntryPerOrigin) {
    LoopbackServer other;
    other.answer("GET", "/v1/health", {.body = R"({"capabilities":["accounts"]})"});
    other.answer("POST", "/v1/auth/login",
                 {.body = R"({"account":{"id":"u-2"},"accessToken":"b1","refreshToken":"r-other","accessExpiresAt":"2999-01-01T00:00:00Z"})"});
    HubRig first({}, keyring_parts());
    first.use_address(server.url("/v1"));
    HubRig second({}, keyring_parts());
    second.use_address(other.url("/v1"));
    ASSERT_TRUE(first.call("hub_login", R"({"email":"a@example.org","password":"pw"})").ok);
    ASSERT_TRUE(second.call("hub_login", R"({"email":"b@example.org","password":"pw"})").ok);
    // Both logins are done before either lookup, so a store with a single entry for all origins
    // would fail here.
    EXPECT_EQ(keyring.lookup("Tunvale Hub", origin()), "r-login");
    EXPECT_EQ(keyring.lookup("Tunvale Hub", hub::hub_origin(other.url("/v1"))), "r-other");

    // Another path on the first origin shares its entry.
    HubRig same_origin({}, keyring_parts());
    same_origin.use_address(server.url("/v2"));
    EXPECT_TRUE(same_origin.call("hub_session").ok);
    EXPECT_EQ(server.count("POST", "/v2/auth/refresh"), 1u);
    EXPECT_EQ(keyring.lookup("Tunvale Hub", origin()), "r-refreshed");
}

TEST(NoKeyring, WarnsOnceAndKeepsTheSignInInMemory) {
    testing::stop_program_keyring();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    ::unsetenv("DISPLAY");
    // Comes after the change of environment, so that the next attempt to connect reads the new bus
    // address.
    disconnect_secret_service();
    std::vector<std::string> warnings;
    std::mutex mutex;
    auto parts = HubRig::no_extras();
    // The callback holds references to warnings and mutex, so both are declared before the parts
    // and the rig that keep the store, and outlive them.
    parts.store = std::make_shared<CredentialSessionStore>(secret_service_store(), [&](const std::string& line) {
        std::lock_guard lock(mutex);
        warnings.push_back(line);
    });
    LoopbackServer server;
    server.answer("GET", "/v1/health", {.body = R"({"capabilities":["accounts"]})"});
    server.answer("POST", "/v1/auth/login",
                  {.body = R"({"account":{"id":"u-1"},"accessToken":"a1","refreshToken":"secret-r1","accessExpiresAt":"2999-01-01T00:00:00Z"})"});
    HubRig rig({}, parts);
    rig.use_address(server.url("/v1"));
    ASSERT_TRUE(rig.call("hub_login", R"({"email":"a@example.org","password":"pw"})").ok);
    // The second login gives the store a second token it can't keep; the single warning expected
    // below covers both.
    ASSERT_TRUE(rig.call("hub_login", R"({"email":"a@example.org","password":"pw"})").ok);
    // This server has no answer for a refresh, so the session has to come from what the rig
    // already holds in memory.
    EXPECT_EQ(rig.call("hub_session"), (Outcome{true, R"({"account":{"id":"u-1"},"accessExpiresAt":"2999-01-01T00:00:00Z"})"}));
    ASSERT_EQ(warnings.size(), 1u);
    const std::string start = "tunvale: the Hub sign-in can't be kept for next time (no keyring: ";
    // The reason inside the brackets depends on the system, so only the text around it is
    // compared.
    EXPECT_EQ(warnings[0].substr(0, start.size()), start);
    EXPECT_EQ(warnings[0].back(), ')');
    EXPECT_EQ(warnings[0].find("secret-r1"), std::string::npos);
    disconnect_secret_service();
}

}  // namespace
}  // namespace ortle::desktop::hub_keyring_test

// Browsing and hub_call against the loopback Hub double: the requests they send, the answers
// passed on as they came, and the arguments refused before anything is sent.

#include <gtest/gtest.h>

#include "hub_rig.hpp"
#include "loopback_server.hpp"
#include "ortle/hub/error.hpp"

namespace ortle::desktop::hub_browse_test {
namespace {

using net::testing::LoopbackServer;
using net::testing::Reply;
using testing::HubRig;

// Each test gets a fresh server and rig. The server is declared first because the constructor
// needs its address, and so it also outlives the rig on destruction.
struct Browsing : ::testing::Test {
    LoopbackServer server;
    HubRig rig;
    Browsing() {
        rig.use_address(server.url("/v1"));
        server.answer("GET", "/v1/health", {.body = R"({"capabilities":["profiles"]})"});
    }
    // The requests other than the local Hub's health probe.
    std::vector<std::string> sent() const {
        // Leaving the probe out keeps the expected lists the same whether or not a command had to
        // ask for the Hub's health first.
        std::vector<std::string> out;
        for (const auto& r : server.requests())
            if (r.target != "/v1/health") out.push_back(r.method + " " + r.target);
        return out;
    }
};

TEST_F(Browsing, SendsThePathAndQueryPairsInOrder) {
    // 200 letters of two UTF-8 bytes each, 400 bytes in all. This id is accepted while 201 plain
    // letters are refused further down, so the limit counts characters and not bytes.
    const std::string e200 = [] {
        std::string s;
        for (int i = 0; i < 200; ++i) s += "\xc3\xa9";
        return s;
    }();
    // Each byte is escaped on its own, so one letter becomes six characters and the whole id 1200.
    const std::string e200_encoded = [] {
        std::string s;
        for (int i = 0; i < 200; ++i) s += "%C3%A9";
        return s;
    }();
    struct Case {
        std::string command;
        std::string args;
        std::string target;
    };
    // An offset of 0 is sent, but null members and an empty q are left out. The pairs of a song
    // query come in a fixed order whatever the order of the arguments: sort, q, limit, offset goes
    // out as q, sort, offset, limit. Unknown members such as mood are dropped.
    const Case cases[] = {
        {"hub_forums", "{}", "/v1/forums"},
        {"hub_forums", R"({"offset":0,"limit":12})", "/v1/forums?offset=0&limit=12"},
        {"hub_forums", R"({"offset":null,"limit":4294967295})", "/v1/forums?limit=4294967295"},
        {"hub_artists", R"({"q":""})", "/v1/artists"},
        {"hub_artists", R"({"q":" a b ","offset":24})", "/v1/artists?q=%20a%20b%20&offset=24"},
        {"hub_threads", R"({"forumId":"f 1","limit":5})", "/v1/threads?forumId=f%201&limit=5"},
        {"hub_songs", "{}", "/v1/songs"},
        {"hub_songs", R"({"query":null})", "/v1/songs"},
        {"hub_songs", R"({"query":{}})", "/v1/songs"},
        {"hub_songs", R"({"query":{"sort":"title","q":"x","limit":3,"offset":6,"mood":"sad"}})",
         "/v1/songs?q=x&sort=title&offset=6&limit=3"},
        {"hub_songs", R"({"query":{"instrument":"Bass","difficulty":0,"artistId":"a-1","tuning":"E A D G"}})",
         "/v1/songs?instrument=Bass&tuning=E%20A%20D%20G&difficulty=0&artistId=a-1"},
        {"hub_thread", R"({"id":"a/b c"})", "/v1/threads/a%2Fb%20c"},
        {"hub_artist", R"({"id":"x.y_z~-1"})", "/v1/artists/x.y_z~-1"},
        {"hub_song", R"({"id":")" + e200 + R"("})", "/v1/songs/" + e200_encoded},
        {"hub_call", R"({"op":{"op":"profile","id":"u 1"}})", "/v1/profiles/u%201"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " " + c.args);
        // Without this the list compared below would still hold the requests of the earlier cases.
        server.clear_requests();
        const auto outcome = rig.call(c.command, c.args);
        EXPECT_FALSE(outcome.ok);  // nothing routed: the Hub's 404 comes back as its error
        EXPECT_NE(outcome.json.find(R"("status":404)"), std::string::npos) << outcome.json;
        // The whole list is compared, so a repeated or additional request fails the case as well
        // as a wrong target.
        EXPECT_EQ(sent(), std::vector<std::string>{"GET " + c.target});
    }
}

TEST_F(Browsing, PassesAnswersOnUnchanged) {
    // One body of each JSON shape, because the command must not expect an object: a bare number or
    // null is passed on too.
    for (const std::string body : {R"({"demo":false,"items":[{"id":"s1"}],"nextOffset":null,"total":1})", R"([1,"two"])",
                                   R"("text")", "12.5", "null"}) {
        SCOPED_TRACE(body);
        // Answering the same route again replaces the previous body.
        server.answer("GET", "/v1/songs/s1", {.body = body});
        EXPECT_EQ(rig.call("hub_song", R"({"id":"s1"})"), (Outcome{true, body}));
    }
}

TEST_F(Browsing, RefusesBeforeSendingOrStarting) {
    // This error is an object with members, while a refused argument is a plain JSON string; hence
    // the escaped opening quote in the other expectations.
    const std::string no_such_item = hub::hub_error_json(hub::no_such_item_error());
    const std::string refused_query = "invalid args `query` for command `hub_songs`: ";
    struct Case {
        std::string command;
        std::string args;
        std::string starts;  // the answer's start
    };
    // The values sit just past the limits: 201 characters for an id, and 4294967296, one more than
    // an unsigned 32-bit number holds.
    const Case cases[] = {
        {"hub_song", R"({"id":""})", no_such_item},
        {"hub_thread", R"({"id":")" + std::string(201, 'a') + R"("})", no_such_item},
        {"hub_artist", "{}", "\"invalid args `id` for command `hub_artist`: command hub_artist missing required key id\""},
        {"hub_songs", R"({"query":{"difficulty":-1}})", "\"" + refused_query},
        {"hub_songs", R"({"query":{"difficulty":1.5}})", "\"" + refused_query},
        {"hub_songs", R"({"query":{"difficulty":4294967296}})", "\"" + refused_query},
        {"hub_songs", R"({"query":{"difficulty":"3"}})", "\"" + refused_query},
        {"hub_songs", R"({"query":"rock"})", "\"" + refused_query + "invalid type: string \\\"rock\\\", expected struct SongQuery"},
        {"hub_forums", R"({"limit":-3})", "\"invalid args `limit` for command `hub_forums`: "},
        {"hub_artists", R"({"q":5})", "\"invalid args `q` for command `hub_artists`: "},
        {"hub_call", R"({"op":{"op":"noSuchOperation"}})", "\"invalid args `op` for command `hub_call`: "},
        {"hub_call", R"({"op":{"op":"profile"}})", "\"invalid args `op` for command `hub_call`: missing field `id`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " " + c.args);
        const auto outcome = rig.call(c.command, c.args);
        EXPECT_FALSE(outcome.ok);
        // Only the start is compared, so the wording after it is free; an answer shorter than the
        // expected start still fails.
        EXPECT_EQ(outcome.json.substr(0, c.starts.size()), c.starts) << outcome.json;
    }
    // This reads the full list and not sent(), which would hide a health probe.
    EXPECT_TRUE(server.requests().empty());  // not even the local Hub's probe
}

TEST_F(Browsing, ThisComputerAnsweringIsNotManaged) {
    // Members of the wrong kind are dropped one by one and do not fail the status: the version -1
    // becomes null, and the 3 vanishes from the capabilities while its neighbours stay.
    server.answer("GET", "/v1/health", {.body = R"({"mode":"local-demo","apiVersion":-1,"capabilities":["accounts",3,"uploads"]})"});
    const auto status = rig.call("hub_status");
    EXPECT_EQ(status, (Outcome{true, R"({"reachable":true,"url":")" + server.url("/v1") +
                                         R"(","mode":"local-demo","apiVersion":null,"capabilities":["accounts","uploads"],"managed":false,"signedIn":false,"message":null})"}));
    // The second call must ask the Hub again to see this answer. A missing capabilities member
    // gives an empty list.
    server.answer("GET", "/v1/health", {.body = R"({"mode":3,"apiVersion":1.5})"});
    EXPECT_EQ(rig.call("hub_status"), (Outcome{true, R"({"reachable":true,"url":")" + server.url("/v1") +
                                                         R"(","mode":null,"apiVersion":null,"capabilities":[],"managed":false,"signedIn":false,"message":null})"}));
}

TEST(HubLiveTicket, MapsTheSchemeAndNeedsASignIn) {
    LoopbackServer server;
    HubRig rig;
    rig.use_address(server.url("/v1"));
    server.answer("GET", "/v1/health", {.body = R"({"capabilities":["accounts"]})"});
    // The ticket is refused although the Hub offers accounts, since nobody has signed in yet; the
    // steps below depend on this order.
    EXPECT_EQ(rig.call("hub_live_ticket"), (Outcome{false, hub::hub_error_json(hub::signed_out_error())}));
    server.answer("POST", "/v1/auth/login",
                  {.body = R"({"account":{"id":"u-7","displayName":"Ann"},"accessToken":"a1","refreshToken":"r1","accessExpiresAt":"2999-01-01T00:00:00Z"})"});
    // The reply to the caller carries the account and the expiry but neither of the two tokens.
    EXPECT_EQ(rig.call("hub_login", R"({"email":"ann@example.org","password":"pw"})"),
              (Outcome{true, R"({"account":{"displayName":"Ann","id":"u-7"},"accessExpiresAt":"2999-01-01T00:00:00Z"})"}));
    // The live address keeps host and port but loses the /v1 path, and its token is the access
    // token from the login above.
    EXPECT_EQ(rig.call("hub_live_ticket"),
              (Outcome{true, R"({"wsBase":"ws://127.0.0.1:)" + std::to_string(server.port()) + R"(","token":"a1","accountId":"u-7"})"}));
    EXPECT_EQ(rig.call("hub_logout"), (Outcome{true, "null"}));
    EXPECT_EQ(rig.call("hub_session"), (Outcome{true, "null"}));
}

}  // namespace
}  // namespace ortle::desktop::hub_browse_test

// The AI DI server commands over a credential store in memory, and the check against a scripted
// server on 127.0.0.1 (the address 10.0.0.20 below is only ever text: nothing is sent to it).

#include "aidi/aidi_settings.hpp"
#include "aidi_rig.hpp"
#include "answer_probe.hpp"
#include "commands/aidi/aidi_commands.hpp"
#include "dispatch/declaration.hpp"
#include "loopback_server.hpp"
#include "memory_credentials.hpp"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace ortle::desktop::aidi_commands_test {
namespace {

using namespace std::chrono_literals;
using net::testing::LoopbackServer;
using net::testing::RecordedRequest;
using net::testing::Reply;
using testing::AidiRig;
using testing::MemoryCredentials;

// The entry in the credential store under which the tests look for the token.
const std::string service = "Tunvale AI DI";
const std::string account = "server";

// The settings file to the byte. The token key remains in it but is empty, because the token
// itself lives in the store.
std::string file_of(const std::string& url) { return "{\n  \"url\": \"" + url + "\",\n  \"token\": \"\"\n}"; }

TEST(AidiSetServer, StoresTheNormalisedAddressAndRepliesWithIt) {
    struct Case {
        const char* url;
        const char* stored;
    };
    // Outer spaces and then all trailing slashes go, while a path such as /base stays. Input that
    // is only spaces or slashes ends up empty, which is accepted and means that no server is set.
    const Case cases[] = {
        {"  http://10.0.0.20:8650///  ", "http://10.0.0.20:8650"},
        {"https://render.example/base/", "https://render.example/base"},
        {"   ", ""},
        {"///", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        MemoryCredentials store;
        AidiRig rig(&store);
        const std::string args = std::string(R"({"url":")") + c.url + "\"}";
        EXPECT_EQ(rig.call("aidi_set_server", args),
                  (Outcome{true, std::string(R"({"url":")") + c.stored + R"(","hasToken":false})"}));
        EXPECT_EQ(rig.file(), file_of(c.stored));
        // Asking again must give the same reply as the save did.
        EXPECT_EQ(rig.call("aidi_get_server"), (Outcome{true, std::string(R"({"url":")") + c.stored + R"(","hasToken":false})"}));
    }
}

TEST(AidiSetServer, RefusesABadAddressAndChangesNothing) {
    // In turn: a scheme in capitals, no scheme, another scheme, a single slash, and no host after
    // the scheme.
    for (const char* url : {"HTTP://10.0.0.20:8650", "10.0.0.20:8650", "ftp://10.0.0.20", "http:/10.0.0.20", "http://"}) {
        SCOPED_TRACE(url);
        MemoryCredentials store;
        AidiRig rig(&store);
        EXPECT_EQ(rig.call("aidi_set_server", std::string(R"({"url":")") + url + R"(","token":"t"})"),
                  (Outcome{false, R"("The server address starts with http:// (e.g. http://10.0.0.20:8650).")"}));
        // The call also carried a token, so the empty file and store show that the address is
        // checked before either is written.
        EXPECT_EQ(rig.file(), std::nullopt);
        EXPECT_EQ(store.entry(service, account), std::nullopt);
    }
}

TEST(AidiSetServer, KeepsClearsAndStoresTheTokenNeverInTheFile) {
    MemoryCredentials store;
    AidiRig rig(&store);
    EXPECT_EQ(rig.call("aidi_set_server", R"({"url":"http://127.0.0.1:8650","token":"  s3cret "})"),
              (Outcome{true, R"({"url":"http://127.0.0.1:8650","hasToken":true})"}));
    // Unlike the address, the token is kept exactly as given, spaces included.
    EXPECT_EQ(store.entry(service, account), "  s3cret ");
    EXPECT_EQ(rig.file(), file_of("http://127.0.0.1:8650"));
    // Absent or null keeps the token saved before.
    EXPECT_EQ(rig.call("aidi_set_server", R"({"url":"https://render.example"})"),
              (Outcome{true, R"({"url":"https://render.example","hasToken":true})"}));
    EXPECT_EQ(rig.call("aidi_set_server", R"({"url":"https://render.example","token":null})").json,
              R"({"url":"https://render.example","hasToken":true})");
    EXPECT_EQ(store.entry(service, account), "  s3cret ");
    // The empty string clears it.
    EXPECT_EQ(rig.call("aidi_set_server", R"({"url":"https://render.example","token":""})"),
              (Outcome{true, R"({"url":"https://render.example","hasToken":false})"}));
    EXPECT_EQ(store.entry(service, account), std::nullopt);
    EXPECT_EQ(rig.call("aidi_get_server").json, R"({"url":"https://render.example","hasToken":false})");
    // While no address is set, a save without a token starts from none.
    ASSERT_TRUE(store.write(service, account, "old"));
    // The token put into the store by hand must not come back to life when a new address is saved
    // after the empty one.
    ASSERT_TRUE(rig.call("aidi_set_server", R"({"url":""})").ok);
    EXPECT_EQ(rig.call("aidi_set_server", R"({"url":"https://render.example"})").json,
              R"({"url":"https://render.example","hasToken":false})");
}

TEST(AidiSetServer, ATokenGoesOverPlainHttpOnlyToThisComputerOrTheLocalNetwork) {
    MemoryCredentials store;
    AidiRig rig(&store);
    // The address of the settings' own example, on the local network.
    EXPECT_EQ(rig.call("aidi_set_server", R"({"url":"http://10.0.0.20:8650","token":"t"})"),
              (Outcome{true, R"({"url":"http://10.0.0.20:8650","hasToken":true})"}));
    EXPECT_EQ(store.entry(service, account), "t");
    EXPECT_EQ(rig.file(), file_of("http://10.0.0.20:8650"));

    const Outcome refused{false, R"("The access token goes only to https:// servers (http:// only on this computer )"
                                 R"(or the local network, where it travels unencrypted).")"};
    // This address lies outside the private ranges. The refusal must leave both the old address
    // and the old token in place.
    EXPECT_EQ(rig.call("aidi_set_server", R"({"url":"http://203.0.113.5:8650","token":"u"})"), refused);
    EXPECT_EQ(rig.file(), file_of("http://10.0.0.20:8650"));
    EXPECT_EQ(store.entry(service, account), "t");
    // A host name over plain http: the kept token would go along, so the move is refused; without
    // a token the address is fine.
    EXPECT_EQ(rig.call("aidi_set_server", R"({"url":"http://render.example:8650"})"), refused);
    // Clearing the token in the same call is enough: the rule looks at the token that would be
    // kept after the save, not at the one stored before it.
    ASSERT_TRUE(rig.call("aidi_set_server", R"({"url":"http://render.example:8650","token":""})").ok);
    EXPECT_EQ(rig.file(), file_of("http://render.example:8650"));
    EXPECT_EQ(store.entry(service, account), std::nullopt);
}

TEST(AidiSetServer, ATokenThatCannotBeKeptFailsTheSaveAndNeverReachesTheFile) {
    MemoryCredentials store;
    AidiRig rig(&store);
    ASSERT_TRUE(rig.call("aidi_set_server", R"({"url":"https://old.example"})").ok);
    // The store's own words are expected inside the sentence the user sees.
    store.fail_writes = "Cannot autolaunch D-Bus without X11 $DISPLAY";
    EXPECT_EQ(rig.call("aidi_set_server", R"({"url":"https://render.example","token":"t"})"),
              (Outcome{false, R"("The access token can't be kept: no keyring (Cannot autolaunch D-Bus without X11 $DISPLAY).")"}));
    // Together with the failed file write tested further down, this fixes the rule that address
    // and token change together or not at all; a new order of the two writes has to keep both
    // tests true.
    EXPECT_EQ(rig.file(), file_of("https://old.example"));
    // A store that cannot be read gives no token.
    store.fail_writes.reset();
    ASSERT_TRUE(rig.call("aidi_set_server", R"({"url":"https://render.example","token":"t"})").ok);
    // A read that fails is answered as having no token, not as a failed command.
    store.fail_reads = "no bus";
    EXPECT_EQ(rig.call("aidi_get_server").json, R"({"url":"https://render.example","hasToken":false})");
}

TEST(AidiSetServer, AFailedWriteLeavesTheFileAsItWas) {
    MemoryCredentials store;
    AidiRig rig(&store);
    ASSERT_TRUE(rig.call("aidi_set_server", R"({"url":"https://old.example","token":"old"})").ok);
    // Compared as a whole afterwards, so a half-written file would show.
    const auto before = rig.file();
    // The safe writer's temporary name is taken by a folder, so the write cannot start.
    std::filesystem::create_directories(rig.server_file.string() + ".saving/x");
    const auto refused = rig.call("aidi_set_server", R"({"url":"https://render.example","token":"new"})");
    EXPECT_FALSE(refused.ok);
    // The system's own error text is passed on, and only its fixed part is looked for because the
    // number can differ.
    EXPECT_NE(refused.json.find("(os error"), std::string::npos) << refused.json;
    EXPECT_EQ(rig.file(), before);
    // The new token must not outlive the failed save, or it would be paired with the old address.
    EXPECT_EQ(store.entry(service, account), "old");
}

TEST(AidiSetServer, WithoutADataFolderSaysSo) {
    MemoryCredentials store;
    // A platform with nothing filled in knows no data folder. The app, command set and dispatcher
    // are put together by hand here to use it.
    AppPlatform bare;
    testing::RecordingEmitter events;
    App app(events, std::move(bare));
    CommandSet commands(app);
    AidiParts parts;
    parts.store = &store;
    register_aidi_commands(app, commands, std::move(parts));
    TaskPool pool(1, 1, "bare");
    Dispatcher dispatcher(commands, pool);
    auto args = json::parse_text(R"({"url":"https://render.example"})");
    EXPECT_EQ(call_and_wait(dispatcher, "aidi_set_server", std::move(*args)),
              (Outcome{false, R"("The application data folder is not known: neither XDG_DATA_HOME nor HOME names one.")"}));
    // Reading does not fail without a folder; it answers as if no server had been set.
    EXPECT_EQ(call_and_wait(dispatcher, "aidi_get_server", json::Value(json::Object{})).json, R"({"url":"","hasToken":false})");
    // The dispatcher is destroyed before the pool, being declared after it, so the pool is stopped
    // while both still exist.
    pool.shut_down();
}

TEST(AidiGetServer, ReadsTheFileStrictlyEveryTime) {
    struct Case {
        const char* text;
        const char* reply;
    };
    // An unknown key is ignored and a list is read in field order, its address left with the
    // trailing slash that a save would remove. A missing token, a number for the address, a
    // repeated key, a blank address and broken JSON all give the empty answer, with the command
    // still succeeding.
    const Case cases[] = {
        {R"({"url":"http://127.0.0.1:1","token":"","extra":true})", R"({"url":"http://127.0.0.1:1","hasToken":false})"},
        {R"(["https://render.example/",""])", R"({"url":"https://render.example/","hasToken":false})"},
        {R"({"url":"http://127.0.0.1:1"})", R"({"url":"","hasToken":false})"},
        {R"({"url":8650,"token":""})", R"({"url":"","hasToken":false})"},
        {R"({"url":"http://a","token":"","url":"http://b"})", R"({"url":"","hasToken":false})"},
        {R"({"url":"  ","token":""})", R"({"url":"","hasToken":false})"},
        {"{", R"({"url":"","hasToken":false})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        MemoryCredentials store;
        AidiRig rig(&store);
        // Written past the command, as if edited by hand, so the text reaches the reader without
        // being normalised.
        rig.write_file(c.text);
        EXPECT_EQ(rig.call("aidi_get_server"), (Outcome{true, c.reply}));
    }
}

TEST(AidiGetServer, MovesATokenFoundInTheFileIntoTheStore) {
    MemoryCredentials store;
    AidiRig rig(&store);
    // Reading alone triggers the move: the first call stores the token and rewrites the file with
    // an empty one.
    rig.write_file(R"({"url":"https://render.example","token":"by hand"})");
    EXPECT_EQ(rig.call("aidi_get_server").json, R"({"url":"https://render.example","hasToken":true})");
    EXPECT_EQ(store.entry(service, account), "by hand");
    EXPECT_EQ(rig.file(), file_of("https://render.example"));
    // When the store cannot take it, the file keeps it and it is still honoured.
    MemoryCredentials broken;
    broken.fail_writes = "no bus";
    AidiRig kept(&broken);
    kept.write_file(R"({"url":"https://render.example","token":"by hand"})");
    EXPECT_EQ(kept.call("aidi_get_server").json, R"({"url":"https://render.example","hasToken":true})");
    // The file must stay untouched here, since it holds the only copy of the token.
    EXPECT_EQ(kept.file(), R"({"url":"https://render.example","token":"by hand"})");
}

TEST(AidiCheckServer, RunsOnTheBlockingLane) {
    AidiRig rig;
    const CommandSet::Command* command = rig.commands.find("aidi_check_server");
    // Stops before the pointer is used if the command is not registered.
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->declaration.answer, AnswerKind::Blocking);
}

// Starts each test with a saved address and token for a server on this computer. The store is
// declared before the rig, which is given its address, so it is built first and destroyed last.
struct CheckedServer : ::testing::Test {
    MemoryCredentials store;
    AidiRig rig{&store};
    LoopbackServer server;
    void SetUp() override {
        // The address is saved with a trailing slash, which the save removes; the requests can
        // then be expected at /v1/health with a single slash. Plain http with a token is accepted
        // because the server is on this computer.
        ASSERT_TRUE(rig.call("aidi_set_server", R"({"url":")" + server.url("/") + R"(","token":"s3cret"})").ok);
    }
    std::string check() {
        const auto reply = rig.call("aidi_check_server");
        // The command itself succeeds whatever the server does; a failed check is told by "ok"
        // inside the reply.
        EXPECT_TRUE(reply.ok);
        return reply.json;
    }
};

TEST_F(CheckedServer, ShowsTheGpuRenderBundlesAndProfiles) {
    // Only the first bundle is shown. "Render" does not count as "render", and the third bundle,
    // written as a list in the order name, version, kind, is of kind "tone".
    server.answer("GET", "/v1/health",
                  {.body = R"({"contract":1,"gpu":"RTX 4090","bundles":[{"name":"clean","version":"1.2","kind":"render"},)"
                           R"({"name":"b","version":"2","kind":"Render"},["amp","3","tone"]],"profiles":["strat","tele"]})"});
    EXPECT_EQ(check(), R"({"ok":true,"message":"Connected.","gpu":"RTX 4090","bundles":[["clean","1.2"]],"profiles":["strat","tele"]})");
    const auto requests = server.requests();
    // A check that succeeds at once asks only once. This must hold before requests[0] is read.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/v1/health");
    EXPECT_EQ(*requests[0].header("Authorization"), "Bearer s3cret");

    // A gpu that is not a string becomes null without failing the check, and absent bundles and
    // profiles become empty lists.
    for (const char* gpu : {R"({"name":"A100"})", "3", "null"}) {
        server.answer("GET", "/v1/health", {.body = std::string(R"({"contract":1,"gpu":)") + gpu + "}"});
        EXPECT_EQ(check(), R"({"ok":true,"message":"Connected.","gpu":null,"bundles":[],"profiles":[]})") << gpu;
    }
}

TEST_F(CheckedServer, ReportsEveryFailureInsideTheReply) {
    struct Case {
        Reply reply;
        const char* message;
    };
    // A refused token has a fixed sentence, a server error is quoted from its body, and another
    // contract number is not accepted. In the last case a number stands where the version needs a
    // string; column 48 is that 2, counted from 1 in the body.
    const Case cases[] = {
        {{.status = 401}, "The AI DI server refused the access token"},
        {{.status = 500, .body = R"({"error":"model crashed","retryable":true})"}, "The AI DI server reported: model crashed"},
        {{.body = R"({"contract":2})"}, "The AI DI server answered unexpectedly (contract 2 (this app speaks 1))"},
        {{.body = R"({"contract":1,"bundles":[{"name":"n","version":2,"kind":"render"}]})"},
         "The AI DI server answered unexpectedly (invalid type: integer `2`, expected a string at line 1 column 48)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        server.answer("GET", "/v1/health", c.reply);
        EXPECT_EQ(check(), std::string(R"({"ok":false,"message":")") + c.message +
                               R"(","gpu":null,"bundles":[],"profiles":[]})");
    }
}

TEST_F(CheckedServer, WaitsOutABusyServerThenGivesUp) {
    // Shared with the handler so that it lives as long as the handler does, and atomic because the
    // handler need not run on the test's thread.
    auto sent = std::make_shared<std::atomic<int>>(0);
    server.route("GET", "/v1/health", [sent](const RecordedRequest&) {
        // Requests one to three are answered as busy and the fourth succeeds, which makes exactly
        // the three pauses expected below.
        return (*sent)++ < 3 ? Reply{.status = 503} : Reply{.body = R"({"contract":1})"};
    });
    EXPECT_EQ(check(), R"({"ok":true,"message":"Connected.","gpu":null,"bundles":[],"profiles":[]})");
    EXPECT_EQ(rig.pauses(), (std::vector<std::chrono::milliseconds>{1s, 3s, 10s}));
    // From here on the server stays busy, so the check has to run out of tries and report it.
    server.answer("GET", "/v1/health", {.status = 503});
    EXPECT_EQ(check(), R"({"ok":false,"message":"The AI DI server is busy","gpu":null,"bundles":[],"profiles":[]})");
}

TEST(AidiCheckServer, WithoutAServerSaysSo) {
    MemoryCredentials store;
    AidiRig rig(&store);
    // The same reply is expected when nothing was ever saved and when a blank address was saved,
    // so both count as having no server.
    const Outcome none{true, R"({"ok":false,"message":"No AI DI server is set up.","gpu":null,"bundles":[],"profiles":[]})"};
    EXPECT_EQ(rig.call("aidi_check_server"), none);
    ASSERT_TRUE(rig.call("aidi_set_server", R"({"url":"   "})").ok);
    EXPECT_EQ(rig.call("aidi_check_server"), none);
}

}  // namespace
}  // namespace ortle::desktop::aidi_commands_test

// The three transfer commands through the dispatcher: their arguments, the folder they save in
// (Hub downloads in the cache folder) and their answers, against the loopback Hub double.

#include <gtest/gtest.h>

#include <fstream>

#include "hub_rig.hpp"
#include "loopback_server.hpp"
#include "ortle/base/sha256.hpp"
#include "ortle/json/write/writer.hpp"
#include "transfer_hub.hpp"

namespace ortle::desktop::hub_transfer_commands_test {
namespace {

using net::testing::LoopbackServer;
using testing::HubRig;

// Sends one 5000-byte package up to a loopback server and back down through the command
// dispatcher, in a single test whose steps build on each other. The server's address, its
// capabilities and a login come first. Each reply is registered before the command that asks for
// it, and the saved files are expected under the rig's own cache folder. The last part clears the
// request log and shows that bad arguments are refused without any traffic.
TEST(HubTransferCommands, UploadPreviewAndDownloadThroughTheDispatcher) {
    LoopbackServer server;
    HubRig rig;
    rig.use_address(server.url("/v1"));
    server.answer("GET", "/v1/health", {.body = R"({"capabilities":["accounts","uploads","downloads"]})"});
    server.answer("POST", "/v1/auth/login", {.body = R"({"account":{"id":"u-7"},"accessToken":"a1","refreshToken":"r1"})"});
    ASSERT_TRUE(rig.call("hub_login", R"({"email":"ann@example.org","password":"pw"})").ok);
    const std::string key(testing::TransferHub::key);
    const std::filesystem::path downloads = rig.temp.path / "home" / ".cache" / "com.nadrel.tunvale" / "Hub downloads";

    // The size is tied to the "bytes":5000 in the download ticket and in the expected answer
    // below, so the three change together.
    const std::string package = testing::varied_bytes(5000);
    const auto path = rig.temp.path / "mine.tnvpkg";
    std::ofstream(path, std::ios::binary) << package;
    server.answer("POST", "/v1/uploads", {.body = R"({"item":{"id":"u1"}})"});
    server.answer("PUT", "/v1/uploads/u1/content", {.body = R"({"item":{"id":"u1","state":"validating"}})"});
    // The expected answer is the reply to the PUT, with its state, and not the shorter item that
    // the POST returns. A null songId is accepted here.
    EXPECT_EQ(rig.call("hub_upload", R"({"path":)" + json::write_compact(json::Value(path.string())) +
                                         R"(,"songId":null,"idempotencyKey":")" + key + "\"}"),
              (Outcome{true, R"({"item":{"id":"u1","state":"validating"}})"}));
    // The content is the last request sent, so its body must be the bare package bytes with no
    // wrapping.
    EXPECT_TRUE(server.requests().back().body == package);

    server.answer("GET", "/v1/songs/s1/preview", {.body = "ID3...", .content_type = "audio/mpeg"});
    EXPECT_EQ(rig.call("hub_preview", R"({"songId":"s1"})"),
              (Outcome{true, json::write_compact(json::Value((downloads / "preview-s1.mp3").string()))}));

    const std::string digest = base::sha256_hex(std::string_view(package));
    // The ticket announces the size and digest of the very bytes served from its contentPath.
    server.answer("POST", "/v1/songs/s1/downloads",
                  {.body = R"({"ticketId":"t1","contentPath":"/v1/downloads/t1","bytes":5000,"sha256":")" + digest +
                           R"(","fileName":"Got.tnvpkg"})"});
    server.answer("GET", "/v1/downloads/t1", {.body = package, .content_type = "application/octet-stream"});
    server.answer("POST", "/v1/downloads/t1/complete", {.body = R"({"versionId":"v1","qualified":false})"});
    // The answer joins two replies: name and size come from the ticket, versionId and qualified
    // from the completion.
    EXPECT_EQ(rig.call("hub_download", R"({"songId":"s1","idempotencyKey":")" + key + "\"}"),
              (Outcome{true, R"({"path":)" + json::write_compact(json::Value((downloads / "Got.tnvpkg").string())) +
                                 R"(,"fileName":"Got.tnvpkg","bytes":5000,"versionId":"v1","qualified":false})"}));
    EXPECT_EQ(testing::sha256sum_of(downloads / "Got.tnvpkg"), digest);

    // Arguments are read before anything is sent.
    server.clear_requests();
    EXPECT_EQ(rig.call("hub_upload", R"({"path":"x.tnvpkg","songId":null})"),
              (Outcome{false, "\"invalid args `idempotencyKey` for command `hub_upload`: command hub_upload missing "
                              "required key idempotencyKey\""}));
    EXPECT_FALSE(rig.call("hub_download", R"({"songId":"s1","versionId":3,"idempotencyKey":")" + key + "\"}").ok);
    EXPECT_FALSE(rig.call("hub_preview", "{}").ok);
    // Proves something only because the log was emptied after the successful transfers.
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace ortle::desktop::hub_transfer_commands_test

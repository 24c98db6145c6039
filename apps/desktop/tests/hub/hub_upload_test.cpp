// The package upload against the loopback Hub double: the registration and the content request
// as they go over the wire, the checks made before anything is sent, and a file that changes
// between the hashing pass and the send.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hub/transfers.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/hub/error.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"
#include "transfer_hub.hpp"

namespace ortle::desktop::hub_upload_test {
namespace {

using namespace std::chrono_literals;
using net::testing::RecordedRequest;
using net::testing::Reply;
using testing::TransferHub;

// Runs upload_package against a Hub double and checks what is sent, what is refused beforehand and
// how failures are reported. An upload is two requests: a POST registers the file's name, size and
// SHA-256 digest and returns an id, then a PUT streams the bytes to a path made from that id. The
// file is therefore read twice, and one test changes it between the two reads. hub.sent() shows
// how far a call got: nothing, the registration alone, or both requests.
hub::HubError invalid(std::string message) { return hub::hub_error("invalid", "invalid_request", std::move(message)); }

const hub::HubError no_upload_id = hub::hub_error("malformed", "malformed", "The Hub didn't return an upload id.");
// An empty package gets this message too: it answers every size outside 1 to package_size_limit.
const hub::HubError too_large = invalid("Packages are up to 256 MB.");

TEST(Upload, RegistersTheSizeAndDigestThenStreamsTheBytes) {
    TransferHub hub;
    const std::string bytes = testing::varied_bytes(300000);
    const auto path = hub.write("Song.tnvpkg", bytes);
    // The digest comes from the sha256sum tool, so the upload's own hashing is checked against
    // something independent.
    const std::string digest = testing::sha256sum_of(path);
    ASSERT_EQ(digest.size(), 64u) << "sha256sum is needed";
    // The space and the slash in the id have to be escaped, giving u%201%2Fx. A bare slash would
    // split the id into two path segments.
    hub.server.answer("POST", "/v1/uploads", {.status = 201, .body = R"({"item":{"id":"u 1/x","state":"awaiting_file"}})"});
    const std::string done = R"({"item":{"bytes":300000,"id":"u 1/x","state":"validating"}})";
    hub.server.answer("PUT", "/v1/uploads/u%201%2Fx/content", {.body = done});

    for (const std::optional<std::string>& song : {std::optional<std::string>(), std::optional<std::string>("s-9")}) {
        SCOPED_TRACE(song.value_or("no song"));
        // Each pass starts with an empty list, so sent() below shows this upload alone.
        hub.server.clear_requests();
        auto answer = upload_package(*hub.client, path, song, TransferHub::key, hub.agent);
        ASSERT_TRUE(answer) << answer.error().message;
        EXPECT_EQ(json::write_compact(*answer), done);

        EXPECT_EQ(hub.sent(), (std::vector<std::string>{"POST /v1/uploads", "PUT /v1/uploads/u%201%2Fx/content"}));
        const auto requests = hub.server.requests();
        // Counted from the end, since other requests, such as the one for the Hub's health, may be
        // recorded ahead of these two.
        const RecordedRequest& registration = requests.at(requests.size() - 2);
        const std::string members = R"({"bytes":300000,"fileName":"Song.tnvpkg","sha256":")" + digest + "\"";
        // The body is compared as text, so the order of the members counts. Without a song the
        // songId member is left out altogether, not sent as null.
        EXPECT_EQ(registration.body, members + (song ? R"(,"songId":"s-9"})" : "}"));
        EXPECT_EQ(*registration.header("Idempotency-Key"), TransferHub::key);
        const RecordedRequest& content = requests.back();
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print two bodies of 300000 bytes.
        EXPECT_TRUE(content.body == bytes);
        // The key belongs to the registration alone; the content request is already tied to one
        // upload by its id.
        EXPECT_EQ(content.header("Idempotency-Key"), nullptr);
    }
    // The content request's four headers in their order, with nothing else of ours between.
    const auto heads = hub.header_lines({"x-hub-client", "Authorization", "Content-Type", "Content-Length",
                                         "Idempotency-Key", "Accept", "Expect", "Transfer-Encoding"});
    // Two passes of two requests each make four heads, so this record is not emptied by
    // clear_requests().
    ASSERT_EQ(heads.size(), 4u);
    for (const auto& head : heads) {
        if (!head[0].starts_with("PUT ")) continue;
        // The other names asked for above, such as Expect and Transfer-Encoding, would show up
        // here if they were sent. The length is known beforehand, so the body goes out without
        // chunks.
        EXPECT_EQ(head, (std::vector<std::string>{"PUT /v1/uploads/u%201%2Fx/content HTTP/1.1", "x-hub-client: app",
                                                  "Authorization: Bearer a1", "Content-Type: application/octet-stream",
                                                  "Content-Length: 300000"}));
    }
}

TEST(Upload, ChecksTheNameAndSizeBeforeSending) {
    TransferHub hub;
    // An id that is no string ends each accepted upload right after its registration.
    hub.server.answer("POST", "/v1/uploads", {.body = R"({"id":5})"});
    const std::string name_sentence(package_name_sentence);
    // One character but two bytes in UTF-8, which tells a limit in characters from a limit in
    // bytes.
    const std::string e_acute = "\xc3\xa9";
    struct Case {
        std::string name;
        std::uint64_t size;
        hub::HubError error;
        bool registered;
    };
    // Here no_upload_id means the name and size were accepted. The f row has 172 + 1 + 7 = 180
    // characters in 181 bytes and passes; the g row has 181 characters and is refused. The ending
    // may be in any case and needs nothing before it, but it has to be the very end: a space after
    // it is enough to refuse the name.
    const Case cases[] = {
        {"a.TNVPKG", 1, no_upload_id, true},
        {"b.OrtlePkg", 1, no_upload_id, true},
        {".tnvpkg", 1, no_upload_id, true},
        {"c.tnvpkg.zip", 1, invalid(name_sentence), false},
        {"d.tnvpk", 1, invalid(name_sentence), false},
        {"e.ortlepkg ", 1, invalid(name_sentence), false},
        {std::string(172, 'f') + e_acute + ".tnvpkg", 1, no_upload_id, true},  // 180 characters
        {std::string(173, 'g') + e_acute + ".tnvpkg", 1, invalid(name_sentence), false},
        {"empty.tnvpkg", 0, too_large, false},
        {"largest.tnvpkg", package_size_limit, no_upload_id, true},
        {"over.tnvpkg", package_size_limit + 1, too_large, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.size));
        hub.server.clear_requests();
        const auto path = hub.write(c.name, "");
        std::filesystem::resize_file(path, c.size);  // sparse: nothing is written
        auto answer = upload_package(*hub.client, path, std::nullopt, TransferHub::key, hub.agent);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), c.error);
        // A refused file must cost no request at all; an accepted one stops after the
        // registration.
        EXPECT_EQ(hub.sent().size(), c.registered ? 1u : 0u);
        if (c.registered) {
            const auto body = json::parse_text(hub.server.requests().back().body);
            EXPECT_EQ(*body->get("bytes")->as_u64(), c.size);
        }
        std::filesystem::remove(path);
    }

    const auto missing = upload_package(*hub.client, hub.temp.path / "gone.tnvpkg", std::nullopt, TransferHub::key, hub.agent);
    // The reason is the system's own text for ENOENT, so it is asked for here instead of being
    // written out.
    EXPECT_EQ(missing.error(), invalid("Couldn't read the package: " + base::os_error_text(ENOENT)));
    // The file itself is acceptable, so only the key can be the cause.
    const auto unkeyed = upload_package(*hub.client, hub.write("k.tnvpkg", "x"), std::nullopt, "not-a-uuid", hub.agent);
    EXPECT_EQ(unkeyed.error().message,
              "An idempotency key is a UUID (crypto.randomUUID()); reuse it when retrying the same request.");
    // A second Hub whose health answer lists downloads but not uploads. It has its own client, so
    // nothing learned from the first Hub plays a part.
    TransferHub without;
    without.server.answer("GET", "/v1/health", {.body = R"({"capabilities":["downloads"]})"});
    const auto unavailable = upload_package(*without.client, without.write("u.tnvpkg", "x"), std::nullopt,
                                            TransferHub::key, without.agent);
    EXPECT_EQ(unavailable.error(), hub::hub_error("unavailable", "not_available", "This isn't available on this Hub yet."));
    EXPECT_TRUE(without.sent().empty());
}

TEST(Upload, TakesTheIdFromItemElseFromTheAnswer) {
    TransferHub hub;
    hub.server.answer("PUT", "/v1/uploads/u1/content", {.status = 204, .body = ""});
    const auto path = hub.write("p.tnvpkg", "package");
    struct Case {
        std::string registered;
        std::optional<hub::HubError> error;  // none: the content went to u1
    };
    // When item is present, the id is looked for there alone: {"item":{"state":"x"},"id":"u1"}
    // fails in spite of the outer id. An empty id is a string and so counts as returned, but it
    // names no upload and gets the other error.
    const Case cases[] = {
        {R"({"item":{"id":"u1"}})", std::nullopt},
        {R"({"id":"u1"})", std::nullopt},
        {R"({"item":{"id":7}})", no_upload_id},
        {R"({"item":{"state":"x"},"id":"u1"})", no_upload_id},
        {R"({"item":"u1"})", no_upload_id},
        {R"([])", no_upload_id},
        {R"({"id":""})", hub::no_such_item_error()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.registered);
        hub.server.clear_requests();
        hub.server.answer("POST", "/v1/uploads", {.body = c.registered});
        auto answer = upload_package(*hub.client, path, std::nullopt, TransferHub::key, hub.agent);
        if (!c.error) {
            ASSERT_TRUE(answer) << answer.error().message;
            EXPECT_TRUE(answer->is_null());  // a 204 reads as null
            EXPECT_EQ(hub.sent().back(), "PUT /v1/uploads/u1/content");
        } else {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error(), *c.error);
            EXPECT_EQ(hub.sent().size(), 1u);
        }
    }
}

TEST(Upload, AFileThatChangesAfterItWasHashedIsNotSent) {
    TransferHub hub;
    const std::string bytes = testing::varied_bytes(200000);
    const auto path = hub.temp.path / "moving.tnvpkg";
    // This would answer with success, so a changed file that got through would show up as a
    // finished upload.
    hub.server.answer("PUT", "/v1/uploads/u1/content", {.body = "{}"});
    struct Case {
        std::string name;
        std::function<void()> change;  // done while the Hub registers the upload
    };
    // The third change keeps the size at 200000 and inverts the one byte at 150000, so comparing
    // sizes can't find it; the bytes sent have to be checked against the digest.
    const Case cases[] = {
        {"grows", [&] { std::ofstream(path, std::ios::binary | std::ios::app) << "more"; }},
        {"shrinks", [&] { std::filesystem::resize_file(path, bytes.size() / 2); }},
        {"same size, other bytes",
         [&] {
             std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
             file.seekp(150000);
             file.put(static_cast<char>(~bytes[150000]));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the original bytes back, since the previous case left the file changed.
        hub.write("moving.tnvpkg", bytes);
        // The POST carries the digest, so when this handler runs the hashing pass is over and the
        // content pass hasn't begun. The change lands between them without any sleeping or timing.
        hub.server.route("POST", "/v1/uploads", [&](const RecordedRequest&) {
            c.change();
            return Reply{.body = R"({"id":"u1"})"};
        });
        auto answer = upload_package(*hub.client, path, std::nullopt, TransferHub::key, hub.agent);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), invalid("The package changed while it was being sent; try again."));
    }
    // The Hub never received a whole body: no content request reached its handler.
    EXPECT_EQ(hub.server.count("PUT", "/v1/uploads/u1/content"), 0u);
}

TEST(Upload, TheLongTransferAgentIsOneAndAllowsTenMinutes) {
    const auto agent = long_transfer_agent();
    // The same agent comes back from each call, so long transfers share one.
    EXPECT_EQ(agent, long_transfer_agent());
    // 10 minutes x 60 seconds x 1000 = 600000 ms.
    EXPECT_EQ(agent->settings().timeout, std::chrono::milliseconds(600000));
    // With no redirects allowed, the package and its bearer token go only to the address that was
    // asked for.
    EXPECT_EQ(agent->settings().max_redirects, 0u);
}

TEST(Upload, AContentRequestThatStallsTimesOut) {
    // The 500 ms limit is a tenth of the 5 s delay set below. The registration has no delay, so it
    // is the content request that runs out of time.
    TransferHub hub(500ms);
    hub.server.answer("POST", "/v1/uploads", {.body = R"({"id":"u1"})"});
    hub.server.answer("PUT", "/v1/uploads/u1/content", {.body = "{}", .delay = 5s});
    auto answer = upload_package(*hub.client, hub.write("slow.tnvpkg", "bytes"), std::nullopt, TransferHub::key, hub.agent);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), hub::timeout_error());
}

}  // namespace
}  // namespace ortle::desktop::hub_upload_test

// The song preview and the package download against the loopback Hub double: what is saved and
// under which name, what is refused before anything is fetched, what a mismatch or a broken
// transfer leaves behind (nothing), and what a failed completion keeps (the package).

#include <gtest/gtest.h>

#include <filesystem>

#include "hub/transfers.hpp"
#include "ortle/base/sha256.hpp"
#include "ortle/hub/error.hpp"
#include "ortle/json/write/writer.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "transfer_hub.hpp"

namespace ortle::desktop::hub_download_test {
namespace {

using namespace std::chrono_literals;
using net::testing::RecordedRequest;
using net::testing::Reply;
using testing::TransferHub;

// One error stands for a wrong size, a wrong digest and a promise that is missing or malformed, so
// the tests compare it as a whole.
const hub::HubError mismatch = hub::hub_error("malformed", "download_mismatch",
                                              "The download didn't match what the Hub promised, so it was discarded.");
// Given for an address that is refused, of the wrong type or absent.
const hub::HubError bad_address = hub::hub_error("malformed", "malformed", "The Hub gave an unexpected download address.");

// A ticket answer with the given members (each a JSON text, or left out when empty), in "item".
std::string ticket(const std::string& path, const std::string& bytes, const std::string& sha256,
                   const std::string& file_name = R"("Song.tnvpkg")", const std::string& id = R"("t 1")") {
    // The id is written in every ticket, while the other members vanish when their text is empty.
    // A member that is present but blank therefore needs the JSON text of an empty string, two
    // quotes. The space in the default id makes the completion address need escaping.
    std::string members = R"("ticketId":)" + id;
    if (!path.empty()) members += R"(,"contentPath":)" + path;
    if (!bytes.empty()) members += R"(,"bytes":)" + bytes;
    if (!sha256.empty()) members += R"(,"sha256":)" + sha256;
    if (!file_name.empty()) members += R"(,"fileName":)" + file_name;
    return R"({"item":{)" + members + "}}";
}

// Nothing is escaped here, which suits the hex digests it is used for; text with quotes or
// backslashes would give broken JSON.
std::string as_json_text(const std::string& text) { return "\"" + text + "\""; }

// The digest is computed from the package while the members are initialized, so the package must
// stay declared before it.
struct Downloads : ::testing::Test {
    TransferHub hub;
    const std::string package = testing::varied_bytes(300000);
    const std::string digest = base::sha256_hex(std::string_view(package));

    // The content and the completion succeed by default. The ticket has no default answer, so a
    // test calls promise() before a download that should get past that step.
    Downloads() {
        hub.server.answer("GET", "/v1/downloads/t1/content", {.body = package, .content_type = "application/octet-stream"});
        hub.server.answer("POST", "/v1/downloads/t%201/complete", {.body = R"({"item":{"versionId":"v3","qualified":true}})"});
    }
    // A later promise replaces the earlier one, which lets a loop try many tickets against one
    // server.
    void promise(const std::string& answer) { hub.server.answer("POST", "/v1/songs/s1/downloads", {.body = answer}); }
    hub::HubResult<DownloadResult> download(std::optional<std::string> version = std::nullopt) {
        return download_song(*hub.client, "s1", version, TransferHub::key, hub.downloads, hub.agent);
    }
};

// Follows one download through its three requests, then repeats it with a ticket and a completion
// in their barest form.
TEST_F(Downloads, AMatchIsSavedAndReportedComplete) {
    promise(ticket(R"("/v1/downloads/t1/content")", std::to_string(package.size()), as_json_text(digest)));
    // Both rounds save under the same name in the same folder. The second replaces the first file,
    // so the folder still holds a single name and no numbered copy.
    for (const std::optional<std::string>& version : {std::optional<std::string>(), std::optional<std::string>("v2")}) {
        SCOPED_TRACE(version.value_or("latest"));
        hub.server.clear_requests();
        auto saved = download(version);
        ASSERT_TRUE(saved) << saved.error().message;
        const auto target = hub.downloads / "Song.tnvpkg";
        // The version comes from the completion's answer: it is v3 even in the round that asked
        // for v2.
        EXPECT_EQ(*saved, (DownloadResult{target.string(), "Song.tnvpkg", package.size(), "v3", true}));
        EXPECT_EQ(json::write_compact(*saved), R"({"path":")" + target.string() +
                                                    R"(","fileName":"Song.tnvpkg","bytes":300000,"versionId":"v3","qualified":true})");
        EXPECT_EQ(testing::sha256sum_of(target), digest);
        EXPECT_EQ(testing::folder_names(hub.downloads), std::vector<std::string>{"Song.tnvpkg"});

        EXPECT_EQ(hub.sent(), (std::vector<std::string>{"POST /v1/songs/s1/downloads", "GET /v1/downloads/t1/content",
                                                        "POST /v1/downloads/t%201/complete"}));
        const auto requests = hub.server.requests();
        // Counting from the end finds the three requests of this download even if others, such as
        // a health probe, came before them.
        const RecordedRequest& asked = requests.at(requests.size() - 3);
        EXPECT_EQ(asked.body, version ? R"({"versionId":"v2"})" : "{}");
        EXPECT_EQ(*asked.header("Idempotency-Key"), TransferHub::key);
        const RecordedRequest& content = requests.at(requests.size() - 2);
        EXPECT_EQ(*content.header("Authorization"), "Bearer a1");
        EXPECT_EQ(*content.header("x-hub-client"), "app");
        const RecordedRequest& completion = requests.back();
        // The completion repeats the size and digest of the package; unlike the ticket request, it
        // carries no idempotency key.
        EXPECT_EQ(completion.body, R"({"bytes":300000,"sha256":")" + digest + "\"}");
        EXPECT_EQ(completion.header("Idempotency-Key"), nullptr);
    }

    // The ticket and the completion may also come without "item"; absent members give defaults.
    promise(R"({"ticketId":"t 1","contentPath":"/v1/downloads/t1/content","bytes":300000,"sha256":")" + digest + "\"}");
    // A version that is a number and a flag that is a string count as absent, so they give an
    // empty version and false and the download still succeeds.
    hub.server.answer("POST", "/v1/downloads/t%201/complete", {.body = R"({"versionId":4,"qualified":"yes"})"});
    auto plain = download();
    ASSERT_TRUE(plain) << plain.error().message;
    // The ticket named no file, so the default name is used.
    EXPECT_EQ(*plain, (DownloadResult{(hub.downloads / "download.tnvpkg").string(), "download.tnvpkg", 300000, {}, false}));
}

TEST_F(Downloads, WhatDoesNotMatchThePromiseIsDiscarded) {
    const std::string path = R"("/v1/downloads/t1/content")";
    // The same digest in capitals. It is one of the cases below because the comparison is by exact
    // text, not by the value of the hex digits.
    std::string upper = digest;
    // The inner cast is needed because toupper is undefined for negative values other than EOF,
    // which a plain char may hold.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string size = std::to_string(package.size());
    // In order: a size one too small and one too large, a foreign digest, the digest in capitals,
    // no digest, no size, a negative size, and a size written as a real number. The last equals
    // 300000 in value and is refused all the same.
    const std::string cases[] = {
        ticket(path, std::to_string(package.size() - 1), as_json_text(digest)),
        ticket(path, std::to_string(package.size() + 1), as_json_text(digest)),
        ticket(path, size, as_json_text(base::sha256_hex(std::string_view("other")))),
        ticket(path, size, as_json_text(upper)),
        ticket(path, size, ""),
        ticket(path, "", as_json_text(digest)),
        ticket(path, "-300000", as_json_text(digest)),
        ticket(path, "300000.0", as_json_text(digest)),
    };
    for (const std::string& answer : cases) {
        SCOPED_TRACE(answer);
        promise(answer);
        auto saved = download();
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(), mismatch);
        // The content was served in full in these cases, so an empty folder shows that the
        // received bytes were removed or never kept.
        EXPECT_TRUE(testing::folder_names(hub.downloads).empty());
    }
    // The requests are not cleared between the cases, so this count covers all of them: a
    // discarded package is never reported as complete.
    EXPECT_EQ(hub.server.count("POST", "/v1/downloads/t%201/complete"), 0u);
}

TEST_F(Downloads, RefusedAddressesAreNeverFetched) {
    const std::string size = std::to_string(package.size());
    // These are JSON texts: 42 is a number where a string belongs, and the empty text leaves the
    // member out. The first lacks the closing slash; others have a wrong version, a step upwards,
    // a query or no leading slash.
    for (const std::string path : {R"("/v1/downloads")", R"("/v2/downloads/t1/content")", R"("/v1/downloads/../t1")",
                                   R"("/v1/downloads/x?u=http://elsewhere")", R"("v1/downloads/t1/content")",
                                   R"(42)", ""}) {
        SCOPED_TRACE(path);
        hub.server.clear_requests();
        promise(ticket(path, size, as_json_text(digest)));
        auto saved = download();
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(), bad_address);
        // The ticket is the only request, so the address is judged before any content is asked
        // for.
        EXPECT_EQ(hub.sent(), std::vector<std::string>{"POST /v1/songs/s1/downloads"});
    }
    // The download folder is not even created for a refused address.
    EXPECT_FALSE(std::filesystem::exists(hub.downloads));

    // The shortest address the rule takes is fetched (here the double has nothing there).
    promise(ticket(R"("/v1/downloads/")", size, as_json_text(digest)));
    auto shortest = download();
    ASSERT_FALSE(shortest);
    // A 404 from the Hub, and not the address error, proves that the request went out.
    EXPECT_EQ(shortest.error().status, 404);
    EXPECT_EQ(hub.sent().back(), "GET /v1/downloads/");
}

TEST_F(Downloads, TheHubsFileNameIsUsedOnlyWhenItIsAPlainPackageName) {
    const std::string size = std::to_string(package.size());
    struct Case {
        std::string file_name;  // JSON text
        std::string saved;
    };
    // A refused name does not fail the download; the package is saved under the default name
    // instead. The first case shows that the ending is matched without regard to capitals and that
    // the Hub's spelling is kept. In the fifth, the JSON text holds an escaped backslash, so the
    // name itself has one.
    const Case cases[] = {
        {R"("Mine.OrtlePkg")", "Mine.OrtlePkg"},
        {R"("../up.tnvpkg")", "download.tnvpkg"},
        {R"("a/b.tnvpkg")", "download.tnvpkg"},
        {R"("c:d.tnvpkg")", "download.tnvpkg"},
        {R"("e\\f.tnvpkg")", "download.tnvpkg"},
        {R"("song.zip")", "download.tnvpkg"},
        {R"(7)", "download.tnvpkg"},
        {"", "download.tnvpkg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file_name);
        promise(ticket(R"("/v1/downloads/t1/content")", size, as_json_text(digest), c.file_name));
        auto saved = download();
        ASSERT_TRUE(saved) << saved.error().message;
        EXPECT_EQ(saved->file_name, c.saved);
        EXPECT_EQ(testing::folder_names(hub.downloads), std::vector<std::string>{c.saved});
        // Emptying the folder lets the next case see only its own file; several cases share the
        // default name.
        std::filesystem::remove_all(hub.downloads);
    }
}

// The package is checked and saved before the completion is sent, so a failure there reaches the
// caller as an error while the whole file stays on disk.
TEST_F(Downloads, AFailedCompletionKeepsThePackage) {
    const std::string size = std::to_string(package.size());
    hub.server.answer("POST", "/v1/downloads/t%201/complete", {.status = 500, .body = R"({"error":{"code":"x","message":"Down."}})"});
    promise(ticket(R"("/v1/downloads/t1/content")", size, as_json_text(digest)));
    auto failed = download();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().status, 500);
    EXPECT_EQ(failed.error().message, "Down.");
    EXPECT_EQ(testing::sha256sum_of(hub.downloads / "Song.tnvpkg"), digest);

    // A ticket without an id fails its check after the package was saved.
    std::filesystem::remove_all(hub.downloads);
    promise(ticket(R"("/v1/downloads/t1/content")", size, as_json_text(digest), R"("Song.tnvpkg")", R"("")"));
    auto unnamed = download();
    ASSERT_FALSE(unnamed);
    EXPECT_EQ(unnamed.error(), hub::no_such_item_error());
    EXPECT_EQ(testing::sha256sum_of(hub.downloads / "Song.tnvpkg"), digest);
}

TEST_F(Downloads, BrokenTransfersLeaveNothingBehind) {
    // A separate Hub with a limit of 500 ms, so that the pauses of 5 s below are certain to exceed
    // it.
    TransferHub slow(500ms);
    const std::string size = std::to_string(package.size());
    slow.server.answer("POST", "/v1/songs/s1/downloads",
                       {.body = ticket(R"("/v1/downloads/t1/content")", size, as_json_text(digest))});
    // The body stops half-way: the content had begun, so the Hub counts as gone offline.
    slow.server.answer("GET", "/v1/downloads/t1/content",
                       {.body = package, .content_type = "application/octet-stream", .stall = 5s, .stall_after = 150000});
    // Half the body, 150000 of 300000 bytes, arrives before the pause, so there is a partial file
    // to get rid of.
    auto stalled = download_song(*slow.client, "s1", std::nullopt, TransferHub::key, slow.downloads, slow.agent);
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error(), hub::offline_error());
    EXPECT_TRUE(testing::folder_names(slow.downloads).empty());
    // No answer at all within the limit is the time-out.
    slow.server.answer("GET", "/v1/downloads/t1/content", {.body = package, .delay = 5s});
    // Here the wait comes before the answer starts, and the same limit gives a different error
    // from the stalled body above.
    auto late = download_song(*slow.client, "s1", std::nullopt, TransferHub::key, slow.downloads, slow.agent);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), hub::timeout_error());

    // An error status is the Hub's error; a folder that cannot be made is this computer's.
    hub.server.answer("GET", "/v1/downloads/t1/content", {.status = 410, .body = ""});
    promise(ticket(R"("/v1/downloads/t1/content")", size, as_json_text(digest)));
    EXPECT_EQ(download().error().status, 410);
    // A plain file stands where the parent folder should be, so creating the folder below it must
    // fail in the file system.
    const auto blocked = hub.write("blocked", "a file where a folder should be");
    auto unmade = download_song(*hub.client, "s1", std::nullopt, TransferHub::key, blocked / "sub", hub.agent);
    ASSERT_FALSE(unmade);
    EXPECT_EQ(unmade.error().kind, "invalid");
    EXPECT_NE(unmade.error().message.find("os error"), std::string::npos) << unmade.error().message;
}

TEST_F(Downloads, RefusalsBeforeTheRequest) {
    // The calls go straight to download_song because the fixture's helper fixes the song id and
    // the key.
    EXPECT_EQ(download_song(*hub.client, "", std::nullopt, TransferHub::key, hub.downloads, hub.agent).error(),
              hub::no_such_item_error());
    // The text "key" is not a UUID, so it is refused on this computer.
    EXPECT_EQ(download_song(*hub.client, "s1", std::nullopt, "key", hub.downloads, hub.agent).error().message,
              "An idempotency key is a UUID (crypto.randomUUID()); reuse it when retrying the same request.");
    EXPECT_TRUE(hub.sent().empty());
    // This Hub lists uploads as its only capability, so the download is refused as unavailable
    // even though the id and key are valid.
    TransferHub without;
    without.server.answer("GET", "/v1/health", {.body = R"({"capabilities":["uploads"]})"});
    EXPECT_EQ(download_song(*without.client, "s1", std::nullopt, TransferHub::key, without.downloads, without.agent).error(),
              hub::hub_error("unavailable", "not_available", "This isn't available on this Hub yet."));
}

TEST(Preview, TheExtensionComesFromTheContentType) {
    TransferHub hub;
    struct Case {
        std::string type;
        std::string extension;
    };
    // Parameters after the semicolon are ignored, but the type itself is compared with its
    // capitals: AUDIO/MPEG is not recognized. Unrecognized and empty types fall back to wav.
    const Case cases[] = {
        {"audio/mpeg", "mp3"}, {"audio/ogg; codecs=vorbis", "ogg"}, {"audio/flac", "flac"},
        {"AUDIO/MPEG", "wav"}, {"audio/wav", "wav"},             {"", "wav"},
    };
    const std::string preview = testing::varied_bytes(70000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        hub.server.clear_requests();
        hub.server.answer("GET", "/v1/songs/s%201/preview", {.body = preview, .content_type = c.type});
        auto saved = fetch_preview(*hub.client, "s 1", hub.downloads, hub.agent);
        ASSERT_TRUE(saved) << saved.error().message;
        // The file is named after the escaped id, so "s 1" becomes s%201 in the folder as well as
        // in the address.
        const auto target = hub.downloads / ("preview-s%201." + c.extension);
        EXPECT_EQ(*saved, target.string());
        EXPECT_EQ(testing::sha256sum_of(target), base::sha256_hex(std::string_view(preview)));
        const RecordedRequest request = hub.server.requests().back();
        EXPECT_EQ(request.target, "/v1/songs/s%201/preview");
        EXPECT_EQ(request.header("Authorization"), nullptr) << "a preview needs no sign-in";
    }
    // Six cases leave four files, because the three that end in wav write to the same name.
    EXPECT_EQ(testing::folder_names(hub.downloads),
              (std::vector<std::string>{"preview-s%201.flac", "preview-s%201.mp3", "preview-s%201.ogg", "preview-s%201.wav"}));
    // The requests were cleared at the start of each case, so this counts those of the last one.
    EXPECT_EQ(hub.sent().size(), 1u) << "no capability is asked for";
}

TEST(Preview, OneOverTheLimitIsRefusedAndLeavesNoFile) {
    TransferHub hub;
    // The body is one byte over the limit, the smallest size that must be refused.
    hub.server.answer("GET", "/v1/songs/big/preview",
                      {.body = std::string(preview_size_limit + 1, 'p'), .content_type = "audio/mpeg"});
    hub.server.answer("GET", "/v1/songs/gone/preview", {.status = 404, .body = ""});
    auto big = fetch_preview(*hub.client, "big", hub.downloads, hub.agent);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error(), hub::hub_error("invalid", "invalid_request", "The preview is larger than 64 MB."));
    auto gone = fetch_preview(*hub.client, "gone", hub.downloads, hub.agent);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().status, 404);
    // Checked after both failures, so neither the oversized preview nor the missing one may leave
    // a file.
    EXPECT_TRUE(testing::folder_names(hub.downloads).empty());
}

}  // namespace
}  // namespace ortle::desktop::hub_download_test

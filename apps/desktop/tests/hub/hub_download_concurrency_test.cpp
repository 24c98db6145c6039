// Two downloads saved under one name at the same time: each writes a temporary file of its own,
// so both arrive whole and the name ends up holding one of the two packages, never a mixture.

#include <gtest/gtest.h>

#include <thread>

#include "hub/transfers.hpp"
#include "ortle/base/sha256.hpp"
#include "transfer_hub.hpp"

namespace ortle::desktop::hub_download_concurrency_test {
namespace {

using namespace std::chrono_literals;
using testing::TransferHub;

TEST(DownloadConcurrency, TwoDownloadsOfOneNameAreBothWhole) {
    TransferHub hub;
    std::string packages[2];
    std::string digests[2];
    for (int i = 0; i < 2; ++i) {
        const std::string song = "s" + std::to_string(i);
        packages[i] = testing::varied_bytes(400000, static_cast<unsigned>(i + 7));
        digests[i] = base::sha256_hex(std::string_view(packages[i]));
        hub.server.answer("POST", "/v1/songs/" + song + "/downloads",
                          {.body = R"({"ticketId":"t)" + std::to_string(i) + R"(","contentPath":"/v1/downloads/)" + song +
                                   R"(","bytes":400000,"sha256":")" + digests[i] + R"(","fileName":"same.tnvpkg"})"});
        // Each body pauses half-way, so that the two transfers overlap.
        hub.server.answer("GET", "/v1/downloads/" + song,
                          {.body = packages[i], .content_type = "application/octet-stream", .stall = 200ms,
                           .stall_after = 200000});
        hub.server.answer("POST", "/v1/downloads/t" + std::to_string(i) + "/complete", {.body = "{}"});
    }
    hub::HubResult<DownloadResult> results[2];
    {
        std::jthread a([&] { results[0] = download_song(*hub.client, "s0", {}, TransferHub::key, hub.downloads, hub.agent); });
        std::jthread b([&] { results[1] = download_song(*hub.client, "s1", {}, TransferHub::key, hub.downloads, hub.agent); });
    }
    for (const auto& result : results) {
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(result->file_name, "same.tnvpkg");
        EXPECT_EQ(result->bytes, 400000u);
    }
    const std::string kept = testing::sha256sum_of(hub.downloads / "same.tnvpkg");
    EXPECT_TRUE(kept == digests[0] || kept == digests[1]) << kept;
    EXPECT_EQ(testing::folder_names(hub.downloads), std::vector<std::string>{"same.tnvpkg"});
}

}  // namespace
}  // namespace ortle::desktop::hub_download_concurrency_test

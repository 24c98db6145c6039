#pragma once
// A signed-in Hub client (access token "a1", no expiry) that lists the "uploads" and "downloads"
// capabilities, talking to the loopback Hub double through a recording relay (so a test sees the
// order of the header lines), a transfer agent with a time-out the test chooses, and a temporary
// folder for packages and downloads.
//
//   TransferHub hub;
//   hub.server.answer("POST", "/v1/uploads", {.body = R"({"item":{"id":"u1"}})"});
//   auto answer = upload_package(*hub.client, hub.write("song.tnvpkg", bytes), {}, TransferHub::key, hub.agent);

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hub_fakes.hpp"
#include "loopback_server.hpp"
#include "ortle/hub/client.hpp"
#include "ortle/net/agent.hpp"
#include "recording_relay.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop::testing {

struct TransferHub {
    static constexpr std::string_view key = "123e4567-e89b-12d3-a456-426614174000";

    explicit TransferHub(std::chrono::milliseconds timeout = std::chrono::seconds(20));

    net::testing::LoopbackServer server;
    net::testing::RecordingRelay relay{server.port()};
    std::shared_ptr<hub::testing::MemorySessionStore> store = std::make_shared<hub::testing::MemorySessionStore>();
    std::shared_ptr<hub::HubClient> client;
    net::Agent agent;
    base::testing::TempFolder temp{"hub_transfer"};
    std::filesystem::path downloads = temp.path / "cache" / "Hub downloads";

    // Writes the file in the temporary folder; its path.
    std::filesystem::path write(const std::string& name, std::string_view bytes) const;
    // "METHOD target" of each request, the health probes left out.
    std::vector<std::string> sent() const;
    // Each request head that went out (the health probes left out): its request line, then its
    // header lines with these names, in their order.
    std::vector<std::vector<std::string>> header_lines(const std::vector<std::string>& names) const;
};

// Bytes of every value, `size` long, different for each seed.
std::string varied_bytes(std::size_t size, unsigned seed = 1);

// What `sha256sum` prints first for the file; empty when it cannot be run.
std::string sha256sum_of(const std::filesystem::path& path);

// The names in the folder, sorted; empty when there is no folder.
std::vector<std::string> folder_names(const std::filesystem::path& folder);

}  // namespace ortle::desktop::testing

/*
 * Sets up a signed-in client whose traffic passes through the relay to the loopback server, and
 * lets tests inspect what was sent. The client's address uses the relay's port, so one request can
 * be looked at twice: as the server understood it, and as the head lines the relay recorded. The
 * free functions make repeatable bytes and look at files on disk.
 */
#include "transfer_hub.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "ortle/hub/http_transport.hpp"
#include "ortle/hub/session.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "programs.hpp"

namespace ortle::desktop::testing {

// Members are built in declaration order: the relay takes the port of the server declared before
// it, so both ports are known when this body runs.
TransferHub::TransferHub(std::chrono::milliseconds timeout) : agent({.timeout = timeout}) {
    client = hub::new_hub_client_with("http://127.0.0.1:" + std::to_string(relay.port()) + "/v1",
                                      hub::new_http_transport(), store);
    server.answer("GET", "/v1/health", {.body = R"({"capabilities":["uploads","downloads"]})"});
    const auto session = json::parse_text(R"({"accessToken":"a1","refreshToken":"r1","account":{"id":"u-1"}})");
    EXPECT_TRUE(hub::parse_session(*client, *session));
}

std::filesystem::path TransferHub::write(const std::string& name, std::string_view bytes) const {
    const std::filesystem::path path = temp.path / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::vector<std::string> TransferHub::sent() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests())
        if (r.target != "/v1/health") out.push_back(r.method + " " + r.target);
    return out;
}

std::vector<std::vector<std::string>> TransferHub::header_lines(const std::vector<std::string>& names) const {
    std::vector<std::vector<std::string>> out;
    for (const auto& head : relay.request_heads()) {
        // The blanks round the path match a whole target, so a request for `/v1/health/x` would
        // stay in.
        if (head.empty() || head[0].find(" /v1/health ") != std::string::npos) continue;
        std::vector<std::string> lines{head[0]};
        for (const std::string& line : head) {
            // Names are compared by exact case. A line without a colon counts whole as its name,
            // since `find` gives npos.
            const std::string name = line.substr(0, line.find(':'));
            if (std::find(names.begin(), names.end(), name) != names.end()) lines.push_back(line);
        }
        out.push_back(std::move(lines));
    }
    return out;
}

std::string varied_bytes(std::size_t size, unsigned seed) {
    std::string out(size, '\0');
    // The same seed repeats the same bytes. The state must not start at zero, because the shifts
    // would keep it there.
    std::uint32_t state = 2463534242u ^ seed;
    for (char& c : out) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state & 0xFF);
    }
    return out;
}

std::string sha256sum_of(const std::filesystem::path& path) {
    const auto program = base::testing::find_program("sha256sum");
    if (!program) return {};
    const auto printed = base::testing::program_output(*program, {path});
    if (!printed) return {};
    return printed->substr(0, printed->find(' '));
}

std::vector<std::string> folder_names(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    // With an error code, a folder that can't be opened yields no entries instead of a throw.
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(folder, failed)) out.push_back(entry.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace ortle::desktop::testing

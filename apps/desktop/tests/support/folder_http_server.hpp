#pragma once
// A folder served over HTTP on a loopback port by a python3 child process, ended when the test
// ends: `python3 -m http.server`, or a script of the test's own run as `python3 SCRIPT PORT
// FOLDER`.
//
//   testing::FolderHttpServer server(site);
//   if (!server.up()) GTEST_SKIP() << "python3 -m http.server did not start";
//   ... fetch server.url("packs.json") ...

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace ortle::desktop::testing {

// A loopback port nothing listens on (taken from the system, then let go).
int free_port();

class FolderHttpServer {
public:
    // Waits up to a minute for the server to take connections; up() says whether it did.
    explicit FolderHttpServer(const std::filesystem::path& folder, const std::filesystem::path* script = nullptr);
    ~FolderHttpServer();
    FolderHttpServer(const FolderHttpServer&) = delete;
    FolderHttpServer& operator=(const FolderHttpServer&) = delete;

    bool up() const { return up_; }
    std::string url(std::string_view path) const;

private:
    int port_;
    pid_t pid_ = -1;
    bool up_ = false;
};

}  // namespace ortle::desktop::testing

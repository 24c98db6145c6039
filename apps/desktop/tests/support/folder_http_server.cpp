/*
 * Serves a folder over loopback HTTP from a Python child process for the lifetime of an object.
 * The constructor picks a port, starts the child and polls until a connection succeeds or time
 * runs out; the destructor ends the child and reaps it.
 */
#include "folder_http_server.hpp"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "programs.hpp"

namespace ortle::desktop::testing {

namespace {

bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

// The port is left at 0 for bind, which makes the system choose a free one; getsockname then reads
// the choice back.
int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const int port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

FolderHttpServer::FolderHttpServer(const std::filesystem::path& folder, const std::filesystem::path* script)
    : port_(free_port()) {
    const auto python = base::testing::find_program("python3");
    if (!python) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        const std::string port = std::to_string(port_);
        const std::string dir = folder.string();
        // A script gets the port and the folder as its two arguments and has to listen on loopback
        // there, or the wait below lasts its full 60 seconds.
        if (script != nullptr) {
            const std::string program = script->string();
            ::execl(python->c_str(), "python3", program.c_str(), port.c_str(), dir.c_str(), static_cast<char*>(nullptr));
        } else {
            ::execl(python->c_str(), "python3", "-m", "http.server", port.c_str(), "--bind", "127.0.0.1",
                    "--directory", dir.c_str(), static_cast<char*>(nullptr));
        }
        ::_exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until && !accepts(port_))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Asked once more because the loop ends on either success or the deadline.
    up_ = accepts(port_);
}

FolderHttpServer::~FolderHttpServer() {
    // A failed fork leaves -1, and kill with -1 would signal every process this user may signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::string FolderHttpServer::url(std::string_view path) const {
    // The slash is added here, so path is given without a leading one.
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + std::string(path);
}

}  // namespace ortle::desktop::testing

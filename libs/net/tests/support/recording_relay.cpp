/*
 * Sits between test clients and a server, forwarding bytes both ways while keeping a copy of what
 * each client sent. One thread accepts connections and starts a pump thread for each, which opens
 * its own connection to the server and copies until a side closes or the relay stops. The raw
 * bytes are cut into request heads only when request_heads() is called. The acceptor, the pumps
 * and the reading test share the stream list under one mutex, and an atomic flag, looked at
 * between polls of at most 50 ms, ends the threads.
 */
#include "recording_relay.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace ortle::net::testing {
namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Request heads in a client's byte stream: each head, then as many body bytes as its
// Content-Length says.
void split_heads(std::string_view stream, std::vector<std::vector<std::string>>& out) {
    while (!stream.empty()) {
        const auto end = stream.find("\r\n\r\n");
        // A head that has not fully arrived yet is left out; a later call parses the stream from
        // its start again and finds it whole.
        if (end == std::string_view::npos) return;
        std::vector<std::string> lines;
        std::size_t length = 0;
        std::string_view head = stream.substr(0, end);
        while (!head.empty()) {
            const auto brk = head.find("\r\n");
            const std::string_view line = head.substr(0, brk);
            lines.emplace_back(line);
            std::string lower(line);
            for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
            // The name with its colon is 15 characters long, and stoull skips the blank after it.
            // A head without this line counts as having no body.
            if (lower.starts_with("content-length:")) length = std::stoull(lower.substr(15));
            // The last line has no line break, since `head` ends before the blank line; going on
            // would add 2 to npos and wrap around.
            if (brk == std::string_view::npos) break;
            head.remove_prefix(brk + 2);
        }
        out.push_back(std::move(lines));
        // With the head ending at 40 and a Content-Length of 5, 49 bytes go: head, blank-line
        // marker and body. The min covers a body that is still arriving.
        stream.remove_prefix(std::min(stream.size(), end + 4 + length));
    }
}

}  // namespace

struct RecordingRelay::State {
    std::uint16_t server_port = 0;
    int listener = -1;
    std::uint16_t port = 0;
    std::atomic<bool> stop{false};
    std::thread acceptor;
    mutable std::mutex mutex;
    std::vector<std::thread> pumps;
    std::vector<std::string> streams;  // what each client sent

    // The stream is named by index, not by reference, because a new connection may make the vector
    // move its strings.
    void pump(int client, std::size_t index) {
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = loopback(server_port);
        if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            if (server >= 0) ::close(server);
            ::close(client);
            // The stream stays in the list, empty, so connections() counts this client as well.
            return;
        }
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        char buffer[65536];
        bool open = true;
        while (open && !stop.load()) {
            // The timeout lets an idle pump notice `stop`; without it the destructor's join could
            // wait for as long as both sides stay silent.
            if (::poll(fds, 2, 50) <= 0) continue;
            for (int side = 0; side < 2 && open; ++side) {
                if ((fds[side].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
                const ssize_t got = ::recv(fds[side].fd, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    open = false;
                    break;
                }
                // Bytes are stored before they are forwarded, so by the time a client has its
                // answer the request is already in the record.
                if (side == 0) {
                    const std::lock_guard<std::mutex> held(mutex);
                    streams[index].append(buffer, static_cast<std::size_t>(got));
                }
                const int to = fds[1 - side].fd;
                for (ssize_t sent = 0; sent < got;) {
                    // send may take only part of the buffer, hence the loop. MSG_NOSIGNAL turns a
                    // write to a closed peer into an error instead of a SIGPIPE that would end the
                    // test process.
                    const ssize_t n = ::send(to, buffer + sent, static_cast<std::size_t>(got - sent), MSG_NOSIGNAL);
                    if (n <= 0) {
                        open = false;
                        break;
                    }
                    sent += n;
                }
            }
        }
        ::close(client);
        ::close(server);
    }

    void accept_loop() {
        pollfd fd{listener, POLLIN, 0};
        while (!stop.load()) {
            if (::poll(&fd, 1, 50) <= 0) continue;
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0) continue;
            // One lock covers both additions, so the index belongs to the stream just added; a
            // pump that starts at once waits for it before recording.
            const std::lock_guard<std::mutex> held(mutex);
            streams.emplace_back();
            pumps.emplace_back([this, client, index = streams.size() - 1] { pump(client, index); });
        }
    }
};

RecordingRelay::RecordingRelay(std::uint16_t server_port) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.server_port = server_port;
    s.listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    if (s.listener < 0 || ::bind(s.listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(s.listener, 16) != 0 ||
        ::getsockname(s.listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("the relay could not listen");
    }
    s.port = ntohs(address.sin_port);
    // Started last, as the thread reads the listener and the server port without a lock. It refers
    // to the State on the heap, not to this object.
    s.acceptor = std::thread([&s] { s.accept_loop(); });
}

RecordingRelay::~RecordingRelay() {
    state_->stop.store(true);
    // The acceptor goes first: once it has ended no pump can be added, so the list is walked
    // without the lock. The listener is closed after that, since the acceptor polls it.
    state_->acceptor.join();
    for (std::thread& pump : state_->pumps) pump.join();
    ::close(state_->listener);
}

std::uint16_t RecordingRelay::port() const { return state_->port; }

std::vector<std::vector<std::string>> RecordingRelay::request_heads() const {
    const std::lock_guard<std::mutex> held(state_->mutex);
    std::vector<std::vector<std::string>> heads;
    // Heads are grouped by connection in the order of acceptance, so a late request on the first
    // connection still comes before an early one on the second.
    for (const std::string& stream : state_->streams) split_heads(stream, heads);
    return heads;
}

std::size_t RecordingRelay::connections() const {
    const std::lock_guard<std::mutex> held(state_->mutex);
    return state_->streams.size();
}

}  // namespace ortle::net::testing

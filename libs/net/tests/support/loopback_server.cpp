/*
 * Runs an HTTP or HTTPS server on its own thread inside the test process, and can also hold a port
 * that refuses connections. A constructor picks the kind of server and start() binds and launches
 * it; a request then goes through State::handle, which records it, finds its route and turns the
 * Reply into a response. Test threads and the server's handler threads meet in State, where one
 * mutex guards the routes, the recorded requests and the stopping flag. Destruction raises that
 * flag first, so that waiting answers end before the listener is joined.
 */
#include "loopback_server.hpp"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace ortle::net::testing {
namespace {

// Without a '?' find gives npos, and substr then keeps the whole target.
std::string_view path_of(std::string_view target) { return target.substr(0, target.find('?')); }

}  // namespace

// The port stays 0 for bind, so the system chooses one, and getsockname reads back which. A
// constructor that throws gets no destructor call, so the socket is closed by hand on failure.
ClosedLoopbackPort::ClosedLoopbackPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd_ >= 0) ::close(fd_);
        throw std::runtime_error("no loopback port to be had");
    }
    port_ = ntohs(address.sin_port);
}

ClosedLoopbackPort::~ClosedLoopbackPort() { ::close(fd_); }

const std::string* RecordedRequest::header(std::string_view name) const { return find_header(headers, name); }

struct LoopbackServer::State {
    // server, tls and port are settled before the LoopbackServer constructor returns, so they are
    // read without the mutex.
    std::unique_ptr<httplib::Server> server;
    bool tls = false;
    int port = 0;
    std::thread listener;

    mutable std::mutex mutex;
    std::condition_variable stopping_changed;
    bool stopping = false;
    std::map<std::string, Route, std::less<>> routes;  // "METHOD path"
    std::vector<RecordedRequest> requests;

    void handle(const httplib::Request& req, httplib::Response& res) {
        RecordedRequest recorded{req.method, req.target, {}, req.body};
        for (const auto& [name, value] : req.headers) recorded.headers.push_back({name, value});
        Route route;
        {
            const std::lock_guard<std::mutex> held(mutex);
            // Recorded before the route is looked up, so a request that ends in a 404 is kept too,
            // and a client that has its answer can rely on finding the request in the list.
            requests.push_back(recorded);
            const auto found = routes.find(req.method + " " + std::string(path_of(req.target)));
            // The copy lets the route run after the lock is released: it may call requests() or
            // route() itself without a deadlock, and a replacement made meanwhile does not touch
            // it. State kept inside the function object changes in this copy alone and is lost
            // with it.
            if (found != routes.end()) route = found->second;
        }
        if (!route) {
            res.status = 404;
            return;
        }
        const Reply reply = route(recorded);
        if (reply.delay.count() > 0) {
            std::unique_lock<std::mutex> held(mutex);
            // A stopping server ends the wait early, and the reply is still filled in.
            stopping_changed.wait_for(held, reply.delay, [&] { return stopping; });
        }
        res.status = reply.status;
        for (const Header& h : reply.headers) res.set_header(h.name, h.value);
        if (reply.stall.count() > 0) {
            const std::string type = reply.content_type.empty() ? "application/octet-stream" : reply.content_type;
            // The provider runs after handle() has returned and `reply` is gone, so it shares
            // ownership of the body.
            auto body = std::make_shared<const std::string>(reply.body);
            // The library calls the provider again from the offset reached so far. With a body of
            // 10 bytes and stall_after 4, the call at 0 sends 4 bytes, and the call at 4 waits and
            // then sends the other 6. Capping `after` at the body size keeps the first write
            // inside the body.
            res.set_content_provider(
                body->size(), type,
                [this, body, stall = reply.stall, after = std::min(reply.stall_after, reply.body.size())](
                    std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (offset < after) return sink.write(body->data() + offset, after - offset);
                    if (offset == after) {
                        std::unique_lock<std::mutex> held(mutex);
                        // True here means the server is stopping, and returning false breaks the
                        // transfer off.
                        if (stopping_changed.wait_for(held, stall, [&] { return stopping; })) return false;
                    }
                    return sink.write(body->data() + offset, body->size() - offset);
                });
            return;
        }
        // set_content would add a Content-Type header, so a reply without one sets the body
        // directly.
        if (reply.content_type.empty()) res.body = reply.body;
        else res.set_content(reply.body, reply.content_type.c_str());
    }

    void start() {
        if (!server->is_valid()) throw std::runtime_error("the loopback server could not be made");
        server->set_keep_alive_max_count(100000);
        // An idle connection is given up after a second, so a server whose clients outlive it (the
        // program's one long-transfer agent) stops that soon rather than after the usual five.
        server->set_keep_alive_timeout(1);
        // Answers go out at once rather than waiting for the acknowledgement of the one before.
        server->set_tcp_nodelay(true);
        server->set_payload_max_length(std::size_t{512} << 20);
        const auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
        const std::string any = "(.*)";
        // The library passes HEAD requests to the Get handlers with the method still "HEAD", so
        // handle() looks them up under that name.
        server->Get(any, handler);
        server->Post(any, handler);
        server->Put(any, handler);
        server->Patch(any, handler);
        server->Delete(any, handler);
        server->Options(any, handler);
        // Binding here rather than on the listener thread makes the port known before the
        // constructor returns.
        port = server->bind_to_any_port("127.0.0.1");
        if (port <= 0) throw std::runtime_error("the loopback server found no port");
        listener = std::thread([this] { server->listen_after_bind(); });
        // A stop that comes before the listener runs would be lost and the join would wait for
        // ever (a server that is made and dropped without a request): wait until it listens.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!server->is_running()) {
            if (std::chrono::steady_clock::now() > give_up) throw std::runtime_error("the loopback server did not start");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    ~State() {
        {
            // The flag changes under the mutex, because a waiter between its check and its sleep
            // would otherwise miss the notification and sit out its whole delay.
            const std::lock_guard<std::mutex> held(mutex);
            stopping = true;
        }
        stopping_changed.notify_all();
        if (server) server->stop();
        // There is no thread to join when start() threw before making it; ~State runs then too, as
        // state_ was already built.
        if (listener.joinable()) listener.join();
    }
};

LoopbackServer::LoopbackServer() : state_(std::make_unique<State>()) {
    state_->server = std::make_unique<httplib::Server>();
    state_->start();
}

LoopbackServer::LoopbackServer(const ServerTls& tls) : state_(std::make_unique<State>()) {
    state_->server = std::make_unique<httplib::SSLServer>(tls.certificate.c_str(), tls.key.c_str());
    state_->tls = true;
    state_->start();
}

LoopbackServer::~LoopbackServer() = default;

std::uint16_t LoopbackServer::port() const { return static_cast<std::uint16_t>(state_->port); }

// The path is appended as it is, so it brings its own leading slash. `host` changes only the text:
// the server still listens on 127.0.0.1.
std::string LoopbackServer::url(std::string_view path, std::string_view host) const {
    return std::string(state_->tls ? "https://" : "http://") + std::string(host) + ":" + std::to_string(state_->port) +
           std::string(path);
}

// The key has the form "GET /health". handle() cuts the query off before its lookup, so a path
// registered with a '?' in it never matches.
void LoopbackServer::route(const std::string& method, const std::string& path, Route route) {
    const std::lock_guard<std::mutex> held(state_->mutex);
    state_->routes[method + " " + path] = std::move(route);
}

void LoopbackServer::answer(const std::string& method, const std::string& path, Reply reply) {
    route(method, path, [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
    const std::lock_guard<std::mutex> held(state_->mutex);
    return state_->requests;
}

// The comparison is exact, so a `path` given with a query counts nothing.
std::size_t LoopbackServer::count(std::string_view method, std::string_view path) const {
    const std::lock_guard<std::mutex> held(state_->mutex);
    std::size_t n = 0;
    for (const RecordedRequest& r : state_->requests) {
        if (r.method == method && path_of(r.target) == path) ++n;
    }
    return n;
}

// Only the record is emptied; the routes stay in force.
void LoopbackServer::clear_requests() {
    const std::lock_guard<std::mutex> held(state_->mutex);
    state_->requests.clear();
}

}  // namespace ortle::net::testing

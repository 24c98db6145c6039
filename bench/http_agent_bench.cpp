// 1,000 sequential GETs to a loopback HTTP server: through the Hub transport's shared 8 s agent,
// which keeps its connection between requests, and through a fresh agent with the same settings
// for each request, which opens a connection every time. The shared agent is meant to be at least
// twice as fast.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "ortle/hub/http_transport.hpp"
#include "ortle/net/agent.hpp"

namespace {

using namespace ortle;

constexpr int gets = 1000;

// A server on 127.0.0.1 (port of the system's choice) that answers GET /health with a small body.
struct Loopback {
    httplib::Server server;
    std::thread listener;
    int port = 0;

    Loopback() {
        server.set_keep_alive_max_count(1'000'000);
        // Each answer goes out at once (as servers on the web send them), not held back for the
        // acknowledgement of the one before.
        server.set_tcp_nodelay(true);
        server.Get("/health", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"capabilities":["accounts","uploads","downloads"]})", "application/json");
        });
        port = server.bind_to_any_port("127.0.0.1");
        if (port <= 0) throw std::runtime_error("no loopback port");
        listener = std::thread([this] { server.listen_after_bind(); });
    }
    ~Loopback() {
        server.stop();
        listener.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/health"; }
};

net::Request health(const std::string& url) {
    net::Request r;
    r.url = url;
    r.headers = {{"x-hub-client", "app"}, {"Accept", "application/json"}};
    r.body_limit = std::size_t{16} << 20;
    return r;
}

void check(const base::Expected<net::Response, net::Failure>& answer, benchmark::State& state) {
    if (!answer || answer->status != 200) state.SkipWithError("a GET failed");
}

void BM_SharedAgent(benchmark::State& state) {
    Loopback loopback;
    const auto transport = hub::new_http_transport();
    const auto agent = hub::http_agent_for(*transport, hub::json_timeout);
    const net::Request request = health(loopback.url());
    for (auto _ : state) {
        for (int i = 0; i < gets; ++i) check(agent->send(request), state);
    }
    state.SetItemsProcessed(state.iterations() * gets);
}
BENCHMARK(BM_SharedAgent)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FreshAgentEachTime(benchmark::State& state) {
    Loopback loopback;
    const auto transport = hub::new_http_transport();
    const net::AgentSettings settings = transport->own_agent()->settings();
    const net::Request request = health(loopback.url());
    for (auto _ : state) {
        for (int i = 0; i < gets; ++i) {
            const net::Agent fresh(settings);
            check(fresh.send(request), state);
        }
    }
    state.SetItemsProcessed(state.iterations() * gets);
}
BENCHMARK(BM_FreshAgentEachTime)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

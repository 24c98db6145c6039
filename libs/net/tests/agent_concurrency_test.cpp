/*
 * Eight threads send their requests through one shared agent to a loopback server whose answer is
 * built from the number in the query, so an answer handed to the wrong thread or mixed with
 * another shows up as a mismatch.
 */
#include "ortle/net/agent.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "loopback_server.hpp"

namespace ortle::net {
namespace {

// Threads that share one agent each get their own answers whole, through the kept connections.
TEST(AgentConcurrency, ThreadsShareOneAgent) {
    testing::LoopbackServer server;
    server.route("GET", "/echo", [](const testing::RecordedRequest& r) {
        const std::string n = r.target.substr(r.target.find('=') + 1);
        return testing::Reply{.body = std::string(std::stoul(n) * 100, 'a') + n};
    });
    Agent agent;
    constexpr int threads = 8;
    constexpr int each = 25;
    std::atomic<int> wrong{0};
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&, t] {
            for (int i = 0; i < each; ++i) {
                // Gives the requests of all threads distinct numbers, 0 to 199: thread 3 at i = 4
                // asks for 79.
                const std::string n = std::to_string(t * each + i);
                Request r;
                r.url = server.url("/echo?n=" + n);
                r.body_limit = 1 << 20;
                auto answer = agent.send(r);
                // Number 79 expects 7900 letters and then "79"; the varying lengths expose bodies
                // that were cut or joined.
                if (!answer || answer->status != 200 || answer->body != std::string(std::stoul(n) * 100, 'a') + n) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& t : running) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(server.count("GET", "/echo"), static_cast<std::size_t>(threads * each));
}

}  // namespace
}  // namespace ortle::net

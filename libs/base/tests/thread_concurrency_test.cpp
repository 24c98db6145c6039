/*
 * Exercises named threads and channels together under concurrent starts and early endings. Bodies
 * report through channel senders they own, and a receiver sees the end of the stream once the last
 * sender is gone. The tests therefore depend on giving up their own senders before they wait for
 * that end.
 */
#include "ortle/base/thread.hpp"
#include "ortle/base/channel.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace ortle::base {
namespace {

using namespace std::chrono_literals;

// The buffer starts zeroed, so a failed query gives an empty name.
std::string current_thread_name() {
    std::array<char, 64> buffer{};
    ::pthread_getname_np(::pthread_self(), buffer.data(), buffer.size());
    return buffer.data();
}

// Threads started from several threads at once each carry their own name, and only the bodies
// that failed are reported as failed.
TEST(ThreadConcurrency, ThreadsStartedFromManyThreadsKeepTheirNamesAndOutcomes) {
    constexpr int starters = 4;
    constexpr int each = 16;
    auto [names_tx, names_rx] = channel<std::string>();
    auto [outcomes_tx, outcomes_rx] = channel<std::string>();
    std::vector<Thread> started;
    for (int s = 0; s < starters; ++s) {
        // Each starter gets its own copies of both senders and passes a copy of the names sender
        // to each worker.
        auto starter = start_thread("test-starter", [s, names = names_tx, outcomes = outcomes_tx] {
            std::vector<Thread> mine;
            for (int i = 0; i < each; ++i) {
                const std::string name = "w" + std::to_string(s) + "-" + std::to_string(i);
                auto thread = start_thread(name, [names, i] {
                    (void)names.send(current_thread_name());
                    if (i % 2 == 1) throw std::runtime_error("odd");
                });
                // Throwing ends the starter's body, which makes its join below fail and so fails
                // the test.
                if (!thread) throw std::runtime_error(thread.error());
                mine.push_back(std::move(*thread));
            }
            for (int i = 0; i < each; ++i) {
                // A failed body makes the join result false: for i = 3 both sides of the
                // comparison below are true, for i = 4 both are false.
                auto joined = mine[i].join();
                (void)outcomes.send((i % 2 == 1) == !joined ? "as expected" : "wrong outcome");
            }
        });
        ASSERT_TRUE(starter) << starter.error();
        started.push_back(std::move(*starter));
    }
    { auto mine = std::move(names_tx); }
    { auto mine = std::move(outcomes_tx); }
    // Once the starters are joined, so are their workers, and no sender is left to keep the
    // receive loops waiting.
    for (Thread& t : started) EXPECT_TRUE(t.join());

    std::vector<std::string> names;
    while (auto name = names_rx.receive()) names.push_back(*name);
    // Arrival order depends on scheduling, so both lists are sorted. They are sorted as text,
    // where w0-10 comes before w0-2, so the expected names need it too.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected;
    for (int s = 0; s < starters; ++s) {
        for (int i = 0; i < each; ++i) expected.push_back("w" + std::to_string(s) + "-" + std::to_string(i));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    while (auto outcome = outcomes_rx.receive()) EXPECT_EQ(*outcome, "as expected");
}

// A start-up handshake: the starter waits (bounded) for one reply and learns at once when the
// thread ended without sending it.
TEST(ThreadConcurrency, AThreadThatEndsWithoutReplyingDisconnectsTheReply) {
    struct Case {
        bool replies;
        bool throws;
    };
    // A reply, a quiet end and an exception; the last two must look the same to the receiver.
    for (const Case c : {Case{true, false}, Case{false, false}, Case{false, true}}) {
        auto [reply_tx, reply_rx] = channel<std::string>();
        // The only sender moves into the body, so the channel disconnects when the body is gone.
        auto thread = start_thread("test-startup", [reply = std::move(reply_tx), c] {
            if (c.throws) throw std::runtime_error("no device");
            if (c.replies) (void)reply.send("started");
        });
        ASSERT_TRUE(thread);
        // The limit only keeps a broken handshake from hanging the test; running into it would not
        // give the disconnected error expected below.
        auto reply = reply_rx.receive_for(10s);
        if (c.replies) {
            ASSERT_TRUE(reply);
            EXPECT_EQ(*reply, "started");
        } else {
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error(), ChannelError::disconnected);
        }
        // A missing reply alone is no failure of the thread: only the body that threw makes join
        // fail.
        EXPECT_EQ(static_cast<bool>(thread->join()), !c.throws);
    }
}

}  // namespace
}  // namespace ortle::base

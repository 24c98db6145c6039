/*
 * Checks the life of a thread from its start to join, detach or destruction. Bodies report back
 * through channels or an atomic counter, so the tests wait for an event rather than sleep.
 * Failures to start and exceptions from a body are both expected as error values, not as
 * exceptions in the caller.
 */
#include "ortle/base/thread.hpp"

#include "ortle/base/channel.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <array>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

namespace ortle::base {
namespace {

// Asks the system rather than the Thread object, so the test sees the name that really took
// effect.
std::string current_thread_name() {
    std::array<char, 64> buffer{};
    ::pthread_getname_np(::pthread_self(), buffer.data(), buffer.size());
    return buffer.data();
}

TEST(Thread, NamesAreCutToWhatTheSystemKeeps) {
    struct Case {
        std::string name;
        std::string kept;
    };
    const Case cases[] = {
        {"ortle-audio", "ortle-audio"},
        {"", ""},
        {"exactly-15-byte", "exactly-15-byte"},
        {"ortle-autosave-thread", "ortle-autosave-"},
        // A character that would straddle the 15th byte is left out whole.
        {"ortle-autosaveé", "ortle-autosave"},
        {"ortle-autosavéx", "ortle-autosavé"},
    };
    // Each name is checked twice, as computed and as the running thread carries it. In
    // "ortle-autosaveé" the é would fill bytes 15 and 16, so 14 bytes remain; in "ortle-autosavéx"
    // it ends on byte 15 and stays. A new Linux thread inherits its creator's name, so the empty
    // case shows that an empty name is set too.
    for (const Case& c : cases) {
        EXPECT_EQ(thread_name_for_system(c.name), c.kept) << c.name;
        auto [tx, rx] = channel<std::string>();
        auto thread = start_thread(c.name, [tx = tx] { (void)tx.send(current_thread_name()); });
        ASSERT_TRUE(thread) << thread.error();
        EXPECT_EQ(*rx.receive(), c.kept) << c.name;
        EXPECT_TRUE(thread->join());
    }
}

TEST(Thread, JoinReportsABodyThatEndedByAnException) {
    auto thread = start_thread("ortle-fails", [] { throw std::runtime_error("disk gone"); });
    ASSERT_TRUE(thread);
    auto joined = thread->join();
    ASSERT_FALSE(joined);
    EXPECT_EQ(joined.error(), "disk gone");
    // The first join uses up the thread even though it reports a failure.
    EXPECT_FALSE(thread->joinable());
    EXPECT_FALSE(thread->join()) << "nothing is left to wait for";

    // An int carries no message, so only the failure itself is checked.
    auto odd = start_thread("ortle-fails", [] { throw 42; });
    ASSERT_TRUE(odd);
    EXPECT_FALSE(odd->join());
}

// The body's captures go when the body ends, not when the thread is joined: a receiver waiting
// for a reply learns at once that none will come.
TEST(Thread, CapturesAreDroppedWhenTheBodyEnds) {
    auto [reply_tx, reply_rx] = channel<int>();
    auto [go_tx, go_rx] = channel<int>();
    auto owned = std::make_unique<int>(1);
    // The body blocks on the go channel, which keeps its captures alive until the test lets it
    // end. The unique_ptr makes the body movable but not copyable.
    auto thread = start_thread("ortle-worker", [reply = std::move(reply_tx), go = std::move(go_rx),
                                                owned = std::move(owned)]() mutable { (void)go.receive(); });
    ASSERT_TRUE(thread);
    // Empty, not disconnected: the blocked body still holds the sender.
    EXPECT_EQ(reply_rx.try_receive().error(), ChannelError::empty);
    { auto gone = std::move(go_tx); }
    // No join has happened yet, so the disconnect can only come from the body's captures being
    // dropped.
    EXPECT_EQ(reply_rx.receive().error(), ChannelError::disconnected);
    EXPECT_TRUE(thread->joinable());
}

TEST(Thread, AStartFailureIsAnErrorValue) {
    // No system gives a thread a stack this large.
    auto thread = start_thread("ortle-huge", [] {}, std::size_t{1} << 46);
    ASSERT_FALSE(thread);
    // Only the marker is matched, since the error number is the system's choice.
    EXPECT_NE(thread.error().find("(os error "), std::string::npos) << thread.error();
}

TEST(Thread, AGivenStackSizeIsUsed) {
    auto [tx, rx] = channel<std::size_t>();
    auto thread = start_thread(
        "ortle-context",
        [tx = tx] {
            pthread_attr_t attributes;
            // Stays 0 when the attributes cannot be read, which fails the comparison below.
            std::size_t size = 0;
            if (::pthread_getattr_np(::pthread_self(), &attributes) == 0) {
                ::pthread_attr_getstacksize(&attributes, &size);
                ::pthread_attr_destroy(&attributes);
            }
            (void)tx.send(size);
        },
        std::size_t{16} << 20);
    ASSERT_TRUE(thread);
    // The system may round the size up, so 16 MiB is a lower bound.
    EXPECT_GE(*rx.receive(), std::size_t{16} << 20);
}

TEST(Thread, DestroyingOrAssigningWaitsForTheThread) {
    // Declared outside the block, so it outlives both threads that refer to it.
    std::atomic<int> runs = 0;
    {
        auto first = start_thread("ortle-a", [&runs] { ++runs; });
        ASSERT_TRUE(first);
        Thread held = std::move(*first);
        auto second = start_thread("ortle-b", [&runs] { ++runs; });
        ASSERT_TRUE(second);
        held = std::move(*second);  // waits for the first
        // The second thread may or may not have run by now, so the count is 1 or 2.
        EXPECT_GE(runs, 1);
    }
    // Leaving the block destroyed the handle and so waited for the second thread.
    EXPECT_EQ(runs, 2);
}

TEST(Thread, ADetachedThreadRunsOn) {
    auto [tx, rx] = channel<int>();
    auto thread = start_thread("ortle-detached", [tx = tx] { (void)tx.send(3); });
    ASSERT_TRUE(thread);
    thread->detach();
    EXPECT_FALSE(thread->joinable());
    // With nothing left to join, the received value is the proof that the body ran.
    EXPECT_EQ(*rx.receive(), 3);
}

}  // namespace
}  // namespace ortle::base

/*
 * Checks the channel's rules on a single thread: order, capacity, who owns a value after a failed
 * send, and how the two ends keep the channel open. Copies of an end count separately, and moving
 * one into a short block drops it at a known point. Since no other thread can help, calls that
 * might block are made where the answer is already settled by a queued value, a missing end or a
 * passed deadline. The exception is the real-clock test, which does wait.
 */
#include "ortle/base/channel.hpp"

#include "fake_clock.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ortle::base {
namespace {

using namespace std::chrono_literals;

TEST(Channel, DeliversInOrderThenReportsDisconnectionOnceDrained) {
    auto [tx, rx] = channel<int>();
    ASSERT_TRUE(tx.send(1));
    ASSERT_TRUE(tx.send(2));
    {
        Sender<int> gone = std::move(tx);
    }
    // Values queued before the last sender left are still delivered.
    EXPECT_EQ(*rx.receive(), 1);
    EXPECT_EQ(*rx.try_receive(), 2);
    auto blocked = rx.receive();
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), ChannelError::disconnected);
    EXPECT_EQ(rx.try_receive().error(), ChannelError::disconnected);
    // With no sender left nothing can arrive, so the call must return without waiting out the
    // hour.
    EXPECT_EQ(rx.receive_for(1h).error(), ChannelError::disconnected);
}

TEST(Channel, EmptyIsNotDisconnectedWhileASenderLives) {
    auto [tx, rx] = channel<int>();
    EXPECT_EQ(rx.try_receive().error(), ChannelError::empty);
    Sender<int> copy = tx;
    { auto dropped = std::move(tx); }
    EXPECT_EQ(rx.try_receive().error(), ChannelError::empty) << "a copied sender keeps the channel open";
    ASSERT_TRUE(copy.send(7));
    EXPECT_EQ(*rx.try_receive(), 7);
    // copy is the last sender here. Its old share is released while the temporary's is taken over,
    // and the count must not touch zero in between, or the channel would close for good.
    copy = Sender<int>(copy);  // assigning a copy of itself keeps one sender
    EXPECT_EQ(rx.try_receive().error(), ChannelError::empty);
}

TEST(Channel, SendGivesTheValueBackWhenTheReceiverIsGone) {
    auto [tx, rx] = channel<std::unique_ptr<std::string>>();
    { auto gone = std::move(rx); }
    // A unique_ptr can't be copied, so a refused send has to move the value into the error.
    // Otherwise the caller would lose it.
    auto sent = tx.send(std::make_unique<std::string>("kept"));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().reason, ChannelError::disconnected);
    ASSERT_NE(sent.error().value, nullptr);
    EXPECT_EQ(*sent.error().value, "kept");

    auto tried = tx.try_send(std::make_unique<std::string>("again"));
    ASSERT_FALSE(tried);
    EXPECT_EQ(tried.error().reason, ChannelError::disconnected);
    EXPECT_EQ(*tried.error().value, "again");
}

TEST(Channel, MovedFromEndsAreDisconnected) {
    auto [tx, rx] = channel<int>();
    Sender<int> tx2 = std::move(tx);
    Receiver<int> rx2 = std::move(rx);
    EXPECT_EQ(tx.send(1).error().reason, ChannelError::disconnected);  // use after move is the point
    EXPECT_EQ(rx.try_receive().error(), ChannelError::disconnected);
    ASSERT_TRUE(tx2.send(2));
    EXPECT_EQ(*rx2.receive(), 2);
}

TEST(Channel, BoundedTrySendReportsFullAndGivesTheValueBack) {
    auto [tx, rx] = bounded_channel<int>(2);
    ASSERT_TRUE(tx.try_send(1));
    ASSERT_TRUE(tx.try_send(2));
    auto full = tx.try_send(3);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().reason, ChannelError::full);
    EXPECT_EQ(full.error().value, 3);
    EXPECT_EQ(*rx.receive(), 1);
    // The receive above freed one of the two slots, so the value that was refused now fits behind
    // 2.
    ASSERT_TRUE(tx.try_send(3));
    EXPECT_EQ(*rx.receive(), 2);
    EXPECT_EQ(*rx.receive(), 3);

    // A capacity of 0 is taken as 1: the channel never turns into a rendezvous.
    auto [one_tx, one_rx] = bounded_channel<int>(0);
    // No receiver is waiting, yet the first value is accepted and the second finds the single slot
    // taken.
    ASSERT_TRUE(one_tx.try_send(1));
    EXPECT_EQ(one_tx.try_send(2).error().reason, ChannelError::full);
}

TEST(Channel, TheLastReceiverDropsWhatIsQueued) {
    auto value = std::make_shared<int>(5);
    auto [tx, rx] = channel<std::shared_ptr<int>>();
    ASSERT_TRUE(tx.send(value));
    Receiver<std::shared_ptr<int>> second = rx;
    { auto gone = std::move(rx); }
    // The two references are value itself and the queued copy. When the second receiver goes, the
    // queue is emptied at once, although tx is still alive.
    EXPECT_EQ(value.use_count(), 2) << "one receiver is left: the queue stays";
    { auto gone = std::move(second); }
    EXPECT_EQ(value.use_count(), 1);
}

// A queued value may hold a sender of its own channel; dropping it must not lock the channel twice.
TEST(Channel, AQueuedSenderOfTheSameChannelCanBeDropped) {
    // The struct contains a sender of its own type, so Sender must work with a type that is still
    // incomplete.
    struct Message {
        Sender<Message> reply;
    };
    auto [tx, rx] = channel<Message>();
    // The queued message keeps a sender alive inside the channel itself. Dropping the queue with
    // the last receiver is what breaks that cycle.
    ASSERT_TRUE(tx.send(Message{tx}));
    { auto gone = std::move(rx); }
    EXPECT_EQ(tx.send(Message{tx}).error().reason, ChannelError::disconnected);
}

TEST(Channel, TimedReceiveWithAFakeClock) {
    testing::FakeClock clock(1'000);
    auto [tx, rx] = channel<int>();
    struct Case {
        std::int64_t deadline;
        bool queued;
        bool ok;
    };
    // A deadline already reached still hands over a queued value, and times out without one.
    for (const Case c : {Case{500, true, true}, Case{1'000, false, false}, Case{500, false, false}}) {
        // The value queued for a case is taken by the receive in the same case, so the later cases
        // start with an empty channel.
        if (c.queued) {
            ASSERT_TRUE(tx.send(9));
        }
        // No other thread could advance the clock, so a call that really waited would hang. A
        // deadline equal to the current 1,000 already counts as reached.
        auto got = rx.receive_until(c.deadline, clock);
        EXPECT_EQ(static_cast<bool>(got), c.ok) << c.deadline;
        if (!c.ok) {
            EXPECT_EQ(got.error(), ChannelError::timed_out);
        }
    }
    EXPECT_EQ(rx.receive_for(-5s, clock).error(), ChannelError::timed_out);
    EXPECT_EQ(rx.receive_for(0s, clock).error(), ChannelError::timed_out);
    EXPECT_EQ(clock.now_ns(), 1'000) << "waiting never moves a fake clock";
}

TEST(Channel, TimedReceiveWithTheRealClockWaitsAtLeastTheTimeout) {
    auto [tx, rx] = channel<int>();
    const std::int64_t start = real_clock().now_ns();
    EXPECT_EQ(rx.receive_for(20ms).error(), ChannelError::timed_out);
    EXPECT_GE(real_clock().now_ns() - start, std::chrono::nanoseconds(20ms).count());
    // A very long timeout does not overflow into the past.
    ASSERT_TRUE(tx.send(1));
    // The value is queued first, so the call returns at once even though the timeout is about 292
    // years.
    EXPECT_EQ(*rx.receive_for(std::chrono::nanoseconds::max()), 1);
}

}  // namespace
}  // namespace ortle::base

/*
 * Runs channels between real threads to check ordering, exactly-once delivery, and wake-ups by
 * disconnection or deadline. Worker threads hold copies of the channel ends and often report
 * through a second channel, which the test thread reads. A receive loop ends when the last sender
 * is gone, so the test gives up its own copy by moving it into a short block before it drains.
 * Tests on the fake clock first wait until a thread is waiting on it and then move time, which
 * makes the outcome independent of scheduling.
 */
#include "ortle/base/channel.hpp"
#include "ortle/base/thread.hpp"

#include "fake_clock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

namespace ortle::base {
namespace {

using namespace std::chrono_literals;

struct Numbered {
    int producer;
    int sequence;
};

constexpr int producers = 8;
constexpr int per_producer = 2000;

// Starts `producers` threads that each send their numbers in order, then drop their sender.
std::vector<Thread> start_producers(const Sender<Numbered>& tx) {
    // Each thread captures its own copy of the sender, so the channel stays open until the last
    // producer is done. The caller still holds its sender after this returns and must drop it, or
    // a loop that receives until disconnection never ends.
    std::vector<Thread> threads;
    for (int p = 0; p < producers; ++p) {
        auto thread = start_thread("test-producer", [tx, p] {
            for (int i = 0; i < per_producer; ++i) {
                if (!tx.send(Numbered{p, i})) throw std::runtime_error("receiver gone early");
            }
        });
        if (!thread) ADD_FAILURE() << thread.error();
        else threads.push_back(std::move(*thread));
    }
    return threads;
}

TEST(ChannelConcurrency, ManyProducersOneConsumerKeepEachProducersOrder) {
    for (std::size_t capacity : {std::size_t{0}, std::size_t{1}, std::size_t{16}}) {
        // Capacity 0 is this test's mark for the unbounded channel and is not passed to
        // bounded_channel.
        auto [tx, rx] = capacity == 0 ? channel<Numbered>() : bounded_channel<Numbered>(capacity);
        std::vector<Thread> threads = start_producers(tx);
        { auto mine = std::move(tx); }
        std::vector<int> next(producers, 0);
        int total = 0;
        // Draining comes before joining. With a bounded channel the producers block once it is
        // full, so joining them first would hang. Values from different producers may interleave,
        // hence one expected sequence number per producer.
        while (auto m = rx.receive()) {
            ASSERT_EQ(m->sequence, next[m->producer]) << "producer " << m->producer << ", capacity " << capacity;
            ++next[m->producer];
            ++total;
        }
        EXPECT_EQ(total, producers * per_producer) << capacity;
        for (Thread& t : threads) EXPECT_TRUE(t.join());
    }
}

TEST(ChannelConcurrency, ManyConsumersShareTheValuesExactlyOnce) {
    constexpr int consumers = 4;
    for (std::size_t capacity : {std::size_t{0}, std::size_t{3}}) {
        auto [tx, rx] = capacity == 0 ? channel<Numbered>() : bounded_channel<Numbered>(capacity);
        std::vector<std::vector<Numbered>> got(consumers);
        std::vector<Thread> readers;
        for (int c = 0; c < consumers; ++c) {
            // Each reader appends to its own list, so the lists need no lock. got is sized
            // beforehand, because growing it would leave these references dangling, and it is read
            // after the joins.
            auto thread = start_thread("test-consumer", [rx = rx, &mine = got[c]] {
                while (auto m = rx.receive()) mine.push_back(*m);
            });
            ASSERT_TRUE(thread) << thread.error();
            readers.push_back(std::move(*thread));
        }
        { auto mine = std::move(rx); }
        std::vector<Thread> writers = start_producers(tx);
        { auto mine = std::move(tx); }
        for (Thread& t : writers) EXPECT_TRUE(t.join());
        for (Thread& t : readers) EXPECT_TRUE(t.join());

        // One slot per value: producer 3 with sequence 7 lands at 3 * 2000 + 7 = 6007. A lost
        // value leaves 0 in its slot and a duplicate leaves 2.
        std::vector<int> seen(producers * per_producer, 0);
        for (const auto& list : got) {
            for (const Numbered& m : list) ++seen[m.producer * per_producer + m.sequence];
        }
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; })) << capacity;
    }
}

TEST(ChannelConcurrency, TheLastSenderLeavingWakesABlockedReceiver) {
    testing::FakeClock clock;
    auto [tx, rx] = channel<int>();
    auto [result_tx, result_rx] = channel<ChannelError>();
    auto timed = start_thread("test-timed", [rx = rx, result_tx = result_tx, &clock] {
        // Nobody advances this clock, so the deadline is never reached and disconnection is the
        // one way out. ChannelError::empty on the result channel stands for having received a
        // value, which would fail the test.
        auto got = rx.receive_until(1'000'000, clock);
        (void)result_tx.send(got ? ChannelError::empty : got.error());
    });
    auto plain = start_thread("test-plain", [rx = rx, result_tx = result_tx] {
        auto got = rx.receive();
        (void)result_tx.send(got ? ChannelError::empty : got.error());
    });
    ASSERT_TRUE(timed && plain);
    // The clock can vouch for the timed receiver only. The plain one may not have blocked yet when
    // the sender goes, but it gets the same error either way.
    ASSERT_TRUE(clock.wait_for_waiting(1)) << "the timed receiver never waited";
    { auto gone = std::move(tx); }
    EXPECT_EQ(*result_rx.receive(), ChannelError::disconnected);
    EXPECT_EQ(*result_rx.receive(), ChannelError::disconnected);
    EXPECT_EQ(clock.now_ns(), 0) << "woken by the disconnection, not by time";
}

TEST(ChannelConcurrency, TheLastReceiverLeavingGivesBlockedSendersTheirValues) {
    constexpr int senders = 6;
    auto [tx, rx] = bounded_channel<int>(1);
    ASSERT_TRUE(tx.send(-1));  // full: every further send waits
    auto [result_tx, result_rx] = channel<int>();
    std::vector<Thread> threads;
    for (int i = 0; i < senders; ++i) {
        auto thread = start_thread("test-sender", [tx = tx, result_tx = result_tx, i] {
            // A send refused by disconnection reports the value it got back. Any other outcome
            // reports -100, which can't match the expected list.
            auto sent = tx.send(i);
            (void)result_tx.send(!sent && sent.error().reason == ChannelError::disconnected ? sent.error().value : -100);
        });
        ASSERT_TRUE(thread) << thread.error();
        threads.push_back(std::move(*thread));
    }
    { auto gone = std::move(result_tx); }
    std::this_thread::sleep_for(5ms);  // most senders are blocked by now; the outcome is the same if not
    { auto gone = std::move(rx); }
    std::vector<int> back;
    while (auto v = result_rx.receive()) back.push_back(*v);
    // The senders finish in no fixed order, so the values are sorted. The -1 that was already
    // queued belongs to no blocked send and does not come back.
    std::sort(back.begin(), back.end());
    EXPECT_EQ(back, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(ChannelConcurrency, TimedReceiveWakesWhenTheFakeClockReachesTheDeadline) {
    testing::FakeClock clock(100);
    auto [tx, rx] = channel<int>();
    auto [result_tx, result_rx] = channel<ChannelError>();
    auto thread = start_thread("test-timed", [rx = rx, result_tx = result_tx, &clock] {
        for (int round = 0; round < 2; ++round) {
            auto got = rx.receive_until(1'000, clock);
            (void)result_tx.send(got ? ChannelError::empty : got.error());
        }
    });
    ASSERT_TRUE(thread);
    // First round: a value sent before the deadline is what wakes it.
    ASSERT_TRUE(clock.wait_for_waiting(1));
    ASSERT_TRUE(tx.send(5));
    EXPECT_EQ(*result_rx.receive(), ChannelError::empty);
    // Second round: short of the deadline nothing happens; at the deadline it times out.
    ASSERT_TRUE(clock.wait_for_waiting(1));
    // The first result has arrived, so the waiter just seen belongs to the second round. 999 is
    // one nanosecond short of the deadline, and reaching exactly 1,000 is enough to time out.
    clock.advance_to(999);
    EXPECT_EQ(result_rx.receive_for(20ms).error(), ChannelError::timed_out);
    clock.advance_to(1'000);
    EXPECT_EQ(*result_rx.receive_for(10s), ChannelError::timed_out);
    EXPECT_TRUE(thread->join());
}

TEST(ChannelConcurrency, TimedReceiveWakesOnTimeWithTheRealClock) {
    constexpr int waiters = 4;
    // tx stays alive through the whole test. Without a sender the receivers would report
    // disconnection at once instead of timing out.
    auto [tx, rx] = channel<int>();
    auto [result_tx, result_rx] = channel<std::int64_t>();
    std::vector<Thread> threads;
    for (int i = 0; i < waiters; ++i) {
        auto thread = start_thread("test-timed", [rx = rx, result_tx = result_tx] {
            const std::int64_t start = real_clock().now_ns();
            auto got = rx.receive_for(30ms);
            (void)result_tx.send(!got && got.error() == ChannelError::timed_out ? real_clock().now_ns() - start : -1);
        });
        ASSERT_TRUE(thread) << thread.error();
        threads.push_back(std::move(*thread));
    }
    { auto gone = std::move(result_tx); }
    while (auto waited = result_rx.receive()) {
        // The lower bound is the promise being tested. The upper one is wide so that a loaded
        // machine doesn't fail the test.
        EXPECT_GE(*waited, std::chrono::nanoseconds(30ms).count());
        EXPECT_LT(*waited, std::chrono::nanoseconds(10s).count());
    }
}

// The shape of every periodic loop: a tick function and a thin loop that waits on a stop channel
// until the next deadline, ending when the owner drops the stop sender.
TEST(ChannelConcurrency, APeriodicLoopTicksOncePerPeriodOfTheFakeClock) {
    constexpr std::int64_t period = 33'000'000;
    testing::FakeClock clock;
    auto [stop_tx, stop_rx] = channel<int>();
    auto [tick_tx, tick_rx] = channel<std::int64_t>();
    auto loop = start_thread("test-loop", [stop = stop_rx, tick = tick_tx, &clock] {
        // The first deadline is taken from the current time, so the test must see the loop waiting
        // before it moves the clock. Later deadlines add the period to the previous deadline, so a
        // late wake-up doesn't shift the ones after it.
        std::int64_t next = clock.now_ns() + period;
        while (true) {
            auto message = stop.receive_until(next, clock);
            if (message || message.error() != ChannelError::timed_out) return;
            (void)tick.send(clock.now_ns());
            next += period;
        }
    });
    ASSERT_TRUE(loop);
    { auto mine = std::move(tick_tx); }
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(clock.wait_for_waiting(1));
        clock.advance(period);
        EXPECT_EQ(*tick_rx.receive(), i * period);
    }
    // Two periods at once: the loop catches up with two ticks.
    clock.advance(2 * period);
    // The deadlines at 4 and 5 periods have both passed when the loop looks. It ticks for each
    // without waiting, and both ticks carry the current time, 165,000,000, not their own
    // deadlines.
    EXPECT_EQ(*tick_rx.receive(), 5 * period);
    EXPECT_EQ(*tick_rx.receive(), 5 * period);
    { auto stop = std::move(stop_tx); }
    // The loop held the last tick sender, so this disconnection shows that the loop has ended.
    EXPECT_EQ(tick_rx.receive().error(), ChannelError::disconnected);
    EXPECT_TRUE(loop->join());
}

}  // namespace
}  // namespace ortle::base

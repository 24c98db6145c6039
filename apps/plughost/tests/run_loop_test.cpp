// The main loop's registry of descriptor handlers and timers, driven with a clock of the test's own.
#include "win/run_loop.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace ortle::plughost {
namespace {

using namespace std::chrono_literals;
using Clock = RunLoop::Clock;

// One turn as the main loop makes it: the registry's pollfds, poll() without waiting, serve.
void turn(RunLoop& loop, Clock::time_point now) {
    // The same vector goes to poll and then to serve, which reads the results from it. A failed
    // assertion here leaves only this helper, not the calling test.
    std::vector<pollfd> fds;
    loop.append_poll_fds(fds);
    ASSERT_GE(::poll(fds.data(), fds.size(), 0), 0);
    loop.serve(fds, now);
}

struct Pipe {
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    int fds[2]{-1, -1};
};

TEST(RunLoop, ReadyDescriptorsReachTheirHandlersOnly) {
    RunLoop loop;
    Pipe a, b;
    std::string seen;
    // Takes one byte per call, so each letter in seen stands for one served event.
    const auto read_one = [&seen](int fd, short revents) {
        char c = 0;
        if ((revents & POLLIN) != 0 && ::read(fd, &c, 1) == 1) seen += c;
    };
    const auto first = loop.add_fd(a.fds[0], POLLIN, read_one);
    ASSERT_NE(loop.add_fd(b.fds[0], POLLIN, read_one), 0u);
    ASSERT_EQ(::write(b.fds[1], "b", 1), 1);
    turn(loop, Clock::now());
    EXPECT_EQ(seen, "b");
    // The byte waits in the pipe while the entry watches nothing, and is read once POLLIN is set
    // again.
    ASSERT_EQ(::write(a.fds[1], "a", 1), 1);
    ASSERT_TRUE(loop.modify_fd(first, 0));
    turn(loop, Clock::now());
    EXPECT_EQ(seen, "b") << "an entry that watches nothing is not called";
    ASSERT_TRUE(loop.modify_fd(first, POLLIN));
    turn(loop, Clock::now());
    EXPECT_EQ(seen, "ba");
    EXPECT_TRUE(loop.remove_fd(first));
    EXPECT_FALSE(loop.remove_fd(first));
    // An id of 0 means that nothing was registered.
    EXPECT_EQ(loop.add_fd(-1, POLLIN, read_one), 0u);
}

TEST(RunLoop, TimersFireOncePerPeriodAndLimitTheWait) {
    RunLoop loop;
    const Clock::time_point start = Clock::now();
    int fast = 0, slow = 0;
    const auto fast_id = loop.add_timer(10, [&] { ++fast; }, start);
    loop.add_timer(0, [&] { ++slow; }, start);  // counts as 1 ms
    // The limit is the smaller of the caller's 5 ms and the time to the nearest timer, here 1 ms;
    // once that timer is due it is 0.
    EXPECT_EQ(loop.wait_limit_ms(start, 5), 1);
    EXPECT_EQ(loop.wait_limit_ms(start + 1ms, 5), 0);
    turn(loop, start + 1ms);
    EXPECT_EQ((std::pair{fast, slow}), (std::pair{0, 1}));
    turn(loop, start + 50ms);  // late: one call, not five
    EXPECT_EQ((std::pair{fast, slow}), (std::pair{1, 2}));
    EXPECT_TRUE(loop.remove_timer(fast_id));
    turn(loop, start + 100ms);
    EXPECT_EQ((std::pair{fast, slow}), (std::pair{1, 3}));
    RunLoop empty;
    EXPECT_EQ(empty.wait_limit_ms(start, 5), 5);
}

TEST(RunLoop, AHandlerMayRemoveItselfAndOthersWhileItRuns) {
    RunLoop loop;
    const Clock::time_point start = Clock::now();
    std::uint64_t second = 0;
    // Declared ahead of the handlers and captured by reference, since an id is known only after
    // add_timer has returned.
    std::uint64_t first = 0;
    int calls = 0;
    first = loop.add_timer(1, [&] {
        ++calls;
        loop.remove_timer(first);
        loop.remove_timer(second);
        // Due at start + 1ms, which is already the time of the running turn. It still waits for
        // the next turn, so calls is 1 first and 101 afterwards.
        loop.add_timer(1, [&] { calls += 100; }, start);
    }, start);
    second = loop.add_timer(1, [&] { calls += 10; }, start);
    turn(loop, start + 1ms);
    EXPECT_EQ(calls, 1) << "the removed timer is not called in the same turn";
    EXPECT_EQ(loop.timer_count(), 1u);
    turn(loop, start + 2ms);
    EXPECT_EQ(calls, 101);
}

TEST(RunLoop, AClosedDescriptorIsToldOnceAndDropped) {
    RunLoop loop;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::vector<short> seen;
    // The registry keeps just the number, so after the close poll reports POLLNVAL for it. The
    // handler hears that once, and the second turn no longer has the entry.
    loop.add_fd(fds[0], POLLIN, [&](int, short revents) { seen.push_back(revents); });
    ::close(fds[0]);
    ::close(fds[1]);
    turn(loop, Clock::now());
    turn(loop, Clock::now());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0] & POLLNVAL, 0);
    EXPECT_EQ(loop.fd_count(), 0u);
}

TEST(RunLoop, TheRegistryIsBounded) {
    RunLoop loop;
    // Fills every place; the next add must return 0 instead of growing the registry.
    for (std::size_t i = 0; i < RunLoop::max_entries; ++i) ASSERT_NE(loop.add_timer(1000, [] {}), 0u);
    EXPECT_EQ(loop.add_timer(1000, [] {}), 0u);
}

}  // namespace
}  // namespace ortle::plughost

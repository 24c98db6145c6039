// The engine's single-producer single-consumer ring against boost::lockfree::spsc_queue, in the
// same run and interleaved: items per second for samples (4 bytes), clock marks (24 bytes) and
// command-sized records (160 bytes), on one thread (bursts of 64 pushes then 64 pops, as an
// audio block does) and across two threads (one pushes, one pops). Each benchmark reports the
// ring's rate ("ring/s"), Boost's ("boost/s") and their ratio ("ratio", above 1 = faster).
//
// Boost's queue copies its items, so the command case moves a trivially copyable 160-byte
// record through both; "EngineCommand" measures the real command record through the ring alone.

#include <benchmark/benchmark.h>

#include <boost/lockfree/spsc_queue.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "ortle/audio/engine/engine_command.hpp"
#include "ortle/audio/engine/shared_records.hpp"
#include "ortle/audio/engine/spsc_ring.hpp"

namespace {

using namespace ortle::audio;
using Clock = std::chrono::steady_clock;

struct CommandBytes {
    std::array<std::uint64_t, 20> words{};  // 160 bytes
};

// Makes the i-th test item. CommandBytes is the fallback for a T that is neither float nor
// ClockMark, so another item type needs a branch here and one in key.
template <class T>
T item(std::uint64_t i) {
    if constexpr (std::is_same_v<T, float>) {
        // The mask keeps the value within 0 to 65,535, whole numbers a float holds exactly, so key
        // turns it back without rounding: i = 65,537 becomes 1.0 and then 1.
        return static_cast<float>(i & 0xFFFF);
    } else if constexpr (std::is_same_v<T, ClockMark>) {
        return ClockMark{i, i * 3, 0.5};
    } else {
        CommandBytes c;
        c.words[0] = i;
        return c;
    }
}

// Takes one number out of a popped item. The loops add these up and hand the sum to DoNotOptimize,
// so the compiler cannot drop the pops as unused work.
template <class T>
std::uint64_t key(const T& t) {
    if constexpr (std::is_same_v<T, float>) {
        return static_cast<std::uint64_t>(t);
    } else if constexpr (std::is_same_v<T, ClockMark>) {
        return t.output_frame;
    } else {
        return t.words[0];
    }
}

// Must not exceed the smallest capacity registered below (256): the one-thread loops count on a
// whole burst fitting and do not look at the result of a push.
constexpr int kBurst = 64;
// Larger than each capacity below, so slots are reused during a round: 1,048,576 items pass
// through 262,144 slots 4 times over and through 256 slots 4,096 times.
constexpr std::uint64_t kTransfer = 1 << 20;  // items per two-thread round

// ---- one thread: bursts of pushes, then the same number of pops ----

template <class T>
double ring_one_thread(RingProducer<T>& producer, RingConsumer<T>& consumer, int rounds) {
    const auto start = Clock::now();
    std::uint64_t sum = 0;
    // Each round pops as many items as it pushed, so the ring is empty again on return and the
    // next call can use the same two ends.
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < kBurst; ++i) producer.push(item<T>(static_cast<std::uint64_t>(i)));
        for (int i = 0; i < kBurst; ++i) sum += key(*consumer.pop());
    }
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

template <class T>
double boost_one_thread(boost::lockfree::spsc_queue<T>& queue, int rounds) {
    const auto start = Clock::now();
    std::uint64_t sum = 0;
    T out{};
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < kBurst; ++i) queue.push(item<T>(static_cast<std::uint64_t>(i)));
        for (int i = 0; i < kBurst; ++i) {
            queue.pop(out);
            sum += key(out);
        }
    }
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Both times must cover the same number of items; then the ratio of the seconds equals the ratio
// of the rates. With 6 items in 2 s for the ring and 3 s for Boost, the rates are 3 and 2 per
// second and the ratio is 1.5.
void report(benchmark::State& state, double ring_seconds, double boost_seconds, double items) {
    state.counters["ring/s"] = items / ring_seconds;
    state.counters["boost/s"] = items / boost_seconds;
    state.counters["ratio"] = boost_seconds / ring_seconds;
}

template <class T>
void BM_OneThread(benchmark::State& state) {
    const auto capacity = static_cast<std::uint64_t>(state.range(0));
    auto ring = std::move(*SpscRing<T>::make(capacity));
    boost::lockfree::spsc_queue<T> queue(capacity);
    constexpr int rounds = 256;
    double ring_seconds = 0;
    double boost_seconds = 0;
    for (auto _ : state) {
        const double r = ring_one_thread(ring.producer, ring.consumer, rounds);
        boost_seconds += boost_one_thread(queue, rounds);
        ring_seconds += r;
        // Only the ring's seconds go to the library, so the time column and the items per second
        // describe the ring; Boost's share shows only in the counters that report sets.
        state.SetIterationTime(r);
    }
    const double items = static_cast<double>(state.iterations()) * rounds * kBurst;
    state.SetItemsProcessed(static_cast<std::int64_t>(items));
    report(state, ring_seconds, boost_seconds, items);
}

// ---- two threads: one pushes kTransfer items, the other pops them ----

template <class T>
double ring_two_threads(std::uint64_t capacity) {
    auto ring = std::move(*SpscRing<T>::make(capacity));
    std::atomic<bool> go{false};
    // The producer end moves into the thread and the consumer end stays here, one thread to each
    // end. The lambda is mutable because the captured p would otherwise be const.
    std::thread producer([&, p = std::move(ring.producer)]() mutable {
        // No item is pushed before the clock has been read: the producer spins until the release
        // store of go, which comes after start.
        while (!go.load(std::memory_order_acquire)) {
        }
        for (std::uint64_t i = 0; i < kTransfer; ++i) {
            T t = item<T>(i);
            // A full ring refuses the push, and the producer retries until the consumer has made
            // room. The retry counts on a refused push leaving t as it was.
            while (!p.push(std::move(t))) {
            }
        }
    });
    const auto start = Clock::now();
    go.store(true, std::memory_order_release);
    std::uint64_t sum = 0;
    for (std::uint64_t received = 0; received < kTransfer;) {
        if (auto t = ring.consumer.pop()) {
            sum += key(*t);
            ++received;
        }
    }
    // The clock stops after the last pop and before the join, so waiting for the thread to exit is
    // not timed. The join must still come before the return, because the thread uses the local go
    // by reference.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    producer.join();
    benchmark::DoNotOptimize(sum);
    return seconds;
}

template <class T>
double boost_two_threads(std::uint64_t capacity) {
    boost::lockfree::spsc_queue<T> queue(capacity);
    std::atomic<bool> go{false};
    // Both threads work on the one queue object here, captured by reference, so queue and go must
    // outlive the thread; the join below sees to that.
    std::thread producer([&] {
        while (!go.load(std::memory_order_acquire)) {
        }
        for (std::uint64_t i = 0; i < kTransfer; ++i) {
            const T t = item<T>(i);
            while (!queue.push(t)) {
            }
        }
    });
    const auto start = Clock::now();
    go.store(true, std::memory_order_release);
    std::uint64_t sum = 0;
    T out{};
    for (std::uint64_t received = 0; received < kTransfer;) {
        if (queue.pop(out)) {
            sum += key(out);
            ++received;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    producer.join();
    benchmark::DoNotOptimize(sum);
    return seconds;
}

template <class T>
void BM_TwoThreads(benchmark::State& state) {
    const auto capacity = static_cast<std::uint64_t>(state.range(0));
    double ring_seconds = 0;
    double boost_seconds = 0;
    for (auto _ : state) {
        // Each call makes a new queue and a new thread, but allocates and joins outside the span
        // it measures.
        const double r = ring_two_threads<T>(capacity);
        boost_seconds += boost_two_threads<T>(capacity);
        ring_seconds += r;
        state.SetIterationTime(r);
    }
    const double items = static_cast<double>(state.iterations()) * kTransfer;
    state.SetItemsProcessed(static_cast<std::int64_t>(items));
    report(state, ring_seconds, boost_seconds, items);
}

// ---- the real command record through the ring ----

void BM_EngineCommandOneThread(benchmark::State& state) {
    auto ring = std::move(*SpscRing<EngineCommand>::make(256));
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i) {
            ring.producer.push(
                EngineCommand(cmd::SetEffectParam{cmd::ChainIndex::rack(3), static_cast<std::uint64_t>(i), 0, 0.5f}));
        }
        for (int i = 0; i < kBurst; ++i) benchmark::DoNotOptimize(ring.consumer.pop());
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}

}  // namespace

// Capacities as the engine's rings have them: input samples, clock marks, commands.
BENCHMARK_TEMPLATE(BM_OneThread, float)->Arg(262144)->UseManualTime();
BENCHMARK_TEMPLATE(BM_OneThread, ClockMark)->Arg(65536)->UseManualTime();
BENCHMARK_TEMPLATE(BM_OneThread, CommandBytes)->Arg(256)->UseManualTime();
BENCHMARK_TEMPLATE(BM_TwoThreads, float)->Arg(262144)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_TwoThreads, ClockMark)->Arg(65536)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_TwoThreads, CommandBytes)->Arg(256)->UseManualTime()->Unit(benchmark::kMillisecond);
// No manual time here: with no Boost side to leave out, the library times the whole iteration,
// building the commands included.
BENCHMARK(BM_EngineCommandOneThread);

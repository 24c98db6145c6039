/*
 * Input choice, the reduction of several runs to one figure and the wait for a ping, with all
 * device access coming in through the test callable, the player status and the clock. A ping needs
 * its number from next_ping_id first, because await_ping_answer accepts only an answer word that
 * carries the same number. Failures return as finished sentences.
 */
#include "audio/latency_measurement.hpp"

#include <algorithm>
#include <atomic>
#include <string>

#include "ortle/base/format.hpp"

namespace ortle::desktop {

base::Result<LatencyRuns> run_round_trip_tests(std::string_view device, std::uint16_t input_count,
                                               std::optional<std::uint16_t> input, const RoundTripTest& test) {
    std::vector<std::uint16_t> candidates;
    if (input) {
        candidates.push_back(*input);
    } else {
        // Counts one above the channel so that the unsigned counter ends at 0 without wrapping: 2
        // inputs give channels 1, then 0.
        for (std::uint32_t c = input_count; c > 0; --c) candidates.push_back(static_cast<std::uint16_t>(c - 1));
    }
    if (candidates.empty()) return base::fail(base::fill("{} has no inputs.", device));
    std::string error;
    for (std::uint16_t channel : candidates) {
        auto first = test(channel);
        if (!first) {
            error = std::move(first).error();
            continue;
        }
        LatencyRuns runs{{first->seconds}, channel, first->correlation};
        // A failed repeat is skipped rather than failing the measurement, so the result holds one
        // to three runs.
        for (int more = 0; more < 2; ++more) {
            auto run = test(channel);
            if (!run) continue;
            runs.seconds.push_back(run->seconds);
            if (run->correlation < runs.correlation) runs.correlation = run->correlation;  // NaN compares false
        }
        return runs;
    }
    return base::fail(std::move(error));
}

double median_round_trip(std::vector<double> seconds) {
    if (seconds.empty()) return 0.0;
    std::sort(seconds.begin(), seconds.end());
    // With an even count this is the upper of the middle two: 0.010 and 0.012 give 0.012.
    return seconds[seconds.size() / 2];
}

std::uint32_t next_ping_id() {
    static std::atomic<std::uint32_t> last{0};
    std::uint32_t id = last.fetch_add(1, std::memory_order_relaxed) + 1;
    while (id == 0) id = last.fetch_add(1, std::memory_order_relaxed) + 1;
    return id;
}

base::Result<std::uint32_t> await_ping_answer(const audio::PlayerStatus& status, std::uint32_t ping_id,
                                              std::uint16_t in_pair, base::Clock& clock) {
    constexpr std::int64_t kPoll = 20'000'000;
    constexpr std::int64_t kLimit = 4'000'000'000;
    const std::int64_t start = clock.now_ns();
    std::int64_t next = start;
    for (;;) {
        // Advancing from the previous deadline, not from the current time, keeps late wake-ups
        // from adding up.
        next += kPoll;
        clock.sleep_until(next);
        // One load brings both halves, the id above and the answer below, so they belong to the
        // same ping.
        const std::uint64_t word = status.ping_result.load(std::memory_order_acquire);
        const auto id = static_cast<std::uint32_t>(word >> 32);
        const auto answer = static_cast<std::uint32_t>(word);
        const bool pending = id != ping_id || answer == audio::kPingPending;
        if (!pending && answer != audio::kPingNothingHeard) return answer - 1;
        // The limit is tested after the read, so an answer found by the last poll still counts.
        if (!pending || clock.now_ns() - start >= kLimit) break;
    }
    const std::uint32_t first = 2u * in_pair + 1;
    return base::fail(base::fill(
        "Nothing came back on inputs {}-{}: check the instrument's audio cable and level, and that it answers MIDI "
        "on its port and channel.",
        first, first + 1));
}

}  // namespace ortle::desktop

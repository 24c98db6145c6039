#pragma once
// The parts of the latency measurements that do not need a device: the runs of the round-trip
// test over the candidate inputs, their median, the ids that tell one external-instrument ping
// from another, and the wait for a ping's answer.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "ortle/audio/engine/latency.hpp"
#include "ortle/audio/engine/shared_records.hpp"
#include "ortle/base/clock.hpp"
#include "ortle/base/result.hpp"

namespace ortle::desktop {

// What the runs on one input gave.
struct LatencyRuns {
    std::vector<double> seconds;  // every successful run, in the order measured
    std::uint16_t input = 0;      // the channel that answered
    float correlation = 0.0f;     // the lowest of the runs (a NaN one left out)
};

using RoundTripTest = std::function<base::Result<audio::LatencyResult>(std::uint16_t input)>;

// Tries `input`, or without one every input from the last (input_count − 1) to the first, until
// one answers; then runs the test twice more on that input. Fails with "{device} has no inputs."
// when there is no candidate, else with the last failure's sentence when none answered.
base::Result<LatencyRuns> run_round_trip_tests(std::string_view device, std::uint16_t input_count,
                                               std::optional<std::uint16_t> input, const RoundTripTest& test);

// The element at index ⌊count / 2⌋ of the runs sorted ascending (0 for none).
double median_round_trip(std::vector<double> seconds);

// A new ping id, never 0 (an engine's answer word starts out with id 0).
std::uint32_t next_ping_id();

// Reads the engine's ping answer every 20 ms until the answer of `ping_id` arrives: v − 1 frames
// for an answer v. Answers of other pings count as pending. Fails with "Nothing came back on
// inputs {2p+1}-{2p+2}: …" when the ping heard nothing, or when it is still pending once 4 s have
// passed.
base::Result<std::uint32_t> await_ping_answer(const audio::PlayerStatus& status, std::uint32_t ping_id,
                                              std::uint16_t in_pair, base::Clock& clock);

}  // namespace ortle::desktop

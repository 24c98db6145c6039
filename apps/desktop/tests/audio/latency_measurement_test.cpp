// The device-free parts of the latency measurements: which inputs are tried and how often, the
// median, and the wait for an external instrument's answer on a clock the test moves.

#include "audio/latency_measurement.hpp"

#include <gtest/gtest.h>

#include <future>
#include <limits>
#include <map>

#include "fake_clock.hpp"

namespace ortle::desktop::latency_measurement_test {
namespace {

// A round-trip test that answers from a script per input: each call takes the next entry
// (seconds, or a sentence); the calls are logged.
struct ScriptedTest {
    // Keyed by input number; an input left out of the script fails on its first call.
    std::map<std::uint16_t, std::vector<base::Result<audio::LatencyResult>>> script;
    std::vector<std::uint16_t> calls;
    // The callable keeps a pointer to this object, so the ScriptedTest must outlive it and stay
    // where it is.
    RoundTripTest test() {
        return [this](std::uint16_t input) -> base::Result<audio::LatencyResult> {
            calls.push_back(input);
            // operator[] creates an empty list for an input the script lacks, which the next line
            // turns into a failure.
            auto& answers = script[input];
            if (answers.empty()) return base::fail("No input arrived.");
            // Moved out before the erase, which would otherwise destroy the answer about to be
            // returned.
            auto next = std::move(answers.front());
            answers.erase(answers.begin());
            return next;
        };
    }
};

// The second member follows from the first, so 0.010 s gives 480. The tests below compare only the
// seconds, the input and the correlation.
base::Result<audio::LatencyResult> heard(double seconds, float correlation = 0.9f) {
    return audio::LatencyResult{seconds, seconds * 48000, correlation, 2.0f};
}
base::Result<audio::LatencyResult> failed(const char* text) { return base::fail(text); }

// The search goes from the highest input number down and stops at the first answer, which already
// counts as one of the three runs. Failures in the two further runs shorten the list of times but
// do not undo the first success.
TEST(LatencyMeasurement, TriesInputsLastToFirstThenRunsTwiceMore) {
    struct Case {
        const char* name;
        std::uint16_t inputs;
        // Without a value the inputs are searched; with one, that input alone is called.
        std::optional<std::uint16_t> input;
        std::map<std::uint16_t, std::vector<base::Result<audio::LatencyResult>>> script;
        std::vector<std::uint16_t> calls;
        std::vector<double> seconds;  // empty: a failure
        // Read only for a success, so the failure cases leave this and the correlation at 0.
        std::uint16_t answered;
        float correlation;
        std::string error;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Case> cases;
    // Inputs 3, 2 and 1 are not scripted and fail, then input 0 is called three times. Its
    // correlations 0.8, 0.7 and NaN must give 0.7: a NaN carried into the result would equal
    // nothing and fail the comparison.
    cases.push_back({"four inputs, the first answers", 4, std::nullopt,
                     {{0, {heard(0.012, 0.8f), heard(0.010, 0.7f), heard(0.011, nan)}}},
                     {3, 2, 1, 0, 0, 0}, {0.012, 0.010, 0.011}, 0, 0.7f, ""});
    // Input 1 answers at once, so input 0 is never called. The two failed repeats leave one time,
    // 0.005, and no error.
    cases.push_back({"one success then two failures", 2, std::nullopt,
                     {{1, {heard(0.005), failed("Input timing lost."), failed("No input arrived.")}}},
                     {1, 1, 1}, {0.005}, 1, 0.9f, ""});
    // A chosen input that fails is called once: there are no repeats and no move to the other
    // seven.
    cases.push_back({"the chosen input only", 8, std::uint16_t{5}, {{5, {failed("Simulated device has inputs 1–2.")}}},
                     {5}, {}, 0, 0, "Simulated device has inputs 1–2."});
    cases.push_back({"every input fails: the last message", 2, std::nullopt,
                     {{1, {failed("first")}}, {0, {failed("last")}}}, {1, 0}, {}, 0, 0, "last"});
    // No call is made, and the message is built from the device name passed in.
    cases.push_back({"no inputs", 0, std::nullopt, {}, {}, {}, 0, 0, "Card has no inputs."});
    for (Case& c : cases) {
        // The script is moved out of the case here; the expectations read below are separate
        // members.
        ScriptedTest scripted{std::move(c.script), {}};
        auto runs = run_round_trip_tests("Card", c.inputs, c.input, scripted.test());
        EXPECT_EQ(scripted.calls, c.calls) << c.name;
        if (c.seconds.empty()) {
            ASSERT_FALSE(runs) << c.name;
            EXPECT_EQ(runs.error(), c.error) << c.name;
            continue;
        }
        ASSERT_TRUE(runs) << c.name << ": " << runs.error();
        // Exact equality of doubles holds because the times must come through unchanged and in run
        // order.
        EXPECT_EQ(runs->seconds, c.seconds) << c.name;
        EXPECT_EQ(runs->input, c.answered) << c.name;
        EXPECT_EQ(runs->correlation, c.correlation) << c.name;
    }
}

// The three-value case is given unsorted, so the function has to order its input itself. With two
// values the larger wins, 0.012 over 0.010, and an empty list gives 0.0.
TEST(LatencyMeasurement, TheMedianIsTheMiddleOrTheLargerOfTwo) {
    EXPECT_EQ(median_round_trip({0.010}), 0.010);
    EXPECT_EQ(median_round_trip({0.010, 0.012}), 0.012);
    EXPECT_EQ(median_round_trip({0.012, 0.010, 0.011}), 0.011);
    EXPECT_EQ(median_round_trip({}), 0.0);
}

// An answer is matched to its ping by id, so a repeated id would let the previous ping's answer
// pass for the new one.
TEST(LatencyMeasurement, PingIdsAreNeverZeroAndNeverRepeatInARow) {
    const std::uint32_t a = next_ping_id();
    const std::uint32_t b = next_ping_id();
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
}

// "frames N" or the sentence, for comparing outcomes.
std::string shown(const base::Result<std::uint32_t>& r) { return r ? "frames " + std::to_string(*r) : r.error(); }

// 20 ms in nanoseconds, the clock step the tests advance per poll.
constexpr std::int64_t kTick = 20'000'000;
const std::string kNothing =
    "Nothing came back on inputs 3-4: check the instrument's audio cable and level, and that it answers MIDI on its "
    "port and channel.";

// An answer word joins a ping id with a result one larger than the frames reported: 481 reads as
// 480 frames and 1 as 0. A word with another id is passed over, and a pending word with the own id
// keeps the wait going.
TEST(LatencyMeasurement, OnlyTheOwnPingsAnswerCounts) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> words;  // the answer word before each poll
        std::string expected;
        std::size_t polls;  // polls made before the answer
    };
    const std::uint32_t own = 77;
    const std::vector<Case> cases = {
        {"heard 480 frames late", {audio::ping_answer(own, 481)}, "frames 480", 1},
        {"an older ping's answer, then the own one",
         {audio::ping_answer(76, 101), audio::ping_answer(own, audio::kPingPending), audio::ping_answer(own, 1)},
         "frames 0",
         3},
        {"nothing heard", {audio::ping_answer(own, audio::kPingNothingHeard)}, kNothing, 1},
    };
    for (const Case& c : cases) {
        audio::PlayerStatus status;
        base::testing::FakeClock clock;
        // The wait blocks on the fake clock, so it runs on its own thread while this one moves the
        // time. It uses the status and the clock by reference; both are declared earlier and so
        // outlive the future.
        auto answer = std::async(std::launch::async, [&] { return await_ping_answer(status, own, 1, clock); });
        for (std::size_t i = 0; i < c.words.size(); ++i) {
            // The step may come only once the other thread is waiting. The word is stored before
            // the clock advances, so the poll that the step wakes finds it.
            ASSERT_TRUE(clock.wait_for_waiting(1)) << c.name;
            status.ping_result.store(c.words[i]);
            clock.advance(kTick);
        }
        EXPECT_EQ(shown(answer.get()), c.expected) << c.name;
        EXPECT_EQ(clock.now_ns(), static_cast<std::int64_t>(c.polls) * kTick) << c.name;
    }
}

TEST(LatencyMeasurement, APendingPingIsGivenUpAfterFourSeconds) {
    audio::PlayerStatus status;
    status.ping_result.store(audio::ping_answer(5, 200));  // a stale answer of another ping
    base::testing::FakeClock clock;
    auto answer = std::async(std::launch::async, [&] { return await_ping_answer(status, 6, 1, clock); });
    // Runs 199 times, and 199 steps of 20 ms make 3.98 s.
    for (int poll = 1; poll < 200; ++poll) {
        ASSERT_TRUE(clock.wait_for_waiting(1)) << poll;
        clock.advance(kTick);
    }
    ASSERT_TRUE(clock.wait_for_waiting(1));  // still waiting after 3.98 s
    // A zero wait only asks whether the result is there, without blocking.
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    // The 200th step reaches 4.00 s and ends the wait with the same sentence as an instrument that
    // reported nothing heard.
    clock.advance(kTick);
    EXPECT_EQ(shown(answer.get()), kNothing);
}

}  // namespace
}  // namespace ortle::desktop::latency_measurement_test

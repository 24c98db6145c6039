// The latency measurements: the device's round trip (stored as the latency record of the device
// set-up), a hardware insert's round trip, and an external instrument's answer to a MIDI ping.
// The Audio lock is held only to fetch the engine, to send the ping and to store the record;
// each test runs on its own shared handle of the engine, so a device change cannot free it.

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "audio/audio_settings.hpp"
#include "audio/audio_state.hpp"
#include "audio/latency_measurement.hpp"
#include "commands/recording/recording_commands.hpp"
#include "dispatch/handler.hpp"
#include "ortle/audio/record/take_recording.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"

namespace ortle::desktop {

namespace {

// What measure_latency answers. The measurement gives seconds, so the times are multiplied by 1000
// on the way in; round_trip_ms is the median and runs_ms holds the single runs.
struct LatencyReply {
    double round_trip_ms = 0.0;
    // The channel the test runs report, not the one asked for, since the request may name none.
    std::uint16_t input = 0;
    std::vector<double> runs_ms;
    float correlation = 0.0f;
};

// The quoted names are what the receiver of the JSON sees, so a member can be renamed freely while
// its string must stay.
inline auto describe_json(json::Tag<LatencyReply>) {
    using L = LatencyReply;
    return json::record<L>("LatencyResult", json::field("roundTripMs", &L::round_trip_ms),
                           json::field("input", &L::input), json::field("runsMs", &L::runs_ms),
                           json::field("correlation", &L::correlation));
}

// The same delay in two units: whole frames at the engine's sample rate, and unrounded
// milliseconds.
struct InsertLatencyReply {
    std::uint32_t frames = 0;
    double ms = 0.0;
    float correlation = 0.0f;
};

inline auto describe_json(json::Tag<InsertLatencyReply>) {
    using I = InsertLatencyReply;
    return json::record<I>("InsertLatencyResult", json::field("frames", &I::frames), json::field("ms", &I::ms),
                           json::field("correlation", &I::correlation));
}

constexpr const char* kNotRunning = "Audio is not running.";

// The handle is copied under the lock, which ends on return; the caller's copy then keeps the
// engine alive without it.
base::Result<std::shared_ptr<audio::Engine>> running_engine(Audio& audio) {
    auto core = audio.core.lock();
    if (!core->engine) return base::fail(kNotRunning);
    return core->engine;
}

// Each call makes its own capture, so nothing recorded in one run carries over into the next.
base::Result<audio::LatencyResult> round_trip(audio::Engine& engine, std::uint16_t input) {
    audio::SpoolCapture capture;
    return audio::measure_round_trip_latency(engine, input, capture);
}

// Works in three stages: fetch the engine, run the tests with the lock free, then lock again to
// store the median. A failed test returns before anything is stored.
base::Result<LatencyReply> measure_latency(Audio& audio, std::optional<std::uint16_t> input) {
    ORTLE_TAKE(engine, running_engine(audio));
    const std::shared_ptr<audio::Engine> tested = std::move(engine);
    auto runs = run_round_trip_tests(tested->output_device_name, tested->input_channel_count, input,
                                     [&](std::uint16_t channel) { return round_trip(*tested, channel); });
    if (!runs) return base::fail(std::move(runs).error());
    const double seconds = median_round_trip(runs->seconds);
    {
        auto core = audio.core.lock();
        // A record lands only under the set-up that was measured.
        if (core->engine == tested) {
            const std::string key = latency_key(*tested);
            auto& records = core->config.latencies;
            // Removing the records with this key before adding the new one leaves a single record
            // per key, the newest at the end of the list.
            records.erase(std::remove_if(records.begin(), records.end(),
                                         [&](const LatencyRecord& r) { return r.key == key; }),
                          records.end());
            records.push_back({key, seconds, runs->input});
            // Without a settings path the record stays in memory only. A failed save is ignored,
            // so the caller still gets the measurement.
            if (core->settings_path) (void)save_audio_settings(*core->settings_path, core->config);
        }
    }
    // Reached even when the engine was changed during the test: the record is then skipped, but
    // the figures still go out. A median of 0.0105 s is answered as 10.5 ms.
    LatencyReply reply{seconds * 1000.0, runs->input, {}, runs->correlation};
    for (double s : runs->seconds) reply.runs_ms.push_back(s * 1000.0);
    return reply;
}

base::Result<InsertLatencyReply> measure_insert_latency(Audio& audio, std::uint16_t in_pair) {
    std::shared_ptr<audio::Engine> engine;
    {
        auto core = audio.core.lock();
        if (!core->engine) return base::fail(kNotRunning);
        // Pairs count from 0, so pair 1 starts at channel 2; the refusal text counts from 1 and
        // speaks of inputs 3-4. 32 bits are used because doubling a large 16-bit pair would not
        // fit in 16.
        const std::uint32_t channel = 2u * in_pair;
        if (channel >= core->engine->input_channel_count)
            return base::fail(base::fill("{} has no inputs {}-{}.", core->engine->output_device_name, channel + 1,
                                         channel + 2));
        engine = core->engine;
    }
    ORTLE_TAKE(result, round_trip(*engine, static_cast<std::uint16_t>(2u * in_pair)));
    // At 48000 frames per second, a round trip of 0.005 s gives 240 frames.
    const double frames = std::round(static_cast<double>(engine->sample_rate) * result.seconds);
    InsertLatencyReply reply;
    // Converting a double outside the target's range is undefined in C++, so values are clamped
    // first: too large gives the greatest 32-bit number, while zero, negative and NaN all end as
    // 0.
    reply.frames = frames >= 4294967295.0 ? 4294967295u : frames > 0.0 ? static_cast<std::uint32_t>(frames) : 0u;
    reply.ms = result.seconds * 1000.0;
    reply.correlation = result.correlation;
    return reply;
}

}  // namespace

// One ping id is both sent and waited for, so the answer can be matched to this request. The clock
// is a parameter, so a caller can supply another than the real one.
base::Result<std::uint32_t> measure_external_latency(Audio& audio, std::uint16_t track, std::uint16_t in_pair,
                                                     base::Clock& clock) {
    const std::uint32_t ping = next_ping_id();
    std::shared_ptr<audio::Engine> engine;
    {
        // The ping is sent and the handle taken under one lock, so both concern the same engine.
        // The result of sending is dropped; a missing engine is reported by the test that follows.
        auto core = audio.core.lock();
        (void)send_to_engine(*core, audio::cmd::StartLatencyPing{track, in_pair, ping});
        if (!core->engine) return base::fail(kNotRunning);
        engine = core->engine;
    }
    // The wait runs after the lock is released, on the shared handle, so other users of the audio
    // state are not held up by it.
    return await_ping_answer(*engine->player_status, ping, in_pair, clock);
}

// All three are declared Blocking: their handlers return only once the measurement has ended or
// failed.
void register_latency_commands(CommandSet& commands) {
    declare(commands, {"measure_external_latency", Async, Family::AudioControl, Blocking},
            make_handler(
                [](Audio& audio, std::uint16_t track, std::uint16_t in_pair) {
                    return measure_external_latency(audio, track, in_pair, base::real_clock());
                },
                state<Audio>("audio"), arg<std::uint16_t>("track"), arg<std::uint16_t>("inPair")));
    declare(commands, {"measure_insert_latency", Async, Family::AudioControl, Blocking},
            make_handler(
                [](Audio& audio, std::uint16_t in_pair) { return measure_insert_latency(audio, in_pair); },
                state<Audio>("audio"), arg<std::uint16_t>("inPair")));
    declare(commands, {"measure_latency", Async, Family::AudioControl, Blocking},
            make_handler([](Audio& audio,
                            std::optional<std::uint16_t> input) { return measure_latency(audio, input); },
                         state<Audio>("audio"), opt<std::uint16_t>("input")));
}

}  // namespace ortle::desktop

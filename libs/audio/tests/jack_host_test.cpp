#include "ortle/audio/device/jack_host.hpp"

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <cstdlib>
#include <thread>
#include <vector>

#include "jack_server.hpp"
#include "ortle/audio/device/realtime.hpp"
#include "ortle/audio/engine/device_thread.hpp"
#include "ortle/audio/engine/latency.hpp"
#include "ortle/audio/record/take_recording.hpp"
#include "test_output.hpp"

namespace ortle::audio {
namespace {

bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

base::Result<std::unique_ptr<Engine>> start_on_jack(DeviceSetup setup, std::shared_ptr<testing::TestOutputLog> log,
                                                    testing::TestOutputOptions options = {}) {
    setup.driver = kDriverJack;
    DeviceEnvironment environment;
    environment.output = testing::test_output_factory(std::move(options), std::move(log));
    return engine_start(nullptr, std::move(setup), device_thread_body(std::move(environment)));
}

TEST(JackHost, WithoutAServerJackIsRefusedAndNotOffered) {
    const char* previous = std::getenv("JACK_DEFAULT_SERVER");
    const std::string kept = previous != nullptr ? previous : "";
    ::setenv("JACK_DEFAULT_SERVER", ("tunvale-nobody-" + std::to_string(::getpid())).c_str(), 1);
    auto host = host_for_driver(kDriverJack);
    ASSERT_FALSE(host);
    EXPECT_EQ(host.error(), "JACK: no JACK server is running");
    EXPECT_EQ(available_drivers(), std::vector<std::uint8_t>{kDriverDefault});
    auto engine = start_on_jack({}, nullptr);
    ASSERT_FALSE(engine);
    EXPECT_EQ(engine.error(), "JACK: no JACK server is running");
    if (previous != nullptr) ::setenv("JACK_DEFAULT_SERVER", kept.c_str(), 1); else ::unsetenv("JACK_DEFAULT_SERVER");
}

TEST(JackHost, TheServerIsOneDeviceWithItsRateAndBlockSizes) {
    const auto server = testing::jack_server_for_test({.sample_rate = 44100, .period = 128, .capture_ports = 4, .playback_ports = 2});
    if (!server) return;
    EXPECT_EQ(available_drivers(), (std::vector<std::uint8_t>{kDriverDefault, kDriverJack}));
    auto listed = list_devices(kDriverJack);
    ASSERT_TRUE(listed) << listed.error();
    const std::vector<DeviceEntry> expected = {
        {"JACK (" + server->name() + ")", true, 2, 4, {44100}, std::pair{16u, 8192u}}};
    EXPECT_EQ(*listed, expected);
}

TEST(JackHost, TheEngineRunsOutputAndInputAtTheRequestedBlockSize) {
    const auto server = testing::jack_server_for_test({.period = 256});
    if (!server) return;
    auto log = std::make_shared<testing::TestOutputLog>();
    auto engine = start_on_jack({.buffer_frames = 512}, log, {.tone_hz = 440.0});
    ASSERT_TRUE(engine) << engine.error();
    Engine& e = **engine;
    EXPECT_EQ(e.output_device_name, "JACK (" + server->name() + ")");
    EXPECT_EQ(e.input_device_name, e.output_device_name);
    EXPECT_EQ(e.sample_rate, 48000u);
    EXPECT_EQ(e.input_channel_count, 2);
    EXPECT_EQ(e.input_note, std::nullopt);
    ASSERT_TRUE(eventually([&] { return log->frames_rendered.load() >= 48000; }));
    EXPECT_EQ(e.device_status->block_frames.load(), 512u);
    EXPECT_EQ(e.device_status->output_channels.load(), 2u);

    SpoolCapture capture;
    ASSERT_TRUE(capture.start(e, std::vector<std::uint16_t>{1}));
    // Three more blocks rendered after the start: the capture has heard at least two of them,
    // however slowly a loaded machine runs the server's cycles.
    const std::uint64_t started = log->frames_rendered.load();
    ASSERT_TRUE(eventually([&] { return log->frames_rendered.load() >= started + 3 * 512; }, std::chrono::seconds(60)));
    auto material = capture.stop(e);
    ASSERT_TRUE(material) << material.error();
    ASSERT_GE(material->block_marks.size(), 2u);
    for (std::size_t i = 1; i < material->block_marks.size(); ++i) {
        EXPECT_EQ(material->block_marks[i].first_frame - material->block_marks[i - 1].first_frame, 512u);
        EXPECT_GT(material->block_marks[i].time_ns, material->block_marks[i - 1].time_ns);
    }
    EXPECT_EQ(material->samples.size(), 512u * material->block_marks.size());
    // The block instants are on CLOCK_MONOTONIC, like every stream's.
    const double age_ns = static_cast<double>(monotonic_ns()) - static_cast<double>(material->block_marks.back().time_ns);
    EXPECT_GT(age_ns, 0.0);
    EXPECT_LT(age_ns, 5e9);
    EXPECT_EQ(e.device_status->device_lost.load(), 0);
}

TEST(JackHost, AServerThatDiesLosesTheDevice) {
    const auto server = testing::jack_server_for_test();
    if (!server) return;
    auto log = std::make_shared<testing::TestOutputLog>();
    auto engine = start_on_jack({}, log);
    ASSERT_TRUE(engine) << engine.error();
    ASSERT_TRUE(eventually([&] { return log->frames_rendered.load() > 0; }));
    ::testing::internal::CaptureStderr();
    server->kill();
    const bool lost = eventually([&] { return (*engine)->device_status->device_lost.load() != 0; }, std::chrono::seconds(60));
    engine->reset();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(lost);
    // The flag goes up once a stream's line is out; the output and the input are clients of their
    // own, and either may hear of the server's end first.
    EXPECT_TRUE(printed.find("audio output lost: the JACK server has gone") != std::string::npos ||
                printed.find("audio input lost: the JACK server has gone") != std::string::npos)
        << printed;
}

// A client of the test's own that delays what it hears by a fixed number of frames.
class DelayClient {
public:
    DelayClient(std::uint32_t delay) : line_(delay + 8192, 0.0f), delay_(delay) {
        jack_status_t status{};
        client_ = jack_client_open("delay", JackNoStartServer, &status);
        if (client_ == nullptr) return;
        in_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        out_ = jack_port_register(client_, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client_, &DelayClient::process, this);
        jack_activate(client_);
    }
    ~DelayClient() {
        if (client_ != nullptr) jack_client_close(client_);
    }
    bool ok() const { return client_ != nullptr && in_ != nullptr && out_ != nullptr; }
    bool connect(const char* from, const char* to) { return jack_connect(client_, from, to) == 0; }
    // The cycles this client has seen so far.
    std::size_t cycles() const { return std::min<std::size_t>(cycles_.load(), times_.size()); }
    // The server's own clock: nanoseconds per frame over the cycles from `first` to `end`.
    std::optional<double> ns_per_frame(std::size_t first, std::size_t end) const {
        auto line = fit_line(std::span<const std::pair<std::uint64_t, std::uint64_t>>(times_.data() + first, end - first));
        if (!line) return std::nullopt;
        return line->slope;
    }
    std::string in_name() const { return jack_port_name(in_); }
    std::string out_name() const { return jack_port_name(out_); }

private:
    static int process(jack_nframes_t frames, void* self) {
        auto* d = static_cast<DelayClient*>(self);
        jack_nframes_t current_frames = 0;
        jack_time_t current_usecs = 0, next_usecs = 0;
        float period_usecs = 0.0f;
        const std::size_t cycle = d->cycles_.load();
        if (cycle < d->times_.size() &&
            jack_get_cycle_times(d->client_, &current_frames, &current_usecs, &next_usecs, &period_usecs) == 0) {
            d->times_[cycle] = {current_frames, current_usecs * 1000};
            d->cycles_.store(cycle + 1);
        }
        const auto* in = static_cast<const float*>(jack_port_get_buffer(d->in_, frames));
        auto* out = static_cast<float*>(jack_port_get_buffer(d->out_, frames));
        const std::size_t size = d->line_.size();
        for (jack_nframes_t i = 0; i < frames; ++i) {
            d->line_[(d->position_ + d->delay_) % size] = in[i];
            out[i] = d->line_[d->position_ % size];
            d->position_ = (d->position_ + 1) % size;
        }
        return 0;
    }

    std::vector<float> line_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> times_ = std::vector<std::pair<std::uint64_t, std::uint64_t>>(65536);
    std::atomic<std::size_t> cycles_{0};
    std::uint32_t delay_;
    std::size_t position_ = 0;
    jack_client_t* client_ = nullptr;
    jack_port_t* in_ = nullptr;
    jack_port_t* out_ = nullptr;
};

TEST(JackHost, TheLatencyTestMeasuresADelayClientInTheGraph) {
    const auto server = testing::jack_server_for_test({.period = 256});
    if (!server) return;
    auto engine = start_on_jack({}, nullptr);
    ASSERT_TRUE(engine) << engine.error();
    constexpr std::uint32_t kDelay = 100;
    DelayClient delay(kDelay);
    ASSERT_TRUE(delay.ok());
    ASSERT_TRUE(delay.connect("Tunvale output:out_1", delay.in_name().c_str()));
    ASSERT_TRUE(delay.connect(delay.out_name().c_str(), "Tunvale input:in_1"));
    SpoolCapture capture;
    // A dummy server on a loaded machine can stall: a run that fails with a sentence, or during
    // which the streams dropped out (the clock marks then no longer follow the frames), is tried
    // again. A wrong figure from a clean run is never retried.
    const DeviceStatus& status = *(*engine)->device_status;
    const auto dropouts = [&] { return status.output_dropouts.load() + status.input_dropouts.load(); };
    std::optional<base::Result<LatencyResult>> result;
    std::size_t first = 0, end = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto dropouts_before = dropouts();
        first = delay.cycles();
        result = measure_round_trip_latency(**engine, 0, capture);
        end = delay.cycles();
        if (*result && dropouts() == dropouts_before) break;
        result.reset();
    }
    if (!result) GTEST_SKIP() << "the JACK dummy server dropped out or stalled in every attempt";
    // JACK runs the three clients in the order of their connections within one cycle, so the
    // graph adds no whole period: the round trip is the delay client's frames. The dummy backend
    // on a busy machine runs its cycles slower than its nominal rate, so the seconds measured
    // are counted in frames of the server's own clock while the measurement ran.
    constexpr double kGraphPeriods = 0;
    const auto ns_per_frame = delay.ns_per_frame(first, end);
    ASSERT_TRUE(ns_per_frame);
    const LatencyResult& measured = **result;
    EXPECT_NEAR(measured.seconds * 1e9 / *ns_per_frame, kDelay + kGraphPeriods * 256, 1.0)
        << measured.frames << " frames at the nominal rate";
    EXPECT_GT(measured.correlation, 0.9f);
}

}  // namespace
}  // namespace ortle::audio

// How late the MIDI clock's sending thread sends: 500 clock messages 2 ms apart through a port
// that notes when each send happens. Counters: the median and the 99th percentile of the
// lateness in microseconds (goal: under 500 µs at the 99th on an idle machine).

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ortle/audio/midi/midi_clock_port.hpp"

namespace {

using namespace ortle;
using namespace ortle::audio;

// Due times and send stamps both come from this clock, so their difference is a plain lateness
// that wall-clock changes can't disturb.
std::int64_t monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Shared between the benchmark and the port, and kept alive by shared_ptr, so the stamps can still
// be read after the port is gone. The mutex guards the list; the flag is atomic because it is
// polled without the lock.
struct Stamps {
    std::mutex mutex;
    std::vector<std::int64_t> sent;
    std::atomic<bool> closed{false};
};

class StampingPort final : public MidiOutputPort {
public:
    explicit StampingPort(std::shared_ptr<Stamps> stamps) : stamps_(std::move(stamps)) {}
    // Destruction is the signal the benchmark waits for before it reads the stamps.
    ~StampingPort() override { stamps_->closed = true; }
    base::Result<void> send(std::span<const std::uint8_t>) override {
        // Read before taking the lock, so waiting for the mutex or growing the vector doesn't
        // count as lateness of this send.
        const std::int64_t now = monotonic_ns();
        std::lock_guard lock(stamps_->mutex);
        stamps_->sent.push_back(now);
        return {};
    }
    void reset() override {}

private:
    std::shared_ptr<Stamps> stamps_;
};

class StampingPorts final : public MidiPortLayer {
public:
    explicit StampingPorts(std::shared_ptr<Stamps> stamps) : stamps_(std::move(stamps)) {}
    std::vector<std::string> output_names() override { return {"Stamps"}; }
    std::vector<std::string> input_names() override { return {}; }
    base::Result<std::unique_ptr<MidiOutputPort>> open_output(std::size_t, std::string_view) override {
        return std::unique_ptr<MidiOutputPort>(std::make_unique<StampingPort>(stamps_));
    }
    base::Result<std::unique_ptr<MidiInputPort>> open_input(std::size_t, std::string_view,
                                                            std::unique_ptr<MidiInputHandler>) override {
        return base::fail("no inputs");
    }

private:
    std::shared_ptr<Stamps> stamps_;
};

void BM_ClockSenderLateness(benchmark::State& state) {
    constexpr int kMessages = 500;
    std::vector<double> lateness_us;
    for (auto _ : state) {
        auto stamps = std::make_shared<Stamps>();
        StampingPorts ports(stamps);
        auto port = open_midi_clock_port(ports, "Stamps");
        auto clock = start_midi_clock(std::move(*port), nullptr);
        // The first message is due 20 ms ahead, which leaves time to queue messages before sending
        // has to begin.
        const std::int64_t start = monotonic_ns() + 20'000'000;
        std::vector<std::int64_t> due;
        for (int i = 0; i < kMessages; ++i) {
            // Message 3 is due 6 ms after the start, and the last, number 499, 998 ms after it.
            due.push_back(start + std::int64_t{i} * 2'000'000);
            midi_clock_tick(**clock, kClockTick, 0, instant_from_nanos(static_cast<std::uint64_t>(due.back())));
        }
        clock->reset();
        while (!stamps->closed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::lock_guard lock(stamps->mutex);
        // Stamps are paired with due times by position, and the bound on both lists covers a run
        // that sent fewer or more messages than were queued.
        for (std::size_t i = 0; i < stamps->sent.size() && i < due.size(); ++i) {
            lateness_us.push_back(static_cast<double>(stamps->sent[i] - due[i]) / 1000.0);
        }
    }
    std::sort(lateness_us.begin(), lateness_us.end());
    if (!lateness_us.empty()) {
        state.counters["median_us"] = lateness_us[lateness_us.size() / 2];
        // With all 1,500 values from three runs this is index 1485; the division rounds down, so
        // the index stays in range even for a single value.
        state.counters["p99_us"] = lateness_us[lateness_us.size() * 99 / 100];
        state.counters["max_us"] = lateness_us.back();
    }
}
BENCHMARK(BM_ClockSenderLateness)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Writing the transport event, sent every 33 ms while playing: a snapshot of 64 tracks, 32
// audio lanes and 16 buses with their meters, a readout per track, and loudness.
#include <benchmark/benchmark.h>

#include "audio/transport_snapshot.hpp"

namespace {

using namespace ortle::desktop;

TransportSnapshot large_snapshot() {
    TransportSnapshot s;
    s.playing = true;
    s.space = 1234.5678;
    s.bar = 78;
    s.seconds = 154.321;
    s.bpm = 123.456;
    for (int i = 0; i < 64; ++i) {
        s.levels.tracks.emplace_back(0.001f * static_cast<float>(i), 0.37f);
        s.levels.inputs.emplace_back(0.0f, 0.1f);
        s.readouts.push_back({static_cast<std::uint64_t>(i), "fx-" + std::to_string(i), 440.0f + static_cast<float>(i)});
    }
    for (int i = 0; i < 32; ++i) {
        s.levels.audio.emplace_back(0.25f, 0.125f * static_cast<float>(i));
        s.audio_readouts.push_back({"audio-" + std::to_string(i), "fx-a" + std::to_string(i), -3.5f});
    }
    for (int i = 0; i < 16; ++i) s.levels.buses.emplace_back(0.3f, 0.3f);
    s.levels.master = {0.9f, 0.89f};
    s.loudness = {-14.1, -15.0, -16.2, -0.9};
    s.master_readouts = {{"fx-m", 2.5f}};
    s.cpu = 0.37f;
    return s;
}

void BM_SerializeTransport(benchmark::State& state) {
    const TransportSnapshot snapshot = large_snapshot();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = serialize_transport(snapshot);
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    // The share of the emitter's 33 ms period one event takes is reported by the time per iteration.
}
BENCHMARK(BM_SerializeTransport);

}  // namespace

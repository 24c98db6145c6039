// Matching 1,000 controller messages against 512 bindings, as the controller thread does with
// every message a cycle drains: faders and knobs on 8 channels, pads and buttons pressed and
// released, and messages no binding takes (other channels, pitch bend, clock). By the scan of
// the bindings in their order (the rules' plain form, which the tests hold the index to) and
// through the map's index (the controller thread's road). Goal: the 1,000 through the index
// within 1 % of the 25 ms controller cycle (250 µs).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "controllers/controller_match.hpp"

namespace {

using namespace ortle::desktop;

struct Message {
    std::uint8_t status, data1, data2;
};

// 512 bindings: 8 channels × 48 controls on levels and presses, then 128 pads on channel 9.
ControllerMap bindings() {
    ControllerMap map;
    for (std::uint8_t channel = 0; channel < 8; ++channel)
        for (std::uint8_t n = 0; n < 48; ++n) {
            const std::string track = "a-" + std::to_string(channel * 48 + n);
            Target target = n % 4 == 0   ? Target{VolumeTarget{track}}
                            : n % 4 == 1 ? Target{EffectParamTarget{track, "fx-1", "gain"}}
                            : n % 4 == 2 ? Target{MuteTarget{track}}
                                         : Target{PlayStopTarget{}};
            map.bindings.push_back({CcControl{channel, static_cast<std::uint8_t>(n * 2)}, std::move(target)});
        }
    for (std::uint8_t key = 0; key < 128; ++key)
        map.bindings.push_back({NoteControl{9, key}, key % 2 ? Target{RigBlockTarget{1}} : Target{LoopTarget{}}});
    return map;
}

// 1,000 messages; about one in five matches nothing.
std::vector<Message> messages() {
    std::vector<Message> out;
    for (std::uint32_t i = 0; out.size() < 1000; ++i) {
        const auto step = static_cast<std::uint8_t>(i * 37 % 128);
        switch (i % 10) {
            case 0: out.push_back({0x99, step, static_cast<std::uint8_t>(i % 3 ? 100 : 0)}); break;
            case 1: out.push_back({0x89, step, 0}); break;
            case 2: out.push_back({0xBC, step, 127}); break;      // a channel without bindings
            case 3: out.push_back({0xE0, step, 64}); break;      // pitch bend
            default:
                out.push_back({static_cast<std::uint8_t>(0xB0 | (i % 8)), static_cast<std::uint8_t>(i * 2 % 96),
                               static_cast<std::uint8_t>(i % 128)});
        }
    }
    return out;
}

template <class Map>
void run(benchmark::State& state, const Map& map) {
    const std::vector<Message> stream = messages();
    LastValues last;
    std::size_t actions = 0;
    for (auto _ : state) {
        for (const Message& m : stream) {
            auto action = match_controller_message(map, m.status, m.data1, m.data2, last);
            actions += action.has_value();
            benchmark::DoNotOptimize(action);
        }
    }
    state.counters["actions_per_1000"] =
        static_cast<double>(actions) / static_cast<double>(state.iterations());
}

void BM_Match1000Against512Scanned(benchmark::State& state) { run(state, bindings()); }
void BM_Match1000Against512Indexed(benchmark::State& state) { run(state, IndexedControllerMap(bindings())); }

BENCHMARK(BM_Match1000Against512Scanned)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Match1000Against512Indexed)->Unit(benchmark::kMicrosecond);

}  // namespace

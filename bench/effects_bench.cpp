// The cost of one 64-frame stereo block at 48 kHz through each built-in effect, every kind and
// every variant, with its share of the block's 1333 µs of real time ("rt%"; the goal is under 2 %).
// Effect chains run with denormals flushed to zero, and so does this benchmark.

#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ortle/audio/dsp/convolution_reverb.hpp"
#include "ortle/audio/dsp/effect_kinds.hpp"

namespace {

using namespace ortle::audio;

constexpr std::size_t kBlock = 64;
constexpr std::uint32_t kRate = 48000;
constexpr double kBlockSeconds = static_cast<double>(kBlock) / kRate;

struct Setting {
    std::string label;
    std::string kind;
    std::vector<std::pair<std::string, float>> params;
};

const std::vector<Setting>& settings() {
    static const std::vector<Setting> all = [] {
        std::vector<Setting> s;
        for (const std::string_view kind : builtin_effect_kinds()) s.push_back({std::string(kind), std::string(kind), {}});
        s.push_back({"drive.overdrive/breaker", "drive.overdrive", {{"mode", 1}}});
        const std::array<const char*, 4> modes = {"hard clip", "fold", "rectify", "crush"};
        for (int m = 1; m <= 4; ++m) {
            s.push_back({std::string("drive.distortion/") + modes[m - 1], "drive.distortion", {{"mode", static_cast<float>(m)}}});
        }
        s.push_back({"drive.boost/bright", "drive.boost", {{"bright", 1}}});
        s.push_back({"eq.parametric/all bands", "eq.parametric", {{"b1on", 1}, {"b8on", 1}}});
        s.push_back({"mod.tremolo/pan", "mod.tremolo", {{"pan", 1}}});
        for (std::size_t room = 0; room < room_presets().size(); ++room) {
            s.push_back({"reverb.convolution/" + std::string(room_presets()[room].name), "reverb.convolution",
                         {{"room", static_cast<float>(room)}}});
        }
        return s;
    }();
    return all;
}

void BM_EffectBlock(benchmark::State& state) {
    _mm_setcsr(_mm_getcsr() | 0x8040);  // flush denormals to zero, and read them as zero
    const Setting& setting = settings()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(setting.label);
    auto fx = new_builtin_effect(setting.kind, kRate);
    for (const auto& [name, value] : setting.params) set_param_by_name(*fx, name, value);

    // A second of noise at −12 dBFS, read a block at a time.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(-0.25f, 0.25f);
    std::vector<float> noise(2 * kRate);
    for (float& x : noise) x = dist(rng);
    std::array<float, kBlock> left{}, right{};
    std::size_t at = 0;
    for (auto _ : state) {
        std::memcpy(left.data(), noise.data() + at, sizeof left);
        std::memcpy(right.data(), noise.data() + kRate + at, sizeof right);
        at = at + kBlock >= kRate ? 0 : at + kBlock;
        fx->process(left, right);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    // Time per block as a percentage of the block's real-time length.
    state.counters["rt%"] =
        benchmark::Counter(kBlockSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EffectBlock)->DenseRange(0, static_cast<int>(settings().size()) - 1)->Unit(benchmark::kNanosecond);

}  // namespace

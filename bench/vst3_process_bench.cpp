// Fernhollow in 512-frame blocks at 48 kHz with 16 MIDI events a block (notes, a CC 1 sweep, pitch
// bend): through the host's Vst3Plugin::process, and through the plug-in's own
// IAudioProcessor::process called directly with the lists the host made once, which is what the
// plug-in alone costs. Both get the same block each time; the ratio of the two is the host's share
// of a block (run with --benchmark_enable_random_interleaving on a busy machine).
#include "vst3host/vst3_abi.hpp"
#include "vst3host/vst3_objects.hpp"
#include "vst3host/vst3_plugin.hpp"

#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace ortle::plughost;

constexpr std::size_t frames = 512;

std::vector<MidiEvent> block_events(std::uint32_t block) {
    std::vector<MidiEvent> events;
    const auto add = [&](std::uint32_t frame, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
        MidiEvent event;
        event.frame = frame;
        event.status = status;
        event.data1 = data1;
        event.data2 = data2;
        events.push_back(event);
    };
    for (std::uint32_t i = 0; i < 4; ++i) {
        add(i * 100 + 10, 0x90, static_cast<std::uint8_t>(48 + i * 4 + block % 3), 100);
        add(i * 100 + 60, 0x80, static_cast<std::uint8_t>(48 + i * 4 + block % 3), 0);
    }
    for (std::uint32_t i = 0; i < 6; ++i)
        add(i * 80, 0xB0, 1, static_cast<std::uint8_t>((block * 6 + i) % 128));
    add(200, 0xE0, 0, static_cast<std::uint8_t>(64 + block % 32));
    add(450, 0xE0, 0, static_cast<std::uint8_t>(64 - block % 32));
    return events;
}

std::unique_ptr<Vst3Plugin> fernhollow(benchmark::State& state) {
#ifdef TUNVALE_FERNHOLLOW_VST3
    auto loaded = load_vst3(TUNVALE_FERNHOLLOW_VST3, "", 2, 48000.0, frames);
    if (!loaded) {
        state.SkipWithError(loaded.error().c_str());
        return nullptr;
    }
    return std::move(*loaded);
#else
    state.SkipWithError("Fernhollow is not built in this tree");
    return nullptr;
#endif
}

struct Buffers {
    std::vector<float> silence = std::vector<float>(frames, 0.0f);
    std::vector<float> left = std::vector<float>(frames);
    std::vector<float> right = std::vector<float>(frames);
    const float* inputs[2] = {silence.data(), silence.data()};
    float* outputs[2] = {left.data(), right.data()};
};

void BM_HostProcess(benchmark::State& state) {
    auto plugin = fernhollow(state);
    if (!plugin)
        return;
    // The same block each time, as the plug-in alone gets it below.
    const auto events = block_events(0);
    Buffers buffers;
    for (auto _ : state) {
        plugin->process(buffers.inputs, buffers.outputs, frames, events);
        benchmark::DoNotOptimize(buffers.left.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(frames));
}
BENCHMARK(BM_HostProcess)->Unit(benchmark::kMicrosecond);

// The plug-in alone: the same kind of block, its lists filled once by the host and handed over
// unchanged each time.
void BM_PluginAlone(benchmark::State& state) {
    auto plugin = fernhollow(state);
    if (!plugin)
        return;
    Buffers buffers;
    // One block through the host fills the lists (16 events' notes and mapped changes).
    const auto events = block_events(0);
    plugin->process(buffers.inputs, buffers.outputs, frames, events);
    v3_audio_bus_buffers inputs{};
    inputs.num_channels = 2;
    inputs.channel_buffers_32 = const_cast<float**>(buffers.inputs);
    v3_audio_bus_buffers outputs{};
    outputs.num_channels = 2;
    outputs.channel_buffers_32 = buffers.outputs;
    v3_process_context context;
    std::memset(&context, 0, sizeof context);
    context.state = V3_PROCESS_CTX_TEMPO_VALID | V3_PROCESS_CTX_TIME_SIG_VALID;
    context.sample_rate = 48000.0;
    context.bpm = 120.0;
    context.time_sig_numerator = 4;
    context.time_sig_denom = 4;
    v3_process_data data;
    std::memset(&data, 0, sizeof data);
    data.process_mode = V3_REALTIME;
    data.symbolic_sample_size = V3_SAMPLE_32;
    data.nframes = static_cast<std::int32_t>(frames);
    data.num_input_buses = static_cast<std::int32_t>(plugin->input_bus_channels.size());
    data.num_output_buses = 1;
    data.inputs = data.num_input_buses > 0 ? &inputs : nullptr;
    data.outputs = &outputs;
    data.input_params = static_cast<v3_param_changes**>(plugin->input_changes);
    data.output_params = static_cast<v3_param_changes**>(plugin->output_changes);
    data.input_events = static_cast<v3_event_list**>(plugin->input_events);
    data.output_events = static_cast<v3_event_list**>(plugin->output_events);
    data.ctx = &context;
    auto* table = vst3::vtable<v3_audio_processor_cpp>(plugin->processor);
    for (auto _ : state) {
        table->proc.process(plugin->processor, &data);
        benchmark::DoNotOptimize(buffers.left.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(frames));
}
BENCHMARK(BM_PluginAlone)->Unit(benchmark::kMicrosecond);

} // namespace

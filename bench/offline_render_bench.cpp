// Offline rendering as a multiple of real time at 48 kHz, in 512-frame blocks through the live
// engine's block render:
//   - the mix: 16 audio tracks (a minute-long clip each, with a parametric EQ and a compressor)
//     sending into two buses (plate reverb, digital delay) and a master limiter;
//   - 16 tablature tracks on the SoundFont instrument (Debian's FluidR3_GM) playing 16 bars of
//     the large benchmark song, beside `fluidsynth -F` rendering that song's MIDI export with the
//     same font at the same rate, and beside fluidsynth rendering one bar (mostly its start-up
//     and font load, to be taken off its figure).
// "x_realtime" is seconds of audio per second of wall time.

#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "large_song.hpp"
#include "sine_rack.hpp"
#include "file_bytes.hpp"
#include "programs.hpp"
#include "ortle/audio/dsp/effect_chain.hpp"
#include "ortle/audio/dsp/soundfont_instrument.hpp"
#include "ortle/audio/graph/audio_tracks.hpp"
#include "ortle/audio/graph/bus_graph.hpp"
#include "ortle/audio/player/source_rack.hpp"
#include "ortle/audio/player/sources.hpp"
#include "ortle/audio/render/offline_render.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/core/midi/midi_writer.hpp"

namespace {

using namespace ortle::audio;
namespace fs = std::filesystem;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kTracks = 16;
constexpr double kClipSeconds = 60.0;
constexpr std::uint32_t kSongBars = 16;

void report(benchmark::State& state, double audio_seconds) {
    state.counters["x_realtime"] = benchmark::Counter(audio_seconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["audio_s"] = audio_seconds;
}

// The song beside the audio tracks: one bar of one track, shorter than their clips.
std::shared_ptr<const TimelinePair> one_bar_song() {
    ortle::core::Song song = bench::large_song(1);
    song.tracks.resize(1);
    return std::make_shared<const TimelinePair>(new_timeline(1, song, {}, {}));
}

// What one timed render needs, made afresh (untimed) before each: the rack and the request.
struct RenderSetup {
    std::unique_ptr<SourceRack> rack;
    OfflineRenderRequest request;
};

std::unique_ptr<SourceRack> silent_rack() {
    return std::make_unique<SourceRack>([] { return soundfont_or_silence(nullptr, kRate); }, std::make_shared<RackMeters>());
}

void time_renders(benchmark::State& state, const std::function<RenderSetup()>& setup) {
    _mm_setcsr(_mm_getcsr() | 0x8040);
    std::uint64_t rendered = 0;
    RenderSetup next;  // the previous render's rack and sources go while the timer is paused
    for (auto _ : state) {
        state.PauseTiming();
        next = setup();
        std::atomic<bool> cancel{false};
        state.ResumeTiming();
        auto out = render_offline_engine(std::move(next.request), kRate, *next.rack, cancel, {});
        if (!out) {
            state.SkipWithError(out.error().c_str());
            return;
        }
        rendered = out->frames;
        benchmark::DoNotOptimize(out->samples.data());
    }
    report(state, static_cast<double>(rendered) / kRate);
}

void BM_OfflineRenderMix(benchmark::State& state) {
    // A minute of a chord with some noise, the same take on every track at another gain.
    const auto frames = static_cast<std::size_t>(kClipSeconds * kRate);
    auto take = std::make_shared<std::vector<float>>(2 * frames);
    std::uint32_t noise = 1;
    for (std::size_t i = 0; i < frames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double t = static_cast<double>(i) / kRate;
        const double v = 0.1 * (std::sin(2 * std::numbers::pi * 110 * t) + std::sin(2 * std::numbers::pi * 164.8 * t)) +
                         0.02 * (static_cast<double>(noise) / 4294967296.0 - 0.5);
        (*take)[2 * i] = static_cast<float>(v);
        (*take)[2 * i + 1] = static_cast<float>(0.9 * v);
    }
    const std::shared_ptr<const TimelinePair> timeline = one_bar_song();
    time_renders(state, [&] {
        RenderSetup setup{silent_rack(), {}};
        OfflineRenderRequest& request = setup.request;
        request.timeline = timeline;
        auto tracks = std::make_shared<AudioTrackSet>();
        std::vector<TrackRoute> audio_routes;
        for (std::size_t i = 0; i < kTracks; ++i) {
            AudioTrackEntry entry;
            entry.gain = 0.5f + 0.02f * static_cast<float>(i);
            entry.pan = -0.8f + 0.1f * static_cast<float>(i);
            tracks->tracks.push_back(entry);
            tracks->lanes.push_back({AudioLaneClip{take, 0.0, kClipSeconds, 2}});
            request.audio_chains.push_back({bench::chain_of({"eq.parametric", "dyn.compressor"}, kRate), {}});
            audio_routes.push_back(
                TrackRoute{std::nullopt, {SendRoute{{}, 0, 0.3f, false}, SendRoute{{}, 1, 0.2f, false}}, std::nullopt});
        }
        request.audio_tracks = tracks;
        auto graph = compile_bus_graph({}, std::move(audio_routes), std::vector<BusEntry>(2));
        if (graph) request.buses = std::make_shared<const BusGraph>(std::move(*graph));
        request.bus_chains.push_back(bench::chain_of({"reverb.plate"}, kRate));
        request.bus_chains.push_back(bench::chain_of({"delay.digital"}, kRate));
        request.master_chain = bench::chain_of({"master.limiter"}, kRate);
        request.tail_seconds = 2.0;
        return setup;
    });
    state.SetLabel("16 audio tracks (EQ, compressor), plate and delay buses, master limiter");
}
BENCHMARK(BM_OfflineRenderMix)->Unit(benchmark::kMillisecond)->UseRealTime();

std::shared_ptr<const SoundFont> general_midi_font(benchmark::State& state) {
    static const auto font = load_soundfont(general_midi_soundfont_path());
    if (!font) {
        state.SkipWithError(("FluidR3_GM.sf2 could not be loaded (fluid-soundfont-gm): " + font.error()).c_str());
        return nullptr;
    }
    return *font;
}

void BM_OfflineRenderSoundFont(benchmark::State& state) {
    const auto font = general_midi_font(state);
    if (!font) return;
    const ortle::core::Song song = bench::large_song(kSongBars);
    const auto timeline = std::make_shared<const TimelinePair>(new_timeline(1, song, {}, {}));
    time_renders(state, [&] {
        RenderSetup setup{silent_rack(), {}};
        for (std::size_t slot = 0; slot < song.tracks.size(); ++slot) {
            Owned<Instrument> source = soundfont_or_silence(font, kRate);
            setup.rack->rack_set_source(slot, source);
        }
        setup.request.timeline = timeline;
        setup.request.tail_seconds = 2.0;
        return setup;
    });
    state.SetLabel("16 SoundFont tracks, 16 bars of the benchmark song");
}
BENCHMARK(BM_OfflineRenderSoundFont)->Unit(benchmark::kMillisecond)->UseRealTime();

// fluidsynth's own fast render of a MIDI file into a WAV file, timed as a whole process.
void fluidsynth_render(benchmark::State& state, const ortle::core::Song& song, const char* label) {
    const auto fluidsynth = ortle::base::testing::find_program("fluidsynth");
    if (!fluidsynth) {
        state.SkipWithError("fluidsynth is not installed");
        return;
    }
    ortle::core::RenderedSong rendered = ortle::core::render_for_midi_export(song, {});
    ortle::core::finish_midi_export(rendered, false);
    const fs::path folder = fs::temp_directory_path();
    const fs::path midi = folder / ("tunvale-bench-" + std::to_string(::getpid()) + ".mid");
    const fs::path wav = folder / ("tunvale-bench-" + std::to_string(::getpid()) + ".wav");
    if (!ortle::base::testing::write_file_bytes(midi, ortle::core::write_midi_file(rendered))) {
        state.SkipWithError("the MIDI file could not be written");
        return;
    }
    for (auto _ : state) {
        const int status = ortle::base::testing::run_program(
            *fluidsynth, {"-n", "-i", "-q", "-r", std::to_string(kRate), "-F", wav, general_midi_soundfont_path(), midi});
        if (status != 0) {
            state.SkipWithError("fluidsynth failed");
            break;
        }
    }
    std::error_code ignored;
    const double seconds = static_cast<double>(fs::file_size(wav, ignored)) / (4.0 * kRate);
    fs::remove(midi, ignored);
    fs::remove(wav, ignored);
    report(state, seconds);
    state.SetLabel(label);
}

void BM_FluidsynthRenderSong(benchmark::State& state) {
    fluidsynth_render(state, bench::large_song(kSongBars), "fluidsynth -F, the same song and font");
}
BENCHMARK(BM_FluidsynthRenderSong)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FluidsynthStartUp(benchmark::State& state) {
    fluidsynth_render(state, bench::large_song(1), "fluidsynth -F of one bar: mostly start-up and font load");
}
BENCHMARK(BM_FluidsynthStartUp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

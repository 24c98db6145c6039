// The offline render on a pool of the machine's cores beside the same render on one thread, as
// a multiple of real time at 48 kHz (seconds of audio per second of wall time):
//   - 11 and 16 tablature tracks of the large benchmark song (16 bars) on the SoundFont
//     instrument (Debian's FluidR3_GM), dry, and with effects: a chain per track (parametric
//     EQ, compressor, chorus or overdrive), sends to a plate and a delay bus, a master limiter;
//   - `fluidsynth -F` rendering the same tracks' MIDI export with the same font as the outside
//     peer (process start and font load included);
//   - each of the 11 tracks alone on one thread: the slowest bounds the pool's render;
//   - the pool's own cost: one job of 16 empty tasks, what handing out a run of slots costs.
// Beside the multiple of real time each render reports the cores it had on average (the
// process's CPU time over the wall time: on a shared machine the scheduler may give a render
// fewer cores than it has threads) and `x_rt_thread_cpu`, the multiple of real time the render's
// own thread allows: its CPU time (the transport steps, the mix, the buses and master, its share
// of the slots) is the least wall time the render can take, reached when every worker has a core.
// Arguments: threads (1: the render's thread alone; 4; 0: one per core the process may use, at most one per track),
// tracks, effects (0/1); each pool render runs right after its one-thread render.

#include "large_song.hpp"
#include "ortle/audio/dsp/effect_chain.hpp"
#include "ortle/audio/dsp/soundfont_instrument.hpp"
#include "ortle/audio/graph/bus_graph.hpp"
#include "ortle/audio/player/source_rack.hpp"
#include "ortle/audio/player/sources.hpp"
#include "ortle/audio/render/offline_render.hpp"
#include "ortle/audio/render/render_pool.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/core/midi/midi_writer.hpp"
#include "sine_rack.hpp"

#include <atomic>
#include <chrono>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>
#include <xmmintrin.h>

extern char** environ;

namespace {

using namespace ortle::audio;
namespace fs = std::filesystem;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kSongBars = 16;

void report(benchmark::State& state, double audio_seconds) {
    state.counters["x_realtime"] =
        benchmark::Counter(audio_seconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["audio_s"] = audio_seconds;
}

ortle::core::Song song_of(std::size_t tracks) {
    ortle::core::Song song = bench::large_song(kSongBars);
    song.tracks.resize(tracks);
    return song;
}

std::shared_ptr<const SoundFont> general_midi_font(benchmark::State& state) {
    static const auto font = load_soundfont(general_midi_soundfont_path());
    if (!font) {
        state.SkipWithError(
            ("FluidR3_GM.sf2 could not be loaded (fluid-soundfont-gm): " + font.error()).c_str());
        return nullptr;
    }
    return *font;
}

double process_cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double thread_cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_RenderSong(benchmark::State& state) {
    _mm_setcsr(_mm_getcsr() | 0x8040);
    const auto threads = static_cast<std::size_t>(state.range(0));
    const auto tracks = static_cast<std::size_t>(state.range(1));
    const bool effects = state.range(2) != 0;
    const auto font = general_midi_font(state);
    if (!font)
        return;
    const auto timeline = std::make_shared<const TimelinePair>(new_timeline(1, song_of(tracks), {}, {}));
    std::uint64_t rendered = 0;
    double wall = 0.0, process_cpu = 0.0, thread_cpu = 0.0;
    std::unique_ptr<SourceRack> rack; // the previous render's goes while the timer is paused
    for (auto _ : state) {
        state.PauseTiming();
        rack =
            std::make_unique<SourceRack>([] { return new_silent_source(); }, std::make_shared<RackMeters>());
        OfflineRenderRequest request;
        request.timeline = timeline;
        request.tail_seconds = 2.0;
        request.render_threads = threads;
        std::vector<TrackRoute> routes;
        for (std::size_t slot = 0; slot < tracks; ++slot) {
            Owned<Instrument> source = soundfont_or_silence(font, kRate);
            rack->rack_set_source(slot, source);
            if (!effects)
                continue;
            Owned<EffectChain> chain = bench::chain_of(
                {"eq.parametric", "dyn.compressor", slot % 2 == 0 ? "mod.chorus" : "drive.overdrive"}, kRate);
            rack->rack_set_chain(slot, chain);
            routes.push_back(TrackRoute{
                std::nullopt, {SendRoute{{}, 0, 0.3f, false}, SendRoute{{}, 1, 0.2f, false}}, std::nullopt});
        }
        if (effects) {
            auto graph = compile_bus_graph(std::move(routes), {}, std::vector<BusEntry>(2));
            if (graph)
                request.buses = std::make_shared<const BusGraph>(std::move(*graph));
            request.bus_chains.push_back(bench::chain_of({"reverb.plate"}, kRate));
            request.bus_chains.push_back(bench::chain_of({"delay.digital"}, kRate));
            request.master_chain = bench::chain_of({"master.limiter"}, kRate);
        }
        std::atomic<bool> cancel{false};
        state.ResumeTiming();
        const auto wall_start = std::chrono::steady_clock::now();
        const double process_start = process_cpu_seconds();
        const double thread_start = thread_cpu_seconds();
        auto out = render_offline_engine(std::move(request), kRate, *rack, cancel, {});
        thread_cpu += thread_cpu_seconds() - thread_start;
        process_cpu += process_cpu_seconds() - process_start;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
        if (!out) {
            state.SkipWithError(out.error().c_str());
            return;
        }
        rendered = out->frames;
        benchmark::DoNotOptimize(out->samples.data());
    }
    report(state, static_cast<double>(rendered) / kRate);
    if (wall > 0.0 && thread_cpu > 0.0) {
        const double iterations = static_cast<double>(state.iterations());
        state.counters["cores_used"] = process_cpu / wall;
        state.counters["x_rt_thread_cpu"] = static_cast<double>(rendered) / kRate * iterations / thread_cpu;
    }
    cpu_set_t affinity;
    CPU_ZERO(&affinity);
    const std::size_t cores = ::sched_getaffinity(0, sizeof(affinity), &affinity) == 0
                                  ? static_cast<std::size_t>(std::max(CPU_COUNT(&affinity), 1))
                                  : std::max(1u, std::thread::hardware_concurrency());
    state.SetLabel(
        std::to_string(tracks) + " SoundFont tracks" + (effects ? " with effects" : " dry") + ", " +
        (threads == 1 ? "one thread"
                      : std::to_string(std::min(threads == 0 ? cores : threads, tracks)) + " threads"));
}
BENCHMARK(BM_RenderSong)
    ->ArgNames({"threads", "tracks", "fx"})
    ->ArgsProduct({{1, 4, 0}, {11, 16}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// One track of the 11 alone (the other slots silent) on one thread: a slot's synthesizer renders
// its blocks in order on one thread at a time, so the pool's render of the song takes at least as
// long as its slowest track takes here.
void BM_RenderTrackAlone(benchmark::State& state) {
    _mm_setcsr(_mm_getcsr() | 0x8040);
    const auto track = static_cast<std::size_t>(state.range(0));
    constexpr std::size_t kSongTracks = 11;
    const auto font = general_midi_font(state);
    if (!font)
        return;
    const auto timeline = std::make_shared<const TimelinePair>(new_timeline(1, song_of(kSongTracks), {}, {}));
    std::uint64_t rendered = 0;
    std::unique_ptr<SourceRack> rack;
    for (auto _ : state) {
        state.PauseTiming();
        rack =
            std::make_unique<SourceRack>([] { return new_silent_source(); }, std::make_shared<RackMeters>());
        rack->rack_resize(kSongTracks);
        Owned<Instrument> source = soundfont_or_silence(font, kRate);
        rack->rack_set_source(track, source);
        OfflineRenderRequest request;
        request.timeline = timeline;
        request.tail_seconds = 2.0;
        request.render_threads = 1;
        std::atomic<bool> cancel{false};
        state.ResumeTiming();
        auto out = render_offline_engine(std::move(request), kRate, *rack, cancel, {});
        if (!out) {
            state.SkipWithError(out.error().c_str());
            return;
        }
        rendered = out->frames;
        benchmark::DoNotOptimize(out->samples.data());
    }
    report(state, static_cast<double>(rendered) / kRate);
    state.SetLabel("track " + std::to_string(track + 1) + " of 11 alone, one thread");
}
BENCHMARK(BM_RenderTrackAlone)
    ->ArgName("track")
    ->DenseRange(0, 10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same tracks as a MIDI file through `fluidsynth -F`, timed as a whole process.
void BM_FluidsynthSong(benchmark::State& state) {
    const auto tracks = static_cast<std::size_t>(state.range(0));
    ortle::core::RenderedSong rendered = ortle::core::render_for_midi_export(song_of(tracks), {});
    ortle::core::finish_midi_export(rendered, false);
    const fs::path folder = fs::temp_directory_path();
    const std::string stem = "tunvale-pool-bench-" + std::to_string(::getpid());
    const fs::path midi = folder / (stem + ".mid");
    const fs::path wav = folder / (stem + ".wav");
    {
        const std::vector<std::uint8_t> bytes = ortle::core::write_midi_file(rendered);
        std::ofstream file(midi, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!file) {
            state.SkipWithError("the MIDI file could not be written");
            return;
        }
    }
    const std::string rate = std::to_string(kRate);
    const std::string font = general_midi_soundfont_path().string();
    std::vector<std::string> args{"fluidsynth", "-n", "-i",         "-q", "-r",
                                  rate,         "-F", wav.string(), font, midi.string()};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        if (::posix_spawnp(&pid, "fluidsynth", nullptr, nullptr, argv.data(), environ) != 0 ||
            ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("fluidsynth could not render the song (is it installed?)");
            break;
        }
    }
    std::error_code ignored;
    const double seconds = static_cast<double>(fs::file_size(wav, ignored)) / (4.0 * kRate);
    fs::remove(midi, ignored);
    fs::remove(wav, ignored);
    report(state, seconds);
    state.SetLabel("fluidsynth -F, " + std::to_string(tracks) + " tracks, the same font");
}
BENCHMARK(BM_FluidsynthSong)->Arg(11)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

void empty_task(void* context, std::size_t index) {
    benchmark::DoNotOptimize(context);
    benchmark::DoNotOptimize(index);
}

// One job of 16 empty tasks: what handing out a chunk's slots and waiting for them costs.
void BM_PoolJob(benchmark::State& state) {
    const auto asked = static_cast<std::size_t>(state.range(0));
    auto pool = RenderPool::make(asked != 0 ? asked : std::max(1u, std::thread::hardware_concurrency()));
    if (!pool) {
        state.SkipWithError(pool.error().c_str());
        return;
    }
    for (auto _ : state)
        (*pool)->run(16, empty_task, nullptr);
    state.SetLabel(std::to_string((*pool)->threads()) + " threads, 16 tasks");
}
BENCHMARK(BM_PoolJob)->Arg(2)->Arg(4)->Arg(8)->Arg(0)->UseRealTime();

} // namespace

// An audio export's peak memory against the song's length and its track count: a WAV mix of the
// first T tracks of the large benchmark song on Debian's FluidR3_GM, rendered at 48 kHz up to
// the space played S seconds into the song (and its tail). "peak_MB" is how far the process's peak resident memory
// rose over what it held before the export (the engine, the song and the font's samples, which
// the export shares), "per_track_MB" that over the track count, "computed_MB" what the export
// worked out before it started that one part's audio takes, and "audio_s" the file's length.
// What grows with the length is the part's samples; what grows with the tracks is each track's
// synthesizer (its voices, effects and its copy of the font's preset tables, not its samples).

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "arrange/take_lanes.hpp"
#include "audio/audio_state.hpp"
#include "audio/song_mirror.hpp"
#include "export/export_job.hpp"
#include "export/export_render.hpp"
#include "large_song.hpp"
#include "ortle/audio/dsp/soundfont_instrument.hpp"
#include "ortle/base/memory_room.hpp"

namespace {

using namespace ortle;
using namespace ortle::desktop;
namespace fs = std::filesystem;

std::string proc_status() {
    std::ifstream in("/proc/self/status");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double status_mb(const char* field) {
    return static_cast<double>(base::proc_kb_field(proc_status(), field).value_or(0)) / (1024.0 * 1024.0);
}

// What is resident once the heap has given its free memory back, so that what an earlier export
// freed is not counted as held; the peak then starts again from there.
double resident_now() {
    ::malloc_trim(0);
    return status_mb("VmRSS");
}

void reset_peak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

void BM_ExportPeakMemory(benchmark::State& state) {
    const auto tracks = static_cast<std::size_t>(state.range(0));
    const auto seconds = static_cast<double>(state.range(1));
    auto audio = std::make_unique<Audio>(with_take_lanes({}));
    core::Song song = bench::large_song(2000);
    song.tracks.resize(tracks);
    install_song_in_engine(*audio, song, {}, {});
    auto font = audio::load_soundfont("/usr/share/sounds/sf2/FluidR3_GM.sf2");
    if (!font) {
        state.SkipWithError(font.error().c_str());
        return;
    }
    {
        auto core = audio->core.lock();
        core->soundfont = *font;
        core->sources.assign(tracks, project::BuiltIn{});
        core->track_chains.assign(tracks, {});
        core->track_levels.assign(tracks, 0.0f);
    }
    const fs::path folder = fs::temp_directory_path() / ("tunvale-export-memory-" + std::to_string(::getpid()));
    std::atomic<bool> never{false};
    double peak = 0.0;
    double computed = 0.0;
    double audio_seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto setup = render_offline(*audio);
        if (!setup) {
            state.SkipWithError(setup.error().c_str());
            return;
        }
        ExportSnapshot snapshot;
        snapshot.title = "Bench";
        for (std::size_t i = 0; i < tracks; ++i) snapshot.tracks.push_back({"Track " + std::to_string(i + 1), false});
        ExportRequest request;
        request.folder = folder.string();
        request.what = "mix";
        request.sample_rate = 48000;
        request.bit_depth = 24;
        // Eight spaces a second at the song's 120 BPM, each section of eight bars played twice.
        request.to_space = seconds * 4.0;
        auto job = export_job(snapshot, std::move(*setup), request);
        if (!job) {
            state.SkipWithError(job.error().c_str());
            return;
        }
        computed = static_cast<double>(export_part_bytes(*job).value_or(0)) / (1024.0 * 1024.0);
        const double before = resident_now();
        reset_peak();
        state.ResumeTiming();
        auto result = render_export({}, *audio, std::move(*job), never);
        state.PauseTiming();
        peak = status_mb("VmHWM") - before;
        if (!result) {
            state.SkipWithError(result.error().c_str());
            return;
        }
        audio_seconds = result->files.empty() ? 0.0 : result->files.front().seconds;
        std::error_code ec;
        fs::remove_all(folder, ec);
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
    state.counters["per_track_MB"] = peak / static_cast<double>(tracks);
    state.counters["computed_MB"] = computed;
    state.counters["audio_s"] = audio_seconds;
}
BENCHMARK(BM_ExportPeakMemory)
    ->ArgsProduct({{2, 8, 16}, {5, 60, 300}})
    ->ArgNames({"tracks", "seconds"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

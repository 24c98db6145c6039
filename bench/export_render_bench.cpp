// An audio export against the offline renders it is made of, timed in the same run: the mix and
// eight stems of a three-minute song (eight tracks of the large benchmark song on Debian's
// FluidR3_GM), rendered at 48 kHz and written as 24-bit WAV at 44.1 kHz with the mix normalised
// to −14 LUFS under −1 dBTP. "renders_s" is the nine renders alone, "export_s" the whole export
// (renders, normalisation, resampling, encoding, writing, meters and the common length) and
// "ratio" the second over the first. The goal is a ratio of at most 1.3.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "arrange/take_lanes.hpp"
#include "audio/audio_state.hpp"
#include "audio/song_mirror.hpp"
#include "export/export_job.hpp"
#include "export/export_render.hpp"
#include "large_song.hpp"
#include "ortle/audio/dsp/soundfont_instrument.hpp"

namespace {

using namespace ortle;
using namespace ortle::desktop;
namespace fs = std::filesystem;

constexpr std::size_t kStems = 8;

struct Bench {
    Bench() {
        audio = std::make_unique<Audio>(with_take_lanes({}));
        core::Song song = bench::large_song(48);  // 96 bars played, about three minutes
        song.tracks.resize(kStems);
        install_song_in_engine(*audio, song, {}, {});
        auto font = audio::load_soundfont("/usr/share/sounds/sf2/FluidR3_GM.sf2");
        auto core = audio->core.lock();
        if (font) core->soundfont = *font;
        core->sources.assign(kStems, project::BuiltIn{});
        core->track_chains.assign(kStems, {});
        core->track_levels.assign(kStems, 0.0f);
        folder = fs::temp_directory_path() / ("tunvale-export-bench-" + std::to_string(::getpid()));
    }
    ~Bench() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    base::Result<ExportJob> job() {
        auto setup = render_offline(*audio);
        if (!setup) return base::fail(std::move(setup).error());
        ExportSnapshot snapshot;
        snapshot.title = "Bench";
        for (std::size_t i = 0; i < kStems; ++i) snapshot.tracks.push_back({"Track " + std::to_string(i + 1), false});
        ExportRequest request;
        request.folder = folder.string();
        request.what = "both";
        request.sample_rate = 44100;
        request.bit_depth = 24;
        request.normalize = NormalizeRequest{-14.0, -1.0};
        return export_job(snapshot, std::move(*setup), request);
    }

    std::unique_ptr<Audio> audio;
    fs::path folder;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One iteration renders the three-minute song eighteen times (nine parts alone, nine within the
// export): several minutes. The set-up (engine, font, the captured job) is made before it.
void BM_ExportAgainstItsRenders(benchmark::State& state) {
    Bench b;
    std::atomic<bool> never{false};
    double renders = 0.0;
    double whole = 0.0;
    auto next_job = b.job();
    for (auto _ : state) {
        auto job = std::move(next_job);
        if (!job) {
            state.SkipWithError(job.error().c_str());
            return;
        }
        auto start = std::chrono::steady_clock::now();
        for (const ExportPart& part : job->parts) {
            PartRender render = render_export_part(*job, part, *b.audio, never, {});
            benchmark::DoNotOptimize(render);
        }
        renders += seconds_since(start);
        start = std::chrono::steady_clock::now();
        auto result = render_export({}, *b.audio, std::move(*job), never);
        whole += seconds_since(start);
        if (!result) {
            state.SkipWithError(result.error().c_str());
            return;
        }
        std::error_code ec;
        fs::remove_all(b.folder, ec);
        state.PauseTiming();
        next_job = b.job();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["renders_s"] = renders / n;
    state.counters["export_s"] = whole / n;
    state.counters["ratio"] = renders > 0.0 ? whole / renders : 0.0;
}
BENCHMARK(BM_ExportAgainstItsRenders)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

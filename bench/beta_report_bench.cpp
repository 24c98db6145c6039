// A beta report with 20 songs of 2 MiB each (tab-like text, so DEFLATE has real work), written by
// write_beta_report, beside `zip -6 -q` of the same files in the same run (goal: at most 1.3×
// the zip program's time). Both read the songs from disk and write the archive to disk.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/beta_report.hpp"

// POSIX leaves this declaration to the program. It hands the zip process this one's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace ortle::desktop;

constexpr int kSongs = 20;
constexpr std::size_t kSongBytes = 2u << 20;

// Lines of tablature with frets drawn from a fixed generator: compressible, but not trivially.
std::string song_bytes(std::uint32_t seed) {
    std::string out;
    out.reserve(kSongBytes);
    // The multiplier is odd, so different seeds give different starting states, and the same seed
    // gives the same song in every run. Unsigned arithmetic wraps, which the generator relies on.
    std::uint32_t state = seed * 2654435761u + 1;
    const char strings[] = "eBGDAE";
    while (out.size() < kSongBytes) {
        for (char s : strings) {
            out.push_back(s);
            out.push_back('|');
            for (int i = 0; i < 64 && out.size() < kSongBytes; ++i) {
                state = state * 1664525u + 1013904223u;
                // The top byte is used because the low bits of such a generator repeat after short
                // cycles. Values below 200 (about 78%) give a dash; 200 gives fret 8, 215 gives 23
                // and 216 gives 0.
                const std::uint32_t r = state >> 24;
                if (r < 200) out.push_back('-');
                else out.append(std::to_string(r % 24));
            }
            out.append("|\n");
        }
    }
    // A two-digit fret or a line ending can overshoot, and the byte rates below count exactly
    // kSongBytes for each song.
    out.resize(kSongBytes);
    return out;
}

struct Songs {
    fs::path folder;
    std::vector<std::string> paths;
    Songs() {
        // A writable array, since mkdtemp puts the real name in place of the Xs.
        char pattern[] = "/tmp/beta_report_bench_XXXXXX";
        folder = ::mkdtemp(pattern);
        for (int i = 0; i < kSongs; ++i) {
            const fs::path path = folder / ("song-" + std::to_string(i) + ".kve");
            // The temporary stream closes at the end of this statement, so the song is written out
            // before its path is used.
            std::ofstream(path, std::ios::binary) << song_bytes(static_cast<std::uint32_t>(i));
            paths.push_back(path.string());
        }
        fs::create_directories(folder / "data");
    }
    // Runs at normal program exit and takes the archives with it. The error code keeps remove_all
    // from throwing out of a destructor.
    ~Songs() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

Songs& songs() {
    static Songs s;
    return s;
}

void BM_write_beta_report(benchmark::State& state) {
    Songs& s = songs();
    BetaReport report;
    report.song_files = s.paths;
    report.songs_consent = true;
    const std::string out = (s.folder / "report.zip").string();
    for (auto _ : state) {
        auto reply = write_beta_report(out, report, s.folder / "data", ortle::json::Value(), std::nullopt,
                                       "2026-12-20T10:00:00Z");
        // A report holding fewer songs would take less time, so the count is checked in each pass.
        if (!reply || reply->songs != kSongs) state.SkipWithError("the report was not written");
        benchmark::DoNotOptimize(reply);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSongs * kSongBytes);
}
BENCHMARK(BM_write_beta_report)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_zip_program_level_6(benchmark::State& state) {
    Songs& s = songs();
    const std::string out = (s.folder / "zip-6.zip").string();
    std::vector<std::string> args = {"zip", "-6", "-q", "-j", out};
    args.insert(args.end(), s.paths.begin(), s.paths.end());
    std::vector<char*> argv;
    // These pointers refer into args, which must not change from here on.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        std::error_code ignored;
        fs::remove(out, ignored);  // zip adds to an archive that exists
        pid_t pid = 0;
        if (::posix_spawnp(&pid, "zip", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("no zip program");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The exit status means something only if the process ended normally, so that is tested
        // first.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("zip failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSongs * kSongBytes);
}
// The compression runs in a child process, whose work this process's CPU time would miss, so
// wall-clock time is used.
BENCHMARK(BM_zip_program_level_6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

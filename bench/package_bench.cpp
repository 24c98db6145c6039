// Song packages with 200 MB of takes: writing one against `zip -6` of the same files, and
// unpacking it against `unzip`, timed in the same run (goal: each at most 1.3 times the tool).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "large_song.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "share/package.hpp"

namespace {

namespace fs = std::filesystem;

extern "C" char** environ;

// Runs a program found on PATH with its arguments (no shell); its exit status, -1 when it could
// not be run.
int run(std::vector<std::string> argv) {
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A fresh folder for the run, removed at the end.
struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "package_bench_XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

constexpr int kTakes = 10;
constexpr std::size_t kTakeBytes = 20'000'000;

// Ten takes of 20 MB of 16-bit audio (a tone with a little noise, so it compresses as recorded
// audio does), the project that plays them, and the song.
struct Material {
    Folder temp;
    fs::path media = temp.path / "song Audio";
    fs::path package = temp.path / "out" / "Song.tnvpkg";
    fs::path zip_out = temp.path / "out" / "takes.zip";
    fs::path base = temp.path / "unpacked";
    std::vector<std::uint8_t> song;
    ortle::project::Project project;

    Material() {
        fs::create_directories(media);
        fs::create_directories(package.parent_path());
        std::mt19937 noise(7);
        std::vector<std::int16_t> samples(kTakeBytes / 2);
        ortle::project::AudioTrack track;
        track.id = "a-1";
        track.name = "Takes";
        for (int t = 0; t < kTakes; ++t) {
            for (std::size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<std::int16_t>(8000.0 * std::sin(0.01 * static_cast<double>(i) * (t + 1)) +
                                                      static_cast<double>(noise() % 512) - 256.0);
            const std::string name = "take-" + std::to_string(t) + ".wav";
            std::ofstream(media / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(kTakeBytes));
            ortle::project::Take take;
            take.id = "take-" + std::to_string(t);
            take.file = name;
            track.takes.push_back(take);
            ortle::project::AudioClip clip;
            clip.id = "clip-" + std::to_string(t);
            clip.take = take.id;
            track.clips.push_back(clip);
        }
        project.arrangement.audio_tracks = {track};
        auto bytes = ortle::core::write_kve_song(bench::large_song(64));
        if (bytes) song = std::move(*bytes);
    }
};

Material& material() {
    static Material m;
    return m;
}

void clear_unpacked() {
    std::error_code ec;
    fs::remove_all(material().base, ec);
    fs::create_directories(material().base);
}

void BM_WritePackage(benchmark::State& state) {
    Material& m = material();
    for (auto _ : state) {
        auto meta = ortle::desktop::write_package(m.package, m.song, m.project, m.media, {}, {}, "2026-01-01T00:00:00Z");
        if (!meta) state.SkipWithError(meta.error().c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kTakes * kTakeBytes);
}
BENCHMARK(BM_WritePackage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_ZipLevel6(benchmark::State& state) {
    Material& m = material();
    for (auto _ : state) {
        std::error_code ec;
        fs::remove(m.zip_out, ec);
        if (run({"zip", "-6", "-q", "-r", m.zip_out.string(), m.media.string()}) != 0) state.SkipWithError("zip failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kTakes * kTakeBytes);
}
BENCHMARK(BM_ZipLevel6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Times `unpack` into an empty folder each round (the package written first when it is not there).
template <class Unpack>
void time_unpacks(benchmark::State& state, Unpack unpack) {
    Material& m = material();
    if (!fs::exists(m.package)) (void)ortle::desktop::write_package(m.package, m.song, m.project, m.media, {}, {}, "");
    for (auto _ : state) {
        state.PauseTiming();
        clear_unpacked();
        state.ResumeTiming();
        if (auto failure = unpack(m)) state.SkipWithError(failure->c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kTakes * kTakeBytes);
}

void BM_ReadPackage(benchmark::State& state) {
    time_unpacks(state, [](Material& m) -> std::optional<std::string> {
        auto opened = ortle::desktop::read_package(m.package, m.base);
        if (!opened) return opened.error();
        return std::nullopt;
    });
}
BENCHMARK(BM_ReadPackage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_Unzip(benchmark::State& state) {
    time_unpacks(state, [](Material& m) -> std::optional<std::string> {
        if (run({"unzip", "-q", "-o", m.package.string(), "-d", (m.base / "Song").string()}) != 0)
            return std::string("unzip failed");
        return std::nullopt;
    });
}
BENCHMARK(BM_Unzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

// The digest pass of the assistant's model installation over a 1 GiB file, beside the system's
// sha256sum over the same file in the same run (both read it from the page cache after the first
// pass). The goal is at most 1.2 times sha256sum's time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ask/ask_install.hpp"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kFileBytes = std::size_t{1} << 30;

// The 1 GiB file, written once per run and removed at exit.
const fs::path& big_file() {
    static const fs::path path = [] {
        const fs::path p = fs::temp_directory_path() / ("ask_digest_bench_" + std::to_string(::getpid()) + ".bin");
        std::ofstream out(p, std::ios::binary);
        std::vector<char> block(1 << 20);
        std::uint32_t x = 12345;
        for (char& c : block) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 24);
        }
        for (std::size_t done = 0; done < kFileBytes; done += block.size()) out.write(block.data(), block.size());
        // Kept apart from this static, which is gone by the time the exit handlers run.
        static const std::string* const name = new std::string(p.string());
        std::atexit([] { ::unlink(name->c_str()); });
        return p;
    }();
    return path;
}

void BM_AskDigestPass(benchmark::State& state) {
    const fs::path& path = big_file();
    std::atomic<bool> cancel{false};
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        auto hex = ortle::desktop::digest_open_file(fd, cancel);
        ::close(fd);
        if (!hex) state.SkipWithError(hex.error().c_str());
        benchmark::DoNotOptimize(hex);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_AskDigestPass)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Sha256sumProgram(benchmark::State& state) {
    const std::string command = "sha256sum '" + big_file().string() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("sha256sum failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_Sha256sumProgram)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

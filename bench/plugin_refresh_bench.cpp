// The refresh over a cache of 2,000 unchanged plug-in files (every start and every rescan does
// this): refresh_scan_cache, which reads each file's stamp and finds its cached entry, beside a
// bare stat() loop over the same files, timed in the same run. The goal: at most 2 times the
// stat loop. No file is scanned (the scan step would abort the run). A second case adds the copy
// of the stored cache that refresh_plugins makes before the refresh.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ortle/plughost/bundle/plugin_files.hpp"
#include "plugins/listings/plugin_refresh.hpp"

namespace {

using namespace ortle::desktop;
namespace fs = std::filesystem;

constexpr std::size_t kFiles = 2000;

struct Tree {
    fs::path root;
    std::vector<fs::path> files;
    std::vector<FileEntry> cache;
    Tree() {
        root = fs::temp_directory_path() / ("plugin_refresh_bench_" + std::to_string(::getpid()));
        fs::create_directories(root);
        for (std::size_t i = 0; i < kFiles; ++i) {
            const fs::path file = root / ("Plugin " + std::to_string(i) + ".so");
            std::ofstream(file) << "x";
            files.push_back(file);
        }
        files = collect_plugin_files({root});
        for (const fs::path& file : files) {
            const auto stamp = ortle::plughost::plugin_file_stamp(file);
            cache.push_back({file.string(), stamp->size, stamp->modified, {{"vst2", file.string(), "C", "P", "V", "1", "effect", {"Fx"}}}, std::nullopt});
        }
    }
    ~Tree() { fs::remove_all(root); }
};

const Tree& tree() {
    static const Tree made;
    return made;
}

// Each refresh is handed the cache the previous one returned, as successive refreshes of an
// unchanged tree are; the entries the refresh keeps are moved, so the cache is never copied.
void refresh_unchanged(benchmark::State& bench) {
    const Tree& t = tree();
    const PluginScanStep scan = [](const fs::path&) -> ortle::base::Result<std::vector<PluginInfo>> { std::abort(); };
    std::vector<FileEntry> cache = t.cache;
    for (auto _ : bench) {
        cache = refresh_scan_cache(std::move(cache), t.files, false, scan, {});
        benchmark::DoNotOptimize(cache.data());
    }
    if (cache != t.cache) bench.SkipWithError("the refresh changed the cache");
    bench.SetItemsProcessed(static_cast<std::int64_t>(bench.iterations() * kFiles));
}

// The same with the copy of the stored cache that refresh_plugins takes under the lock, so that
// the list can answer from the stored cache while the refresh runs.
void refresh_unchanged_with_copy(benchmark::State& bench) {
    const Tree& t = tree();
    const PluginScanStep scan = [](const fs::path&) -> ortle::base::Result<std::vector<PluginInfo>> { std::abort(); };
    std::vector<FileEntry> stored = t.cache;
    for (auto _ : bench) {
        std::vector<FileEntry> old = stored;
        stored = refresh_scan_cache(std::move(old), t.files, false, scan, {});
        benchmark::DoNotOptimize(stored.data());
    }
    if (stored != t.cache) bench.SkipWithError("the refresh changed the cache");
    bench.SetItemsProcessed(static_cast<std::int64_t>(bench.iterations() * kFiles));
}

void bare_stat(benchmark::State& bench) {
    const Tree& t = tree();
    for (auto _ : bench) {
        std::uint64_t total = 0;
        for (const fs::path& file : t.files) {
            struct stat info {};
            if (::stat(file.c_str(), &info) == 0) total += static_cast<std::uint64_t>(info.st_size);
        }
        benchmark::DoNotOptimize(total);
    }
    bench.SetItemsProcessed(static_cast<std::int64_t>(bench.iterations() * kFiles));
}

}  // namespace

BENCHMARK(refresh_unchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(refresh_unchanged_with_copy)->Unit(benchmark::kMicrosecond);
BENCHMARK(bare_stat)->Unit(benchmark::kMicrosecond);

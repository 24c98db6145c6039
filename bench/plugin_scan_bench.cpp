// Scanning this machine's installed plug-ins as the plug-in list refresh does: every plug-in file
// and bundle of the standard folders through `ortle-plughost --scan` children, from an empty cache
// (the first start) with the refresh's workers and with one worker, the LSP bundle alone (134
// LV2 plug-ins, 12 MB of Turtle), and a refresh with nothing changed; lilv's lv2ls and lv2ls -n
// listing the same LV2 plug-ins are timed in the same run. The host program is the build's own, or
// TUNVALE_BENCH_HOST (a release build, say); TUNVALE_BENCH_OTHER_HOST names another build of it
// (an earlier one) whose scans run beside it.
// Goals: the LSP bundle in 2 s, the whole set in 4 s.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ortle/plughost/client/scan_runs.hpp"
#include "ortle/plughost/scan/scan_folders.hpp"
#include "plugins/listings/plugin_refresh.hpp"

extern char** environ;

namespace {

using namespace ortle::desktop;
namespace fs = std::filesystem;

const fs::path kLsp = "/usr/lib/lv2/lsp-plugins.lv2";

std::optional<std::string> env(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

const std::vector<fs::path>& installed_files() {
    static const std::vector<fs::path> files = collect_plugin_files(ortle::plughost::plugin_folders(env));
    return files;
}

fs::path host_of(int which) {
    const auto chosen = env(which == 0 ? "TUNVALE_BENCH_HOST" : "TUNVALE_BENCH_OTHER_HOST");
    if (chosen) return fs::path(*chosen);
    return which == 0 ? fs::path(TUNVALE_PLUGHOST) : fs::path();
}

// The refresh from an empty cache: every file scanned.
void full_scan(benchmark::State& state) {
    const fs::path host = host_of(static_cast<int>(state.range(0)));
    if (host.empty()) return state.SkipWithError("TUNVALE_BENCH_OTHER_HOST is not set");
    const std::size_t workers = state.range(1) == 0 ? plugin_scan_workers() : 1;
    const PluginScanStep scan = host_scan_step(host, std::nullopt);
    std::size_t plugins = 0, skipped = 0;
    for (auto _ : state) {
        plugins = skipped = 0;
        for (const FileEntry& entry : refresh_scan_cache({}, installed_files(), false, scan, {}, nullptr, workers)) {
            plugins += entry.plugins.size();
            skipped += entry.error ? 1 : 0;
        }
    }
    state.counters["files"] = static_cast<double>(installed_files().size());
    state.counters["plugins"] = static_cast<double>(plugins);
    state.counters["skipped"] = static_cast<double>(skipped);
    state.counters["workers"] = static_cast<double>(workers);
}

// The LSP bundle alone, through one scan child.
void lsp_scan(benchmark::State& state) {
    if (!fs::exists(kLsp)) return state.SkipWithError("lsp-plugins-lv2 is not installed");
    const fs::path host = host_of(static_cast<int>(state.range(0)));
    if (host.empty()) return state.SkipWithError("TUNVALE_BENCH_OTHER_HOST is not set");
    std::size_t plugins = 0;
    for (auto _ : state) {
        auto scanned = ortle::plughost::scan_plugin_file(host, std::nullopt, kLsp, std::chrono::seconds(300));
        if (!scanned) return state.SkipWithError(scanned.error().c_str());
        plugins = scanned->size();
    }
    state.counters["plugins"] = static_cast<double>(plugins);
}

// A refresh with nothing changed, after a first one made the cache.
void unchanged_refresh(benchmark::State& state) {
    const PluginScanStep scan = host_scan_step(host_of(0), std::nullopt);
    std::vector<FileEntry> cache = refresh_scan_cache({}, installed_files(), false, scan, {}, nullptr, plugin_scan_workers());
    const PluginScanStep never = [](const fs::path&) -> ortle::base::Result<std::vector<PluginInfo>> {
        return ortle::base::fail("scanned again");
    };
    for (auto _ : state) {
        cache = refresh_scan_cache(std::move(cache), installed_files(), false, never, {});
        benchmark::DoNotOptimize(cache.data());
    }
    state.counters["files"] = static_cast<double>(cache.size());
}

// lv2ls with its arguments, its output thrown away.
void lv2ls(benchmark::State& state) {
    std::vector<std::string> texts{"lv2ls"};
    if (state.range(0) != 0) texts.emplace_back("-n");
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = -1;
        if (posix_spawnp(&pid, "lv2ls", &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("lv2ls is not installed");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("lv2ls failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

// Arguments: host (0 ours, 1 TUNVALE_BENCH_OTHER_HOST), workers (0 the refresh's, 1 one).
BENCHMARK(full_scan)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(lsp_scan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(unchanged_refresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(lv2ls)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

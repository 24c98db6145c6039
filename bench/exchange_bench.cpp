// The desktop side's block exchange. "NeverWait": exchange_block in never-wait mode with 4
// channels of 64 frames (the host's side marked done by hand, so that every call copies its
// inputs in and the previous outputs back), against memcpy of the same 512 samples, interleaved
// in the same run; "ratio" is exchange_block's time over memcpy's (goal: at most 3).
// "RoundTrip": publish-to-done through a real ortle-plughost child serving the test plug-in, in
// wait mode; "median_us" against the goal of 10 % of a 64-frame block at 48 kHz (133.3 µs).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ortle/plughost/shm/exchange_block.hpp"

extern char** environ;

namespace {

using namespace ortle::plughost;
using Clock = std::chrono::steady_clock;

std::filesystem::path temp_folder() {
    std::string folder = (std::filesystem::temp_directory_path() / "exchange-bench-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) std::abort();
    return folder;
}

struct Planes {
    std::vector<std::vector<float>> in{4, std::vector<float>(64, 0.5f)};
    std::vector<std::vector<float>> out{4, std::vector<float>(64, 0.0f)};
    std::vector<std::span<const float>> ins{in.begin(), in.end()};
    std::vector<std::span<float>> outs{out.begin(), out.end()};
};

void NeverWait(benchmark::State& state) {
    const auto folder = temp_folder();
    auto exchange = *create_exchange(folder / "x.shm", 4, 4096);
    ExchangeWriter writer;
    writer.exchange = exchange;
    Planes p;
    std::array<float, 512> from{};
    std::array<float, 512> to{};
    constexpr int rounds = 1000;
    double exchange_ns = 0;
    double copy_ns = 0;
    for (auto _ : state) {
        const auto a = Clock::now();
        for (int i = 0; i < rounds; ++i) {
            benchmark::DoNotOptimize(exchange_block(writer, p.ins, p.outs, BlockWait::never(), {}, {}));
            exchange->done_seq().store(writer.next_seq - 1, std::memory_order_release);
            benchmark::ClobberMemory();
        }
        const auto b = Clock::now();
        for (int i = 0; i < rounds; ++i) {
            from[i & 511] = static_cast<float>(i);
            std::memcpy(to.data(), from.data(), sizeof to);
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        }
        const auto c = Clock::now();
        exchange_ns += std::chrono::duration<double, std::nano>(b - a).count() / rounds;
        copy_ns += std::chrono::duration<double, std::nano>(c - b).count() / rounds;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["exchange_ns"] = exchange_ns / n;
    state.counters["memcpy_ns"] = copy_ns / n;
    state.counters["ratio"] = exchange_ns / copy_ns;
    std::filesystem::remove_all(folder);
}
BENCHMARK(NeverWait)->Unit(benchmark::kMicrosecond);

// The host as a child: request lines on a pipe, its standard output drained to /dev/null once
// the two replies of the set-up came.
class Child {
public:
    explicit Child(const std::filesystem::path& exchange) {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::string program = TUNVALE_PLUGHOST;
        std::string shm = "--shm";
        std::string path = exchange.string();
        char* argv[] = {program.data(), shm.data(), path.data(), nullptr};
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) std::abort();
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        in_ = in[1];
        out_ = out[0];
    }
    ~Child() {
        request("{\"op\":\"quit\"}\n");
        ::close(in_);
        ::close(out_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    // Writes a request line and waits for its reply line.
    void request(std::string_view line) {
        if (::write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return;
        std::string seen;
        char buffer[4096];
        while (std::count(seen.begin(), seen.end(), '\n') < 2) {
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0) return;
            seen.append(buffer, static_cast<std::size_t>(n));
        }
    }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
};

void RoundTrip(benchmark::State& state) {
    const auto folder = temp_folder();
    auto exchange = *create_exchange(folder / "x.shm", 4, 4096);
    std::vector<double> times;
    {
        Child host(folder / "x.shm");
        host.request("{\"op\":\"load\",\"kind\":\"fake\",\"gain\":0.5}\n");
        ExchangeWriter writer;
        writer.exchange = exchange;
        Planes p;
        for (auto _ : state) {
            const auto a = Clock::now();
            const BlockStatus status = exchange_block(writer, p.ins, p.outs, BlockWait::up_to(std::chrono::seconds(1)), {}, {});
            const auto b = Clock::now();
            if (status != BlockStatus::Output) state.SkipWithError("a block came back late");
            times.push_back(std::chrono::duration<double, std::micro>(b - a).count());
        }
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["median_us"] = times[times.size() / 2];
        state.counters["p99_us"] = times[times.size() * 99 / 100];
        state.counters["goal_us"] = 64.0 / 48000.0 * 1e6 * 0.1;
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(RoundTrip)->Unit(benchmark::kMicrosecond)->Iterations(20000);

}  // namespace

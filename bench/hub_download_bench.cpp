// A 128 MiB package downloaded from a loopback Hub: through `download_song` (the ticket, the
// content streamed through the digest into its temporary file, the rename and the completion),
// and, in the same run, through `curl -o` followed by `sha256sum` on the same address. The
// download is meant to take at most 1.2 times as long as the two programs.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "hub/transfers.hpp"
#include "ortle/base/sha256.hpp"
#include "ortle/hub/http_transport.hpp"
#include "ortle/hub/session.hpp"
#include "ortle/json/read/text_reader.hpp"

namespace {

using namespace ortle;

// Both benchmarks fetch the same bytes from one in-process server, which hub_double() builds on
// first use, so making and hashing the package stays outside the timings. The server hands out one
// fixed ticket, t1: the client asks for it and follows its content path, while curl goes straight
// to that path. Each benchmark works in its own scratch folder and counts package_size bytes per
// iteration, so the two throughputs compare directly.
constexpr std::size_t package_size = std::size_t{128} << 20;
constexpr std::string_view key = "123e4567-e89b-12d3-a456-426614174000";

// Fills the package from a 32-bit xorshift generator with a fixed seed, so the bytes and their
// digest are the same in every run. The seed must not be zero, because the shifts and XORs would
// then yield zero for ever.
std::shared_ptr<const std::string> make_package() {
    auto bytes = std::make_shared<std::string>(package_size, '\0');
    std::uint32_t state = 2463534242u;
    for (char& c : *bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state);
    }
    return bytes;
}

// Keeps no session: load finds nothing and save drops its arguments, so a run neither picks up nor
// leaves behind stored tokens.
struct NoStore final : hub::SessionStore {
    std::optional<std::string> load(const std::string&) override { return std::nullopt; }
    void save(const std::string&, const std::string&) override {}
    void clear(const std::string&) override {}
};

// The Hub's download road on 127.0.0.1: health, the ticket, the content and the completion.
struct LoopbackHub {
    httplib::Server server;
    std::thread listener;
    int port = 0;
    std::shared_ptr<const std::string> package = make_package();
    // Must stay declared after package, since members initialise in declaration order and this
    // reads its bytes.
    std::string digest = base::sha256_hex(std::string_view(*package));

    LoopbackHub() {
        server.set_tcp_nodelay(true);
        server.Get("/v1/health", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"capabilities":["downloads"]})", "application/json");
        });
        // The ticket must describe the package exactly, in length and digest, and its contentPath
        // must match the content route registered below.
        server.Post("/v1/songs/s1/downloads", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"ticketId":"t1","contentPath":"/v1/downloads/t1","bytes":)" +
                                std::to_string(package_size) + R"(,"sha256":")" + digest +
                                R"(","fileName":"bench.tnvpkg"})",
                            "application/json");
        });
        server.Get("/v1/downloads/t1", [this](const httplib::Request&, httplib::Response& res) {
            // The provider is called again with a growing offset until the whole size is sent. At
            // most 1 MiB goes out per call, so 128 MiB takes 128 full writes. The captured
            // shared_ptr keeps the bytes alive while an answer is under way.
            res.set_content_provider(package->size(), "application/octet-stream",
                                     [package = package](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         return sink.write(package->data() + offset, std::min<std::size_t>(length, 1 << 20));
                                     });
        });
        server.Post("/v1/downloads/t1/complete", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"qualified":true})", "application/json");
        });
        port = server.bind_to_any_port("127.0.0.1");
        if (port <= 0) throw std::runtime_error("no loopback port");
        // The port is bound before the thread starts, so url() is already right; the wait below
        // then holds the constructor until the server is running.
        listener = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::yield();
    }
    ~LoopbackHub() {
        // stop() has to come before join(), as the listener thread returns only once the server
        // stops.
        server.stop();
        listener.join();
    }
    std::string url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(port) + std::string(path); }
};

struct Scratch {
    std::filesystem::path path;
    Scratch() {
        // mkdtemp needs a writable template ending in six X's and overwrites them in place, so
        // pattern holds the real folder name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "hub_download_bench_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder");
        path = pattern;
    }
    ~Scratch() { std::filesystem::remove_all(path); }
};

LoopbackHub& hub_double() {
    static LoopbackHub hub;
    return hub;
}

void BM_DownloadSong(benchmark::State& state) {
    LoopbackHub& loopback = hub_double();
    Scratch scratch;
    auto client = hub::new_hub_client_with(loopback.url("/v1"), hub::new_http_transport(), std::make_shared<NoStore>());
    (void)hub::parse_session(*client, *json::parse_text(R"({"accessToken":"a1","refreshToken":"r1"})"));
    const auto agent = desktop::long_transfer_agent();
    for (auto _ : state) {
        auto saved = desktop::download_song(*client, "s1", std::nullopt, key, scratch.path, *agent);
        if (!saved || saved->bytes != package_size) state.SkipWithError("the download failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * package_size));
}
// Wall time is what counts, since part of the work happens on server threads. Five iterations move
// 640 MiB in all.
BENCHMARK(BM_DownloadSong)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CurlThenSha256sum(benchmark::State& state) {
    LoopbackHub& loopback = hub_double();
    Scratch scratch;
    const std::string file = (scratch.path / "bench.tnvpkg").string();
    // The && lets a failing curl reach the exit status that the loop tests, and sha256sum reads
    // the finished file back from disk.
    const std::string command = "curl -s -o '" + file + "' '" + loopback.url("/v1/downloads/t1") + "' && sha256sum '" +
                                file + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl or sha256sum failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * package_size));
}
BENCHMARK(BM_CurlThenSha256sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

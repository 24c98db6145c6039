// unpack_pack of a 200 MiB plug-in pack (twenty 10 MiB entries, deflated), beside what any
// installer must do with the same zip: `sha256sum` of it plus `unzip -q` of it, timed in the
// same run. Goal: unpack_pack takes at most 1.5 times the two together.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "ortle/base/sha256.hpp"
#include "packs/pack_install.hpp"

namespace {

namespace fs = std::filesystem;

// The pack, made once with python3's zipfile in a temporary folder.
struct Pack {
    fs::path root;
    fs::path zip;
    ortle::desktop::IndexBuild build;
    // Stays false until every step of the constructor has succeeded; both benchmarks test it
    // before they use the zip or its digest.
    bool ok = false;

    Pack() {
        // mkdtemp writes the chosen name over the six X characters, so the pattern has to be a
        // writable string. root is set only once the folder exists; after a failure it stays empty
        // and the destructor has nothing to remove.
        std::string pattern = (fs::temp_directory_path() / "pack_unpack_bench.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        root = pattern;
        zip = root / "pack.zip";
        const fs::path script = root / "make.py";
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before python3 reads it. The fixed seed gives the same entry data on every run:
        // 2560 chunks of 4096 bytes make exactly 10 MiB.
        std::ofstream(script) << R"PY(
import hashlib, json, random, sys, zipfile
random.seed(7)
files = []
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(20):
        # Plug-in binaries compress to about half: random words between runs of repeats.
        parts = []
        size = 0
        while size < 10 * 1048576:
            chunk = random.randbytes(2048) + bytes([i]) * 2048
            parts.append(chunk)
            size += len(chunk)
        data = b"".join(parts)[:10 * 1048576]
        name = "lv2/Bench.lv2/part%02d.so" % i
        z.writestr(name, data)
        files.append({"path": name, "sha256": hashlib.sha256(data).hexdigest()})
    s = {"id": "s", "name": "s", "kind": "lv2", "authors": [], "licence": "", "licenceFile": "", "version": "1",
         "website": "", "source": "", "files": files}
    z.writestr("pack.json", json.dumps({"format": 1, "pack": "mixing", "name": "M", "version": "1",
                                        "platform": "linux", "sets": [s]}))
)PY";
        if (std::system(("python3 " + script.string() + " " + zip.string()).c_str()) != 0) return;
        std::error_code ec;
        build.size = fs::file_size(zip, ec);
        const auto digest = ortle::base::file_sha256_hex(zip);
        if (ec || !digest) return;
        build.sha256 = *digest;
        build.file = "pack.zip";
        ok = true;
    }
    ~Pack() {
        std::error_code ec;
        // The error_code overload reports a failed removal through ec, so the destructor does not
        // throw.
        fs::remove_all(root, ec);
    }
};

Pack& pack() {
    // Built on the first call, which both benchmarks make ahead of their timed loops, then shared.
    // A failed build is kept as well and not tried again.
    static Pack p;
    return p;
}

void BM_UnpackPack(benchmark::State& state) {
    Pack& p = pack();
    if (!p.ok) {
        state.SkipWithError("python3 could not make the pack");
        return;
    }
    const fs::path folder = p.root / "Plugins";
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(folder, ec);
        state.ResumeTiming();
        auto unpacked = ortle::desktop::unpack_pack(folder, p.zip, "mixing", p.build);
        if (!unpacked) state.SkipWithError(unpacked.error().c_str());
    }
    // Counts unpacked bytes, not the size of the zip: 20 entries of 10 MiB are 209715200 bytes an
    // iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 200 * 1048576);
}
BENCHMARK(BM_UnpackPack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Sha256sumAndUnzip(benchmark::State& state) {
    Pack& p = pack();
    if (!p.ok) {
        state.SkipWithError("python3 could not make the pack");
        return;
    }
    const fs::path out = p.root / "unzipped";
    // With && the two commands run one after the other, so the time is their sum, and a failure of
    // either gives a non-zero status.
    const std::string command = "sha256sum " + p.zip.string() + " > /dev/null && unzip -q -o " + p.zip.string() +
                                " -d " + out.string();
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(out, ec);
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) state.SkipWithError("sha256sum or unzip failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 200 * 1048576);
}
// The work happens in child processes, whose CPU time is not this process's own, so wall time is
// what must be compared.
BENCHMARK(BM_Sha256sumAndUnzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

// Any bytes as an exchange file: open_exchange gives an exchange whose sizes fit the file, or one
// of its sentences; an exchange that opened serves a block from the desktop's side.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_check.hpp"
#include "scratch_home.hpp"
#include "ortle/plughost/shm/exchange_block.hpp"

namespace {

// In a folder of the run's own, removed when the run ends.
const std::filesystem::path& file_path() {
    static const std::filesystem::path path = ortle::fuzz::run_folder("exchange_fuzz") / "x.shm";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::plughost;
    const auto& path = file_path();
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ortle::fuzz::check(f != nullptr);
        if (size > 0) ortle::fuzz::check(std::fwrite(data, 1, size, f) == size);
        std::fclose(f);
    }
    auto opened = open_exchange(path);
    if (!opened) {
        const std::string& e = opened.error();
        ortle::fuzz::check(e == "not a plugin host exchange of this version" || e == "bad channel count or block size" ||
                           e == "exchange file too short");
        return 0;
    }
    const Exchange& x = **opened;
    ortle::fuzz::check(x.channels() >= 1 && x.channels() <= 64 && x.max_frames() >= 1 && x.max_frames() <= 65536);
    ortle::fuzz::check(exchange_size(x.channels(), x.max_frames()) <= size);
    // One block through whatever counters the file holds.
    ExchangeWriter writer;
    writer.exchange = *opened;
    writer.next_seq = 0;
    float samples[32] = {};
    const std::span<const float> in[1] = {samples};
    float out_samples[32];
    const std::span<float> out[1] = {out_samples};
    (void)exchange_block(writer, in, out, BlockWait::never(), {}, {});
    return 0;
}
